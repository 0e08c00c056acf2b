#include "savegame/SavegameManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "buildings/BuildingManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "power/EnergySystemManager.h"
#include "progression/CritterEntity.h"
#include "progression/CritterManager.h"
#include "progression/ResearchManager.h"
#include "progression/SkyPlatformManager.h"
#include "progression/StatManager.h"
#include "savegame/SavegameRoot.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"

SavegameManager savegameManager;

namespace {

// --- saving ---

void populateEntityIds(SavegameRoot& root) {
    std::copy(std::begin(entityIdCounters), std::end(entityIdCounters), root.entityManagerData.lastUsedId.begin());
}

void populateCharacters(SavegameRoot& root) {
    root.characterManagerData = {};
    characterManager->populateSavegame(root.characterManagerData);
}

// The systems below this layer cannot name the staging record: their sections are taken
// from them here, at their place in the systems' order.
void populateSystemSection(SystemManager::System& system, SavegameRoot& root) {
    if (const auto* longChunks = dynamic_cast<const LongChunkSystem*>(&system)) {
        root.longChunkSystemData = longChunks->populateSaveData();
    } else if (const auto* oreVeins = dynamic_cast<const OreVeinSystem*>(&system)) {
        root.oreVeinSystemDataV2 = oreVeins->populateSaveData();
    }
}

void populateBuildingsAndSystems(SavegameRoot& root) {
    populateBuildingManagerSection(*buildingManager, root.buildingManagerData);
    for (const auto& system : buildingManager->systemManager.vec_systems) {
        populateSystemSection(*system, root);
    }
}

void populateChunks(SavegameRoot& root) {
    root.chunkSystemData = {};
    chunkManager->populateSavegame(root.chunkSystemData);
}

void populateEnergySystems(SavegameRoot& root) {
    root.energySystemManagerData = {};
    if (energySystemManager != nullptr) {
        energySystemManager->populateSavegame(root.energySystemManagerData);
    }
}

void populateLogistics(SavegameRoot& root) {
    root.logisticsSystemData = {};
    if (logisticsSystemManager != nullptr) {
        logisticsSystemManager->populateSavegame(root.logisticsSystemData);
    }
}

void populateStatistics(SavegameRoot& root) {
    root.statSystemData = {};
    if (statManager != nullptr) {
        statManager->populateSavegame(root.statSystemData.get());
    }
}

void populateResearch(SavegameRoot& root) {
    root.researchSystemData = {};
    if (researchManager != nullptr) {
        researchManager->populateSavegame(root.researchSystemData.get());
    }
}

void populateSkyPlatform(SavegameRoot& root) {
    root.skyPlatformSystemData = {};
    if (skyPlatformManager != nullptr) {
        skyPlatformManager->populateSavegame(root.skyPlatformSystemData.get());
    }
}

void populateCritters(SavegameRoot& root) {
    root.critterSystemData = {};
    if (critterManager != nullptr) {
        critterManager->populateSavegame(root.critterSystemData);
    }
}

using PopulatePhase = void (*)(SavegameRoot&);
const PopulatePhase POPULATE_STEPS[SavegameManager::POPULATE_PHASES] = {
    populateEntityIds,            // entityManagerData
    populateCharacters,           // characterManagerData
    populateBuildingsAndSystems,  // buildingManagerData, longChunkSystemData, oreVeinSystemDataV2
    populateChunks,               // chunkSystemData
    populateEnergySystems,        // energySystemManagerData
    populateStatistics,           // statSystemData
    populateResearch,             // researchSystemData
    populateLogistics,            // logisticsSystemData
    populateSkyPlatform,          // skyPlatformSystemData
    populateCritters,             // critterSystemData
};

// --- loading ---

void restoreEntityIdCounters(const SavegameRoot& root) {
    std::copy(root.entityManagerData.lastUsedId.begin(), root.entityManagerData.lastUsedId.end(),
              std::begin(entityIdCounters));
}

void loadSystemSection(SystemManager::System& system, SavegameRoot& root) {
    if (auto* longChunks = dynamic_cast<LongChunkSystem*>(&system)) {
        longChunks->loadSaveData(root.longChunkSystemData);
    } else if (auto* oreVeins = dynamic_cast<OreVeinSystem*>(&system)) {
        oreVeins->loadSaveData(root.oreVeinSystemDataV2);
    }
}

ChunkResident* findCritter(uint64_t critterId) {
    if (critterManager == nullptr) {
        return nullptr;
    }
    return critterManager->findCritter(critterId);
}

// Later owners look up by id what earlier ones restored: the buildings and the critters
// need their chunks, and the chunks take back their critters last.
void handOverSections(SavegameRoot& root, const SavegameVersion& version) {
    restoreEntityIdCounters(root);
    characterManager->loadFromSavegame(root.characterManagerData.vec_characters);
    chunkManager->loadFromSavegame(root.chunkSystemData, version);
    // The critters need only their chunks; the kennels find theirs by id.
    if (critterManager != nullptr) {
        critterManager->initFromSavegame(root.critterSystemData);
    }
    SystemManager& systems = buildingManager->systemManager;
    for (const auto& system : systems.vec_systems) {
        loadSystemSection(*system, root);
    }
    // The grids first: building parts rejoin their chunk groups, consumers their pole
    // grids; then the power lines find both ends and the transformer groups their members.
    if (energySystemManager != nullptr) {
        energySystemManager->initFromSavegame(root.energySystemManagerData);
    }
    // The tasks and handlers before the buildings, whose LEMs and drones find them by id.
    if (logisticsSystemManager != nullptr) {
        logisticsSystemManager->initializeFromSavegame(root.logisticsSystemData);
    }
    // Its handlers are the logistics section's.
    if (skyPlatformManager != nullptr) {
        skyPlatformManager->initializeFromSavegame(root.skyPlatformSystemData.get());
    }
    loadBuildingManagerSection(*buildingManager, root.buildingManagerData);
    if (energySystemManager != nullptr) {
        energySystemManager->finalizeSavegameLoad(root.energySystemManagerData);
    }
    // Research buildings registered themselves as they were loaded; the manager keeps that.
    if (statManager != nullptr) {
        statManager->initFromSavegame(root.statSystemData.get());
    }
    if (researchManager != nullptr) {
        researchManager->initFromSavegame(root.researchSystemData.get());
    }
    for (const auto& system : systems.vec_systems) {
        system->finalizeSavegameLoad();
    }
    if (logisticsSystemManager != nullptr) {
        logisticsSystemManager->finalizeAfterSavegameLoad(root.logisticsSystemData);
    }
    chunkManager->finalizeSavegameLoad(root.chunkSystemData, &findCritter);
    if (critterManager != nullptr) {
        critterManager->finalizeSavegameLoad();
    }
}

}  // namespace

SavegameManager::SavegameManager() = default;
SavegameManager::~SavegameManager() = default;

SavegameRoot* SavegameManager::prepareSavegame() {
    stagingRecord = std::make_unique<SavegameRoot>();
    populatePhase = 0;
    return stagingRecord.get();
}

bool SavegameManager::populateSavegame() {
    if (stagingRecord == nullptr) {
        logError("savegameManager_populateSavegame: no save under way");
        return true;
    }
    if (populatePhase >= POPULATE_PHASES) {
        return true;
    }
    POPULATE_STEPS[populatePhase](*stagingRecord);
    ++populatePhase;
    return populatePhase >= POPULATE_PHASES;
}

int32_t SavegameManager::finalizeSavegame() {
    if (stagingRecord == nullptr) {
        logError("savegameManager_finalizeSavegame: no save under way");
        return 0;
    }
    releaseDocument();
    const std::unique_ptr<SavegameRoot> record = std::move(stagingRecord);
    try {
        msgpack::pack(savegameBuffer, *record);
        if (savegameBuffer.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            logError("savegameManager_finalizeSavegame: a savegame of {} bytes cannot be handed over",
                     savegameBuffer.size());
            releaseDocument();
            return 0;
        }
    } catch (const std::exception& failure) {
        logError("savegameManager_finalizeSavegame: savegame not written: {}", savegameErrorText(failure));
        releaseDocument();
        return 0;
    }
    savegameBufferSize = static_cast<uint32_t>(savegameBuffer.size());
    hasValidSaveData = true;
    return static_cast<int32_t>(savegameBufferSize);
}

void SavegameManager::populateByteData(uint8_t* destination, uint32_t capacity) {
    if (capacity < savegameBufferSize) {
        logFailedAssertion("size >= savegameManager.savegameBufferSize");
        return;
    }
    if (!hasValidSaveData) {
        logFailedAssertion("savegameManager.hasValidSaveData");
        return;
    }
    std::memcpy(destination, savegameBuffer.data(), savegameBufferSize);
    releaseDocument();
}

void SavegameManager::loadData(const uint8_t* data, uint32_t size, int32_t versionMajor, int32_t versionMinor,
                               int32_t versionRevision, int32_t versionFourth) {
    lastLoadedSavegameVersion_major = versionMajor;
    lastLoadedSavegameVersion_minor = versionMinor;
    lastLoadedSavegameVersion_revision = versionRevision;
    lastLoadedSavegameVersion_fourth = versionFourth;
    const SavegameVersion version{versionMajor, versionMinor, versionRevision};
    // Every chunk reader would refuse its chunk: refused whole instead of loading a game
    // without its world.
    if (!version.isSet()) {
        logFailedAssertion(SAVEGAME_VERSION_ASSERTION);
        return;
    }
    // A damaged document may refuse thousands of records alike.
    const RepeatedLogLineSummary summary;
    auto root = std::make_unique<SavegameRoot>();
    try {
        const msgpack::object_handle document = unpackSavegameValue(data, size);
        // Handed over, a map without one known section would be an empty game; the three
        // version numbers that come first are no section.
        if (document.get().type == msgpack::type::MAP && !namesAnyKeyOf<SavegameRoot>(document.get(), 3)) {
            logError("savegameManager_loadData: savegame refused: no known section in the document");
            return;
        }
        document.get().convert(*root);
    } catch (const std::exception& failure) {
        logError("savegameManager_loadData: savegame refused: {}", savegameErrorText(failure));
        return;
    }
    try {
        handOverSections(*root, version);
    } catch (const std::exception& failure) {
        // Only running out of memory gets here; the owners keep what they restored.
        logError("savegameManager_loadData: load stopped: {}", failure.what());
    }
}

void SavegameManager::releaseDocument() {
    savegameBuffer.clear();
    savegameBufferSize = 0;
    hasValidSaveData = false;
}
