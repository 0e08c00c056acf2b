#pragma once
// "buildingManagerData": every placed building, one array per building class, the
// reserved areas, the conveyor segments and their merge queue, and "extraData02" with the
// later classes, two game flags, the construction sites and the analytics counters.
//
// The classes are one table, a row each in the order of their keys (the ones of
// "extraData02" last): the key, the kind's id tag and type code, its place in the load
// order, and, once the class keeps a record, how its record is filled, packed and read.
// The arrays of a class without record ops are written empty; a building of such a class
// is left out with "Unhandled serialization for entity type: {}", and a loaded array of
// it is skipped with one warning. Saving a class is then its one row.
//
// The section's key list (forEachSectionEntry) serves the writer and the reader alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "savegame/BuildingSectionRecords.h"
#include "savegame/ConstructionRecords.h"
#include "savegame/EntityRecords.h"
#include "savegame/LogisticsRecords.h"
#include "savegame/MinerRecords.h"
#include "savegame/ModularRecords.h"
#include "savegame/SavegameRecord.h"

class BuildableEntity;
class BuildingManager;

// How a class's records are made from its buildings, packed and read.
struct BuildingRecordOps {
    std::unique_ptr<BuildableEntityData> (*fill)(BuildableEntity& entity) = nullptr;
    void (*pack)(msgpack::packer<SavegameBuffer>& packer, const BuildableEntityData& record) = nullptr;
    std::unique_ptr<BuildableEntityData> (*read)(const msgpack::object& value) = nullptr;
    // A record the class refuses before the factory sees it (logged).
    bool (*accepts)(const BuildableEntityData& record) = nullptr;
};

// The ops of the class Entity with its record Record: Entity::fillSavegameRecord fills
// it, Entity::acceptsSavegameRecord checks it where the class has one.
template <typename Entity, typename Record>
constexpr BuildingRecordOps buildingRecordOpsOf() {
    BuildingRecordOps ops;
    ops.fill = [](BuildableEntity& entity) -> std::unique_ptr<BuildableEntityData> {
        auto record = std::make_unique<Record>();
        static_cast<Entity&>(entity).fillSavegameRecord(*record);
        return record;
    };
    ops.pack = [](msgpack::packer<SavegameBuffer>& packer, const BuildableEntityData& record) {
        packer.pack(static_cast<const Record&>(record));
    };
    ops.read = [](const msgpack::object& value) -> std::unique_ptr<BuildableEntityData> {
        auto record = std::make_unique<Record>();
        value.convert(*record);
        return record;
    };
    ops.accepts = [](const BuildableEntityData& record) {
        if constexpr (requires(const Record& r) { Entity::acceptsSavegameRecord(r); }) {
            return Entity::acceptsSavegameRecord(static_cast<const Record&>(record));
        } else {
            return true;
        }
    };
    return ops;
}

struct BuildingClassRow {
    const char* key;
    uint8_t typeTag;
    int32_t typeCode;
    // Place in the load order: lower ranks are created first.
    int32_t loadRank;
    // Null while the class keeps no record.
    const BuildingRecordOps* ops;
};

// The rows of "buildingManagerData" (keys 1 to 53), then those of "extraData02" (1 to 11).
constexpr size_t SECTION_CLASS_ROWS = 53;
constexpr size_t EXTRA_CLASS_ROWS = 11;
extern const std::array<BuildingClassRow, SECTION_CLASS_ROWS + EXTRA_CLASS_ROWS> BUILDING_CLASS_ROWS;

// One class's array: its records, or, for a class without record, how many a load met.
struct BuildingRecordList {
    const BuildingClassRow* row = nullptr;
    std::vector<std::unique_ptr<BuildableEntityData>> records;
    uint32_t skippedCount = 0;
};

struct BuildingManagerExtraData {
    BuildingManagerExtraData();
    std::array<BuildingRecordList, EXTRA_CLASS_ROWS> classLists;
    bool isAutoResearchEnabled = false;
    bool cheapModularBuildings = false;
    std::vector<uint64_t> vec_constructionSites;
    AnalyticsData analyticsData;
};

struct BuildingManagerData {
    BuildingManagerData();
    BuildingManagerData(const BuildingManagerData&) = delete;
    BuildingManagerData& operator=(const BuildingManagerData&) = delete;

    std::array<BuildingRecordList, SECTION_CLASS_ROWS> classLists;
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

// The 61 entries of the section and the 15 of "extraData02", in document order: visit is
// called with each key and its member.
template <typename Data, typename Visit>
void forEachSectionEntry(Data& d, Visit&& visit) {
    for (auto& list : d.classLists) {
        visit(list.row->key, list);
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
        visit(list.row->key, list);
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
            const ::BuildingRecordOps* ops = list.row->ops;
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
            const ::BuildingRecordOps* ops = list.row->ops;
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
