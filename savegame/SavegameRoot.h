#pragma once
// The staging record: the in-memory image of one savegame document, a member per root
// key in document order. A save fills it section by section from the live game, a load
// reads a document into a fresh one before any owner restores anything.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "foundation/EntityRegistry.h"
#include "savegame/BuildingSection.h"
#include "savegame/CharacterSectionRecords.h"
#include "savegame/EnergySystemRecords.h"
#include "logistics/LogisticsRecords.h"
#include "entities/records/SavegameRecord.h"
#include "savegame/WorldSectionRecords.h"

// "entityManagerData": the last id counter value issued per entity-id tag.
struct EntityManagerData {
    std::array<uint64_t, ENTITY_ID_TAGS> lastUsedId{};
};

// The sections whose owners keep nothing in a savegame yet: written as empty maps, read
// and left alone.
struct SectionWithoutKeys {};
struct StatSystemData : SectionWithoutKeys {};
struct ResearchSystemData : SectionWithoutKeys {};
struct SkyPlatformSystemData : SectionWithoutKeys {};

struct SavegameRoot {
    // Written by the host through the address prepare answers (offsets 0, 4 and 8) and
    // packed as it left them; a load reads them and goes by its own arguments instead.
    int32_t version_major = 0;
    int32_t version_minor = 0;
    int32_t version_revision = 0;
    EntityManagerData entityManagerData;
    ChunkSystemData chunkSystemData;
    CharacterManagerData characterManagerData;
    BuildingManagerData buildingManagerData;
    EnergySystemManagerData energySystemManagerData;
    StatSystemData statSystemData;
    ResearchSystemData researchSystemData;
    // Version 0 until its system writes it: a document without the section loads none.
    LongChunkSystemData longChunkSystemData{0, {}};
    OreVeinSystemDataV2 oreVeinSystemDataV2;
    LogisticsSystemData logisticsSystemData;
    SkyPlatformSystemData skyPlatformSystemData;
    CritterSystemData critterSystemData;
};

static_assert(std::is_standard_layout_v<SavegameRoot>);
static_assert(offsetof(SavegameRoot, version_major) == 0 && offsetof(SavegameRoot, version_minor) == 4 &&
              offsetof(SavegameRoot, version_revision) == 8);

template <>
struct SavegameRecordFields<EntityManagerData> {
    static auto of(auto& r) { return msgpack::type::make_define_map("lastUsedId", r.lastUsedId); }
};

template <std::derived_from<SectionWithoutKeys> T>
struct SavegameRecordFields<T> {
    static auto of(auto&) { return msgpack::type::make_define_map(); }
};

template <>
struct SavegameRecordFields<SavegameRoot> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "version_major", r.version_major, "version_minor", r.version_minor, "version_revision",
            r.version_revision, "entityManagerData", r.entityManagerData, "chunkSystemData", r.chunkSystemData,
            "characterManagerData", r.characterManagerData, "buildingManagerData", r.buildingManagerData,
            "energySystemManagerData", r.energySystemManagerData, "statSystemData", r.statSystemData,
            "researchSystemData", r.researchSystemData, "longChunkSystemData", r.longChunkSystemData,
            "oreVeinSystemDataV2", r.oreVeinSystemDataV2, "logisticsSystemData", r.logisticsSystemData,
            "skyPlatformSystemData", r.skyPlatformSystemData, "critterSystemData", r.critterSystemData);
    }
};
