#pragma once
// "buildingManagerData": every placed building, one array per kind of building, the
// reserved areas, the conveyor segments and their merge queue, and "extraData02" with the
// later kinds, two game flags, the construction sites and the analytics counters.
//
// The arrays come from the kinds' rows (entities/KindProcs.h): each kind with a section
// key has its array at its place, filled, packed and read by the row's record ops. The
// array of a kind without record ops is written empty; a building of such a kind is left
// out with "Unhandled serialization for entity type: {}", and a loaded array of it is
// skipped with one warning. A load creates the kinds in the order of their load ranks and
// runs their afterLoad in that order once every building exists.
//
// The section's key list (forEachSectionEntry) serves the writer and the reader alike.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "belts/BeltRecords.h"
#include "entities/KindProcs.h"
#include "entities/records/RecordOps.h"
#include "entities/records/SavegameRecord.h"
#include "savegame/BuildingSectionRecords.h"

class BuildableEntity;
class BuildingManager;

// One kind's array: its records, or, for a kind without record ops, how many a load met.
struct BuildingRecordList {
    const KindProcs* kind = nullptr;
    std::vector<std::unique_ptr<BuildableEntityData>> records;
    uint32_t skippedCount = 0;
};

struct BuildingManagerExtraData {
    BuildingManagerExtraData();
    // The arrays of the kinds whose section part is EXTRA, by place.
    std::vector<BuildingRecordList> classLists;
    bool isAutoResearchEnabled = false;
    bool cheapModularBuildings = false;
    std::vector<uint64_t> vec_constructionSites;
    AnalyticsData analyticsData;
};

struct BuildingManagerData {
    BuildingManagerData();
    BuildingManagerData(const BuildingManagerData&) = delete;
    BuildingManagerData& operator=(const BuildingManagerData&) = delete;

    // The arrays of the kinds whose section part is MAIN, by place.
    std::vector<BuildingRecordList> classLists;
    std::vector<ReservedAreaData> vec_reservedAreas;
    std::vector<ConveyorSegmentData> vec_conveyorSegments;
    std::vector<uint64_t> vec_conveyorSegmentIds_markedForMerge;
    // Ascending by id.
    std::vector<AL_SegmentData> vec_assemblyLineSegments;
    std::vector<AL_ItemSaveData> vec_assemblyLineItems;
    PendingRecords vec_elevatorSegments;
    int32_t droneMiner_pathfindingCallsPerFrame = 0;
    BuildingManagerExtraData extraData02;

    // The list of the class key ("vec_storages"), or null.
    BuildingRecordList* classList(std::string_view key);
};

// The entries of the section (the main kinds' arrays and 8 more) and of "extraData02" (the
// extra kinds' arrays and 4 more), in document order: visit is called with each key and
// its member.
template <typename Data, typename Visit>
void forEachSectionEntry(Data& d, Visit&& visit) {
    for (auto& list : d.classLists) {
        visit(list.kind->sectionKey.key, list);
    }
    visit("vec_reservedAreas", d.vec_reservedAreas);
    visit("vec_conveyorSegments", d.vec_conveyorSegments);
    visit("vec_conveyorSegmentIds_markedForMerge", d.vec_conveyorSegmentIds_markedForMerge);
    visit("vec_assemblyLineSegments", d.vec_assemblyLineSegments);
    visit("vec_assemblyLineItems", d.vec_assemblyLineItems);
    visit("vec_elevatorSegments", d.vec_elevatorSegments);
    visit("droneMiner_pathfindingCallsPerFrame", d.droneMiner_pathfindingCallsPerFrame);
    visit("extraData02", d.extraData02);
}

template <typename Data, typename Visit>
void forEachExtraSectionEntry(Data& d, Visit&& visit) {
    for (auto& list : d.classLists) {
        visit(list.kind->sectionKey.key, list);
    }
    visit("isAutoResearchEnabled", d.isAutoResearchEnabled);
    visit("cheapModularBuildings", d.cheapModularBuildings);
    visit("vec_constructionSites", d.vec_constructionSites);
    visit("analyticsData", d.analyticsData);
}

// The building manager's save into a fresh section, and its load from a read one (on a
// building manager without buildings, after the chunks and the systems' sections). A
// record the factory or its class refuses is skipped whole (logged); the rest loads.
void populateBuildingManagerSection(BuildingManager& manager, BuildingManagerData& section);
void loadBuildingManagerSection(BuildingManager& manager, BuildingManagerData& section);

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <>
    struct pack<::BuildingRecordList> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::BuildingRecordList& list) const {
            static_assert(std::is_same_v<Stream, ::SavegameBuffer>, "building records pack into a savegame buffer");
            const ::RecordOps* ops = list.kind->record;
            packer.pack_array(ops != nullptr ? static_cast<uint32_t>(list.records.size()) : 0u);
            if (ops != nullptr) {
                for (const auto& record : list.records) {
                    ops->pack(packer, *record);
                }
            }
            return packer;
        }
    };

    template <>
    struct convert<::BuildingRecordList> {
        const msgpack::object& operator()(const msgpack::object& o, ::BuildingRecordList& list) const {
            if (o.type != type::ARRAY) {
                throw type_error();
            }
            const ::RecordOps* ops = list.kind->record;
            list.records.clear();
            list.skippedCount = 0;
            if (ops == nullptr) {
                list.skippedCount = o.via.array.size;
                return o;
            }
            list.records.reserve(o.via.array.size);
            for (uint32_t i = 0; i < o.via.array.size; ++i) {
                list.records.push_back(ops->read(o.via.array.ptr[i]));
            }
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

// The two section records follow the record rule through their key lists.
template <typename Section>
struct SectionEntries {};

template <>
struct SectionEntries<BuildingManagerData> {
    static constexpr bool isSection = true;
    static void forEach(auto& d, auto&& visit) { forEachSectionEntry(d, visit); }
};

template <>
struct SectionEntries<BuildingManagerExtraData> {
    static constexpr bool isSection = true;
    static void forEach(auto& d, auto&& visit) { forEachExtraSectionEntry(d, visit); }
};

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <typename Section>
        requires ::SectionEntries<Section>::isSection
    struct pack<Section> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const Section& section) const {
            uint32_t entries = 0;
            ::SectionEntries<Section>::forEach(section, [&](const char*, const auto&) { ++entries; });
            packer.pack_map(entries);
            ::SectionEntries<Section>::forEach(section, [&](const char* key, const auto& member) {
                packer.pack(key);
                packer.pack(member);
            });
            return packer;
        }
    };

    template <typename Section>
        requires ::SectionEntries<Section>::isSection
    struct convert<Section> {
        const msgpack::object& operator()(const msgpack::object& o, Section& section) const {
            if (o.type != type::MAP) {
                throw type_error();
            }
            // The first of a repeated key counts.
            std::map<std::string_view, const msgpack::object*> values;
            for (uint32_t i = 0; i < o.via.map.size; ++i) {
                const msgpack::object_kv& entry = o.via.map.ptr[i];
                if (entry.key.type != type::STR) {
                    throw type_error();
                }
                values.emplace(std::string_view(entry.key.via.str.ptr, entry.key.via.str.size), &entry.val);
            }
            ::SectionEntries<Section>::forEach(section, [&](const char* key, auto& member) {
                const auto found = values.find(key);
                if (found != values.end()) {
                    found->second->convert(member);
                }
            });
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack
