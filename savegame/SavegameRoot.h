#pragma once
// The staging record: the in-memory image of one savegame document, a member per root
// key in document order. A save fills it section by section from the live game, a load
// reads a document into a fresh one before any owner restores anything.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/EntityRegistry.h"
#include "progression/ResearchManager.h"
#include "progression/SkyPlatformManager.h"
#include "progression/StatManager.h"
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

// A section whose record holds ordered maps, which are not of standard layout, kept out of
// line so that the staging record stays so (the host writes the version at fixed offsets);
// packed and read as the record itself.
template <typename Record>
struct OutOfLineSection {
    Record& get() { return storage.front(); }
    const Record& get() const { return storage.front(); }
    std::vector<Record> storage = std::vector<Record>(1);
};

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
    OutOfLineSection<StatSystemData> statSystemData;
    OutOfLineSection<ResearchSystemData> researchSystemData;
    // Version 0 until its system writes it: a document without the section loads none.
    LongChunkSystemData longChunkSystemData{0, {}};
    OreVeinSystemDataV2 oreVeinSystemDataV2;
    LogisticsSystemData logisticsSystemData;
    OutOfLineSection<SkyPlatformSystemData> skyPlatformSystemData;
    CritterSystemData critterSystemData;
};

static_assert(std::is_standard_layout_v<SavegameRoot>);
static_assert(offsetof(SavegameRoot, version_major) == 0 && offsetof(SavegameRoot, version_minor) == 4 &&
              offsetof(SavegameRoot, version_revision) == 8);

template <>
struct SavegameRecordFields<EntityManagerData> {
    static auto of(auto& r) { return savegameKeys("lastUsedId", r.lastUsedId); }
};

// "statSystemData" and its records (progression/StatManager.h).
template <>
struct SavegameRecordFields<StatDayEntryData> {
    static auto of(auto& r) { return savegameKeys("dayIdx", r.dayIdx, "data01", r.data01); }
};

template <>
struct SavegameRecordFields<StatPerDayData> {
    static auto of(auto& r) {
        return savegameKeys("uniqueId", r.uniqueId, "dailyDataEntriesToKeep",
                            r.dailyDataEntriesToKeep, "vec_dailyData", r.vec_dailyData,
                            "dataTotal", r.dataTotal);
    }
};

template <>
struct SavegameRecordFields<StatSystemData> {
    static auto of(auto& r) {
        return savegameKeys(
            "umap_stats", r.umap_stats, "vec_itemsCreatedByProducers", r.vec_itemsCreatedByProducers,
            "vec_itemsDroppedByWorldDecor", r.vec_itemsDroppedByWorldDecor, "vec_itemsCreatedByPlayers",
            r.vec_itemsCreatedByPlayers, "vec_perDayData", r.vec_perDayData);
    }
};

// "researchSystemData" and its records (progression/ResearchManager.h).
template <>
struct SavegameRecordFields<ResearchItemProgressData> {
    static auto of(auto& r) {
        return savegameKeys("requiredAmount", r.requiredAmount, "contributedAmount",
                            r.contributedAmount);
    }
};

template <>
struct SavegameRecordFields<ResearchProgressData> {
    static auto of(auto& r) { return savegameKeys("umap_itemPairs", r.umap_itemPairs); }
};

template <>
struct SavegameRecordFields<ResearchSystemData> {
    static auto of(auto& r) {
        return savegameKeys("umap_unfinishedResearchData", r.umap_unfinishedResearchData,
                            "unlockedMiningHardnessLevel", r.unlockedMiningHardnessLevel,
                            "umap_amountCompletedResearches", r.umap_amountCompletedResearches);
    }
};

// "skyPlatformSystemData" and its records (progression/SkyPlatformManager.h).
template <>
struct SavegameRecordFields<ItemAmountData> {
    static auto of(auto& r) { return savegameKeys("itemTemplateId", r.itemTemplateId, "amount", r.amount); }
};

template <>
struct SavegameRecordFields<UpgradeContributionData> {
    static auto of(auto& r) {
        return savegameKeys("upgradeTemplateId", r.upgradeTemplateId, "vec_itemsData", r.vec_itemsData);
    }
};

template <>
struct SavegameRecordFields<SkyPlatformSystemData> {
    static auto of(auto& r) {
        return savegameKeys(
            "map_upgradeLevelByUpgradeTemplateId", r.map_upgradeLevelByUpgradeTemplateId, "currentUpgradeId",
            r.currentUpgradeId, "logisticsHandlerId_upgrades", r.logisticsHandlerId_upgrades,
            "vec_contributedItemsPerUpgradeId", r.vec_contributedItemsPerUpgradeId, "salesSystemIsUnlocked",
            r.salesSystemIsUnlocked, "anySalesItemDeliveredLastTick", r.anySalesItemDeliveredLastTick,
            "map_storedSalesItems", r.map_storedSalesItems, "map_storedSalesCurrency", r.map_storedSalesCurrency,
            "logisticsHandlerId_salesItems", r.logisticsHandlerId_salesItems, "logisticsHandlerId_salesCurrencies",
            r.logisticsHandlerId_salesCurrencies, "map_constructionProgressPerUpgradeId",
            r.map_constructionProgressPerUpgradeId);
    }
};

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <typename Record>
    struct pack<::OutOfLineSection<Record>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::OutOfLineSection<Record>& section) const {
            return packer.pack(section.get());
        }
    };

    template <typename Record>
    struct convert<::OutOfLineSection<Record>> {
        const msgpack::object& operator()(const msgpack::object& o, ::OutOfLineSection<Record>& section) const {
            o.convert(section.get());
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

template <>
struct SavegameRecordFields<SavegameRoot> {
    static auto of(auto& r) {
        return savegameKeys(
            "version_major", r.version_major, "version_minor", r.version_minor, "version_revision",
            r.version_revision, "entityManagerData", r.entityManagerData, "chunkSystemData", r.chunkSystemData,
            "characterManagerData", r.characterManagerData, "buildingManagerData", r.buildingManagerData,
            "energySystemManagerData", r.energySystemManagerData, "statSystemData", r.statSystemData,
            "researchSystemData", r.researchSystemData, "longChunkSystemData", r.longChunkSystemData,
            "oreVeinSystemDataV2", r.oreVeinSystemDataV2, "logisticsSystemData", r.logisticsSystemData,
            "skyPlatformSystemData", r.skyPlatformSystemData, "critterSystemData", r.critterSystemData);
    }
};
