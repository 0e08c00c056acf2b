/*
 * Runs a port that owns one drone per dock offset and offers them to the logistics system.
 * initializeNew or initFromSavegame fills the list; after that each tickUpdate first writes the
 * drones' state to their render slots and then either ticks them or, while a needed column is
 * missing, probes for it. The logistics manager holds raw pointers to drones owned here, so
 * demolish unhooks them before it deletes them. The building and logistics managers may be null
 * and are checked before use.
 */
#include "logistics/TransportDronePortEntity.h"
#include "foundation/Prefetch.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/TakeOffColumn.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

TransportDronePortEntity::~TransportDronePortEntity() = default;

// Only disabling acts here: available drones without a task are withdrawn, while the others finish
// their work. After enabling, the drones' own tickUpdate offers them again.
void TransportDronePortEntity::onStateChange(bool enabled) {
    if (enabled) {
        return;
    }
    for (const auto& drone : vec_transportDrones) {
        if ((drone->flags & LogisticsTransportEntity::FLAG_AVAILABLE) != 0 && !drone->hasTaskAssigned) {
            drone->setAvailable(false);
        }
    }
}

Float3 TransportDronePortEntity::dockPosition(int32_t droneIdx) const {
    const std::vector<Int3>& offsets = buildableObjectTemplate->typeSpecificData.transportDronePortData.vec_droneOffsets;
    if (offsets.empty()) {
        return {};
    }
    // An index outside the offsets falls to the nearest end: with 4 offsets, 7 gives dock 3 and -1
    // gives dock 0. A load relies on this, since it passes the saved index unchecked.
    const auto last = static_cast<int32_t>(offsets.size()) - 1;
    const Int3 cell = transformLocalToWorldPos(offsets[static_cast<size_t>(std::clamp(droneIdx, 0, last))]);
    return {static_cast<float>(cell.x) + 0.5f, static_cast<float>(cell.y), static_cast<float>(cell.z) + 0.5f};
}

const TransportDroneEntity* TransportDronePortEntity::droneForQuery(int32_t droneIdx) const {
    if (vec_transportDrones.empty()) {
        return nullptr;
    }
    const auto last = static_cast<int32_t>(vec_transportDrones.size()) - 1;
    return vec_transportDrones[static_cast<size_t>(std::clamp(droneIdx, 0, last))].get();
}

// Without a building manager the slot stays unassigned, which tickUpdate and demolish test before
// they use it.
void TransportDronePortEntity::registerRenderSlot(TransportDroneEntity& drone) {
    if (buildingManager != nullptr) {
        drone.renderSlot = buildingManager->managedRenderingSystem.registerRenderedGO(
            id, buildableObjectTemplate->typeSpecificData.transportDronePortData.droneManagedGoType, 0);
    }
}

void TransportDronePortEntity::initializeNew(uint64_t) {
    // Leaves before the height is set, so the port has no drones and reservedAreaHeight stays -1.
    if (templateManager == nullptr || templateManager->map_constructionMaterialItems.empty()) {
        logError("TransportDronePortEntity::initializeNew: no construction material found!");
        return;
    }
    // A port at y 40 that is 6 high gives 256 - 40 - 6 = 210; one whose top is at 256 gives 0 and
    // needs no column.
    reservedAreaHeight = TAKE_OFF_WORLD_TOP - aabb.y - aabb.wy;
    const auto& data = buildableObjectTemplate->typeSpecificData.transportDronePortData;
    const float dockingYaw = static_cast<float>(orientationY % 4) * 90.0f;
    for (size_t i = 0; i < data.vec_droneOffsets.size(); ++i) {
        auto drone = std::make_unique<TransportDroneEntity>(makeEntityId(EntityIdTag::TRANSPORT_DRONE), this);
        drone->droneIdx = static_cast<int32_t>(i);
        drone->isDockedAtHome = true;
        drone->itemCapacity = data.droneItemCapacity;
        drone->travelHeight = data.droneTravelHeight;
        drone->travelSpeed_mPerSec = data.droneTravelSpeed_mPerSec;
        drone->rotationSpeedDegreePerSec = data.droneRotationSpeedDegreePerSec;
        drone->dockingOrientationY = dockingYaw;
        drone->position = dockPosition(drone->droneIdx);
        drone->orientation = eulerDegreesToQuaternion(0.0f, dockingYaw, 0.0f);
        // The index sits in the high byte and the state bits in the low one: docked drone 3 starts
        // with 3 * 256 + 2 = 770.
        drone->managedGoRenderingFlags =
            static_cast<uint16_t>(drone->droneIdx * 256 + TransportDroneEntity::RENDER_DOCKED);
        registerRenderSlot(*drone);
        if (logisticsSystemManager != nullptr) {
            // The manager gets the raw pointer. Moving the unique_ptr into the list afterwards
            // does not move the drone itself, so the pointer stays good.
            logisticsSystemManager->registerTransportEntity(drone.get());
        }
        vec_transportDrones.push_back(std::move(drone));
    }
    if (buildableObjectTemplate->energyDemand_kjPerTick_fpm > 0) {
        if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
            consumer->setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
        }
    }
}

bool TransportDronePortEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                                  bool reportToPlayer) {
    // Both tests are needed: a docked drone may already have a task, and one without a task may
    // still be flying home. A port without drones passes.
    const bool allHome = std::all_of(vec_transportDrones.begin(), vec_transportDrones.end(), [](const auto& drone) {
        return drone->isDockedAtHome && !drone->hasTaskAssigned;
    });
    if (!allHome && reportToPlayer && character != nullptr) {
        character->sendPlayerMessage(DEMOLITION_DRONE_AWAY);
    }
    return allHome;
}

bool TransportDronePortEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = BuildableEntity::populateDemolitionItems(items);
    for (const auto& drone : vec_transportDrones) {
        if (drone->itemTemplateToMove != nullptr && drone->carryingItems > 0) {
            // addItem stands first so that it runs for every loaded drone, even after an earlier
            // one failed; one failure keeps allListed false to the end.
            allListed = ItemSets::addItem(items, drone->itemTemplateToMove, drone->carryingItems) && allListed;
        }
    }
    return allListed;
}

void TransportDronePortEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (takeOffArea != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(takeOffArea);
    }
    takeOffArea = nullptr;
    for (const auto& drone : vec_transportDrones) {
        if (logisticsSystemManager != nullptr) {
            // Has to run while the drone still exists; clearing the list below destroys it.
            drone->onDemolish();
        }
        if (buildingManager != nullptr && drone->renderSlot.isAssigned()) {
            buildingManager->managedRenderingSystem.deRegisterRenderedGO(drone->renderSlot);
        }
    }
    vec_transportDrones.clear();
    BuildableEntity::demolish(character, inventory, followUp);
}

uint64_t TransportDronePortEntity::calculateHash_entitySpecific() {
    uint64_t hash = hashFold(0, signExtended(reservedAreaHeight));
    hash = hashFold(hash, takeOffArea != nullptr ? takeOffArea->id : 0);
    hash = hashFold(hash, signExtended(reservedTakeOffPathTimer));
    for (const auto& drone : vec_transportDrones) {
        // Added rather than folded, so the order of the drones in the list does not change the
        // result. The unsigned sum may wrap.
        hash += drone->computeFullDesyncHash();
    }
    return hash;
}

void TransportDronePortEntity::prefetchTick() const {
    WithPowerConsumerManager::prefetchTick();
    prefetchLine(vec_transportDrones.data());
}

void TransportDronePortEntity::prefetchTickTargets() const {
    // The lines a drone's tick and its render update read first.
    constexpr size_t DRONE_LINES = 4;
    for (const auto& drone : vec_transportDrones) {
        const auto* lines = reinterpret_cast<const char*>(drone.get());
        // Stops after 4 lines of 64 bytes or at the object's end, whichever comes first, so no
        // line is requested from an address past the drone.
        for (size_t line = 0; line < DRONE_LINES && line * 64 < sizeof(TransportDroneEntity); ++line) {
            prefetchLine(lines + line * 64);
        }
    }
}

void TransportDronePortEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    // The slots get the state the previous tick left, also while the drones stand still for want
    // of a column.
    for (const auto& drone : vec_transportDrones) {
        if (drone->renderSlot.isAssigned()) {
            drone->renderSlot.updateRenderData(drone->position, drone->orientation, drone->managedGoRenderingFlags);
        } else {
            logError("ManagedGameObjectOwnershipData::updateRenderData: called with unassigned ownership data!");
        }
    }
    if (reservedAreaHeight < 1 || takeOffArea != nullptr) {
        for (const auto& drone : vec_transportDrones) {
            drone->tickUpdate(tick);
        }
        return;
    }
    // A column gained here lets the drones move from the next tick on, because this tick's check
    // is already behind.
    waitForTakeOffColumn(*this, reservedAreaHeight, takeOffArea, reservedTakeOffPathTimer);
}

void TransportDronePortEntity::populatePollingData(TransportDronePortPollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    uint8_t available = 0;
    uint8_t busy = 0;
    uint8_t mustEmpty = 0;
    for (const auto& drone : vec_transportDrones) {
        const bool isAvailable = (drone->flags & LogisticsTransportEntity::FLAG_AVAILABLE) != 0;
        const bool emptying = (drone->flags & LogisticsTransportEntity::FLAG_MUST_EMPTY_INVENTORY) != 0;
        if (isAvailable) {
            ++available;
        }
        // The three tests exclude one another, so a drone adds to one count at most. One that
        // flies home without a task and is neither available nor emptying adds to none, so the
        // counts can sum to less than the number of drones.
        if (!isAvailable && !emptying && drone->hasTaskAssigned) {
            ++busy;
        }
        if (emptying && !isAvailable) {
            ++mustEmpty;
        }
    }
    record->availableDrones = available;
    record->busyDrones = busy;
    record->dronesThatMustEmpty = mustEmpty;
    record->hasTakeOffClearance = hasTakeOffClearance() ? 1 : 0;
}

// --- savegame ---

void TransportDronePortEntity::fillSavegameRecord(TransportDronePortEntityData& record) {
    populateBuildableEntityData(record);
    TransportDronePortSaved::Fields::copy(record, *this);
    record.reservedAreaId_takeOffPath = takeOffArea != nullptr ? takeOffArea->id : 0;
    // Emptied first so that a record filled before does not keep its old drones.
    record.vec_transportDrones.clear();
    for (const auto& drone : vec_transportDrones) {
        record.vec_transportDrones.push_back(drone->toSavegameData());
    }
}

void TransportDronePortEntity::initFromSavegame(const BuildableEntityData& common) {
    const auto* record = dynamic_cast<const TransportDronePortEntityData*>(&common);
    if (record == nullptr) {
        return;
    }
    TransportDronePortSaved::Fields::copy(*this, *record);
    // When the id is not found, the port waits out the timer copied just above before it probes
    // for the column again.
    takeOffArea = savedTakeOffColumn(record->reservedAreaId_takeOffPath, "TransportDronePortEntity::initFromSavegame: invalid RA");
    for (size_t i = 0; i < record->vec_transportDrones.size(); ++i) {
        const TransportDroneEntityData& saved = record->vec_transportDrones[i];
        if (saved.drone.droneIdx != static_cast<int32_t>(i)) {
            logError("TransportDroneEntity drone idx mismatch on load");
        }
        // A saved id that is no drone's, or one registered already, would alias another
        // carrier in the manager: that drone is left out.
        if (entityIdTag(saved.transportEntity.id) != EntityIdTag::TRANSPORT_DRONE ||
            (logisticsSystemManager != nullptr &&
             logisticsSystemManager->getTransportEntityById(saved.transportEntity.id) != nullptr)) {
            logError("TransportDronePortEntity::initFromSavegame: invalid drone id {}",
                     saved.transportEntity.id);
            continue;
        }
        auto drone = std::make_unique<TransportDroneEntity>(saved.transportEntity.id, this);
        drone->initFromSavegameData(saved);
        // The index follows the place in the list, not the saved number: if the second of three
        // records is left out, the third drone gets index 1. This comes after
        // initFromSavegameData, which writes the saved index.
        drone->droneIdx = static_cast<int32_t>(vec_transportDrones.size());
        if (logisticsSystemManager != nullptr) {
            // Registered inside the loop, so that a later record with the same id finds this drone
            // in the manager and is left out.
            logisticsSystemManager->registerTransportEntity(drone.get());
        }
        vec_transportDrones.push_back(std::move(drone));
    }
    for (const auto& drone : vec_transportDrones) {
        registerRenderSlot(*drone);
    }
}
