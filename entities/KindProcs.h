#pragma once
// One row of procedures per kind of building, filled by the kind itself in its own folder:
// how it is made new and restored, how its savegame record is filled, packed and read,
// the key and place of its array in the building manager's section and its place in the
// load order, its own placement rule and what it does once a load has made every
// building. A null member means the kind does not do that. The lower layers (the factory,
// the savegame, construction validation) reach every kind through its row.
//
// The rows stand in one list, in the order of the type codes (simulation/KindList.cpp, the
// one file that sees every kind), checked at compile time against the list of building
// kinds (templates/BuildingKinds.h): a kind without its row, a row out of place, two rows
// sharing a section key, a section place or a load rank do not compile.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "entities/BuildableEntityData.h"
#include "foundation/Geometry.h"
#include "templates/BuildingKinds.h"

class BuildableEntity;
struct BuildableObjectTemplate;
struct RecordOps;

// What the factory builds for a kind: the tag of its ids and its two constructors (a new
// building with the id the factory drew for it, a restored one).
struct BuildingClass {
    uint8_t typeTag = 0;
    BuildableEntity* (*createNew)(uint64_t id, const Int3& position, uint8_t orientationY,
                                  const Quaternion& orientationUnlocked, const Int3& size,
                                  BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                                  int32_t managedCreationData) = nullptr;
    BuildableEntity* (*createFromSavegame)(const BuildableEntityData& record) = nullptr;
};

// The class T as the factory builds it; T names its tag as TYPE_TAG.
template <typename T>
constexpr BuildingClass buildingClassOf() {
    BuildingClass made;
    made.typeTag = T::TYPE_TAG;
    made.createNew = [](uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& rotation,
                        const Int3& size, BuildableObjectTemplate* tmpl, int32_t itemMode,
                        int32_t managedCreationData) -> BuildableEntity* {
        return new T(id, position, orientationY, rotation, size, tmpl, itemMode, managedCreationData);
    };
    made.createFromSavegame = [](const BuildableEntityData& record) -> BuildableEntity* { return new T(record); };
    return made;
}

// Where a kind's array stands in the building manager's section ("buildingManagerData"):
// among the section's own keys or among those of its "extraData02", at its place (from 1)
// in the document's order.
enum class SectionPart : uint8_t { MAIN, EXTRA };
struct SectionKey {
    const char* key = nullptr;
    SectionPart part = SectionPart::MAIN;
    uint8_t place = 0;
};

// Where the host wants a building placed: its main box at position with the size in world
// axes, turned by orientation.
struct PlacementQuery {
    Int3 position;
    Int3 size;
    uint8_t orientation = 0;
    const BuildableObjectTemplate& tmpl;
    AABB mainBox;
};

// The records of one kind that a load read, in document order.
using LoadedRecords = std::span<const std::unique_ptr<BuildableEntityData>>;

struct KindProcs;

// What a kind fills in its row itself; kindRow adds its type code and its class.
struct KindRowFields {
    // How its records are made from its buildings, packed and read; null while the kind
    // keeps no record: its array is written empty, a building of it is left out with an
    // error and a loaded array of it is skipped with a warning.
    const RecordOps* record = nullptr;
    // No key: its buildings are saved by another's records (elevator stations inside their
    // segments).
    SectionKey sectionKey;
    // Lower ranks are created first on a load, and their afterLoad runs first.
    int32_t loadRank = 0;
    // The kind's own check once the common ones passed: 0 when it fits, else the reason
    // code (buildings/PlacementRules.h).
    uint8_t (*validatePlacement)(const PlacementQuery& query) = nullptr;
    // Runs once every building of a load exists, the components' links and the power lines
    // are restored: links to other buildings named in the kind's records.
    void (*afterLoad)(const KindProcs& kind, LoadedRecords records) = nullptr;
};

struct KindProcs : KindRowFields {
    int32_t typeCode = -1;
    BuildingClass building;
};

// What forEachLoaded does about a record whose building the load did not bring back (the
// factory or the kind refused it).
enum class LoadedMissing : bool { LOGGED, SKIPPED };

// The living building of a loaded record's id, or null.
BuildableEntity* loadedBuilding(uint64_t id);
// A loaded record of the kind that names no building of the kind.
void logMissingLoadedBuilding(const KindProcs& kind, uint64_t id);

// Each building of the kind's loaded records with its record, in document order.
template <typename Entity, typename Record, typename Step>
void forEachLoaded(const KindProcs& kind, LoadedRecords records, Step&& step,
                   LoadedMissing missing = LoadedMissing::LOGGED) {
    for (const auto& record : records) {
        auto* entity = dynamic_cast<Entity*>(loadedBuilding(record->id));
        if (entity == nullptr) {
            if (missing == LoadedMissing::LOGGED) {
                logMissingLoadedBuilding(kind, record->id);
            }
            continue;
        }
        step(*entity, static_cast<const Record&>(*record));
    }
}

// The type code of the kind whose ids carry the tag, -1 for none.
constexpr int32_t typeCodeOfTag(uint8_t tag) {
    for (const BuildingKind& kind : BUILDING_KINDS) {
        if (kind.tag == tag) {
            return kind.typeCode;
        }
    }
    return -1;
}

// The row of the kind of class T (T names its tag as TYPE_TAG); the rest of the row as
// given.
template <typename T>
constexpr KindProcs kindRow(const KindRowFields& fields = {}) {
    return KindProcs{fields, typeCodeOfTag(T::TYPE_TAG), buildingClassOf<T>()};
}

// Every kind's row, found by type code and by tag.
struct KindList {
    std::span<const KindProcs* const> rows;
    std::array<const KindProcs*, 256> byTypeCode{};
    std::array<const KindProcs*, 256> byTag{};

    // Null for a code or tag without a kind.
    const KindProcs* ofTypeCode(int32_t typeCode) const {
        return typeCode >= 0 && typeCode < 256 ? byTypeCode[static_cast<size_t>(typeCode)] : nullptr;
    }
    const KindProcs* ofTag(uint8_t tag) const { return byTag[tag]; }
};

// What can be wrong with a list of rows against the list of kinds.
enum class KindListFault : uint8_t {
    NONE,
    // A kind has no row where its type code puts it (or the list is short).
    MISSING_ROW,
    // A row more than there are kinds.
    EXTRA_ROW,
    // A row whose tag or type code is not its kind's.
    WRONG_ROW,
    // Two rows share a section key, a place of one part of the section or a load rank.
    SHARED_SECTION_ENTRY,
    // Places of a part that leave a gap, or a kind with records but no section key.
    NO_SECTION_ENTRY,
};

// The first fault of the rows, in the order of the kinds, against the kinds.
constexpr KindListFault kindListFault(std::span<const KindProcs* const> rows, std::span<const BuildingKind> kinds) {
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i >= rows.size()) {
            return KindListFault::MISSING_ROW;
        }
        if (rows[i]->typeCode != kinds[i].typeCode || rows[i]->building.typeTag != kinds[i].tag) {
            // A kind left out shifts the next row into its place.
            return i + 1 < kinds.size() && rows[i]->typeCode == kinds[i + 1].typeCode ? KindListFault::MISSING_ROW
                                                                                      : KindListFault::WRONG_ROW;
        }
    }
    if (rows.size() > kinds.size()) {
        return KindListFault::EXTRA_ROW;
    }
    size_t places[2] = {0, 0};
    for (size_t i = 0; i < rows.size(); ++i) {
        const KindProcs& a = *rows[i];
        if (a.sectionKey.key == nullptr) {
            if (a.record != nullptr) {
                return KindListFault::NO_SECTION_ENTRY;
            }
            continue;
        }
        ++places[static_cast<size_t>(a.sectionKey.part)];
        for (size_t j = i + 1; j < rows.size(); ++j) {
            const KindProcs& b = *rows[j];
            if (b.sectionKey.key == nullptr) {
                continue;
            }
            if (std::string_view(a.sectionKey.key) == b.sectionKey.key || a.loadRank == b.loadRank ||
                (a.sectionKey.part == b.sectionKey.part && a.sectionKey.place == b.sectionKey.place)) {
                return KindListFault::SHARED_SECTION_ENTRY;
            }
        }
    }
    // Distinct places from 1 to their count leave no gap.
    for (const KindProcs* row : rows) {
        const SectionKey& key = row->sectionKey;
        if (key.key != nullptr && (key.place < 1 || key.place > places[static_cast<size_t>(key.part)])) {
            return KindListFault::NO_SECTION_ENTRY;
        }
    }
    return KindListFault::NONE;
}

// The list of rows as the lower layers find them.
constexpr KindList makeKindList(std::span<const KindProcs* const> rows) {
    KindList list;
    list.rows = rows;
    for (const KindProcs* row : rows) {
        list.byTypeCode[static_cast<size_t>(row->typeCode)] = row;
        list.byTag[row->building.typeTag] = row;
    }
    return list;
}

// The library's list (simulation/KindList.cpp).
extern const KindList kindList;
