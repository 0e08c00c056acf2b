#pragma once
// The building manager's section saved as the writer packs it, with the entity-id counters,
// and read back into a fresh library, for the fluid buildings' savegame tests. The logistics
// and sky-platform sections travel with it: the platform's handlers, made at the first tick
// with ids from the saved counters, enter every tick's hash.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "logistics/LogisticsSystemManager.h"
#include "progression/SkyPlatformManager.h"
#include "savegame/BuildingSection.h"
#include "savegame/SavegameRoot.h"
#include "entities/records/SavegameRecord.h"
#include "support/LogCapture.h"
#include "tests/savegame/SavegameTestSupport.h"

struct SavedBuildingSection {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> counters;
    std::vector<uint8_t> logistics;
    std::vector<uint8_t> skyPlatform;
};

inline SavedBuildingSection saveBuildingSection() {
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    LogisticsSystemData logistics;
    logisticsSystemManager->populateSavegame(logistics);
    SkyPlatformSystemData skyPlatform;
    skyPlatformManager->populateSavegame(skyPlatform);
    return {packedSavegameBytes(section), {std::begin(entityIdCounters), std::end(entityIdCounters)},
            packedSavegameBytes(logistics), packedSavegameBytes(skyPlatform)};
}

// The saved section unpacked into loaded, with the saved counters back in place; the caller
// may alter it before loadBuildingManagerSection.
inline void readBuildingSection(const SavedBuildingSection& saved, BuildingManagerData& loaded) {
    std::copy(saved.counters.begin(), saved.counters.end(), std::begin(entityIdCounters));
    readSavegameBytes(saved.bytes, loaded);
}

// The saved sections loaded into a fresh library in the order of a whole load, which takes
// them without a message.
inline void loadSavedSectionQuietly(const SavedBuildingSection& saved) {
    BuildingManagerData loaded;
    readBuildingSection(saved, loaded);
    LogisticsSystemData logistics;
    readSavegameBytes(saved.logistics, logistics);
    SkyPlatformSystemData skyPlatform;
    readSavegameBytes(saved.skyPlatform, skyPlatform);
    LogCapture log;
    logisticsSystemManager->initializeFromSavegame(logistics);
    skyPlatformManager->initializeFromSavegame(skyPlatform);
    loadBuildingManagerSection(*buildingManager, loaded);
    logisticsSystemManager->finalizeAfterSavegameLoad(logistics);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// Every building's own hash and the content of its IO boxes, in id order.
inline uint64_t ownHashesAndIOBoxes() {
    uint64_t hash = 0;
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        hash = hashFold(hashFold(hash, id), entity->calculateHash_entitySpecific());
        if (entity->fbm) {
            for (const IOFluidBox& box : entity->fbm->vec_ioFluidBoxes) {
                hash = hashFold(hash, std::bit_cast<uint32_t>(box.content_l));
            }
        }
    }
    return hash;
}
