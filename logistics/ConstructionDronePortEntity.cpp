/*
 * Drives a port's single drone through a loop that tickUpdate advances: wait for the take-off
 * column, then serve the linked site, or go home, recharge and look for the next one.
 * constructionTarget switches between the two halves; the site's map of ports mirrors it, so
 * outside loading, links go through the two link methods. Work raises the energy debt, recharging
 * lowers it, and the debt gates the next search. Completion is split: a tick sets
 * triggerFinishOnNextEventLevelActions, and finishPendingConstruction has to act on it before the
 * next tick.
 */
#include "logistics/ConstructionDronePortEntity.h"

#include <algorithm>
#include <cmath>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "logistics/DroneFlight.h"
#include "logistics/TakeOffColumn.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The template's port values under the names they play here.
struct PortValues {
    fpm constructionProgressPerTick_fpm;
    int32_t droneManagedGoType;
    float dockingHeightOffset;
    float droneTravelHeight;
    float droneTravelSpeed_mPerSec;
    float droneRotationSpeedDegreePerSec;
    // A starting debt: if it is above 0, a new port must recharge before its first flight.
    fpm initialEnergySpent_kj_fpm;
    fpm energyPerProgress_kj_fpm;
    fpm rechargeRatePerSecond_kj_fpm;
};

PortValues portValuesOf(const BuildableObjectTemplate& tmpl) {
    const auto& data = tmpl.typeSpecificData.constructionDronePortData;
    // The braces fill PortValues by position, so this order must follow the order of its fields;
    // swapping two fields of the same type would still compile and mix up the values.
    return {static_cast<fpm>(data.portParam1), data.portValue1,
            data.portValue2,                   data.portValue3,
            data.portValue4,                   data.portValue5,
            static_cast<fpm>(data.portParam2), static_cast<fpm>(data.portParam3),
            static_cast<fpm>(data.portParam4)};
}

// Progress of one item of material.
constexpr fpm PROGRESS_PER_ITEM = 10000;

QuaternionData quaternionRecord(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}

}  // namespace

// --- links with sites ---

void ConstructionDronePortEntity::assignConstructionSite(ModularEntityBase* site) {
    // The old link goes first, so that the former site does not keep this port in its map; that
    // also drops a finish still pending for the old site.
    if (constructionTarget != nullptr && constructionTarget != site) {
        breakLinkWithConstructionSite(constructionTarget);
    }
    constructionTarget = site;
    // emplace does not replace an existing entry, so assigning a site that already lists this port
    // logs the error, while the target stays set. A null site only clears the target.
    if (site != nullptr && !site->map_assignedConstructionDronePorts.emplace(id, this).second) {
        logError("ConstructionDronePortEntity::tickUpdate: link error 01");
    }
}

void ConstructionDronePortEntity::breakLinkWithConstructionSite(ModularEntityBase* site) {
    // Only the current target can be unlinked. Null or another site is logged and changes neither
    // side.
    if (site == nullptr || site != constructionTarget) {
        logError("ConstructionDronePortEntity::breakLinkWithConstructionSite: invalid call");
        return;
    }
    site->map_assignedConstructionDronePorts.erase(id);
    constructionTarget = nullptr;
    // The pending finish belonged to the site just left. If it stayed set, the event-level pass
    // could finish the next site assigned instead.
    triggerFinishOnNextEventLevelActions = false;
}

void ConstructionDronePortEntity::finishPendingConstruction() {
    if (!triggerFinishOnNextEventLevelActions) {
        return;
    }
    // The finish unlinks every serving port, this one included.
    if (constructionTarget != nullptr) {
        constructionTarget->finishConstruction();
    }
    // Needed for a port that has no target, where no finish runs and nothing else in this method
    // would clear the flag.
    triggerFinishOnNextEventLevelActions = false;
}

// --- the building's slots ---

void ConstructionDronePortEntity::onStateChange(bool enabled) {
    // With the target gone, the next drone step sends the drone home. Enabling needs no action
    // here, because searchForSite finds a site by itself.
    if (!enabled && constructionTarget != nullptr) {
        breakLinkWithConstructionSite(constructionTarget);
    }
}

// The height offset counts from the bottom of the box, not its top. With aabb.x = 10 and aabb.wx =
// 5 the drone rests at x = 12.5.
Float3 ConstructionDronePortEntity::dockPosition() const {
    const PortValues values = portValuesOf(*buildableObjectTemplate);
    return {static_cast<float>(aabb.x) + static_cast<float>(aabb.wx) / 2.0f,
            static_cast<float>(aabb.y) + values.dockingHeightOffset,
            static_cast<float>(aabb.z) + static_cast<float>(aabb.wz) / 2.0f};
}

// Fills the members that are not saved, so both a new port and a loaded one must call it.
// orientationY counts quarter turns: 3 gives a yaw of 270 degrees, and 5 wraps to 1 and gives 90.
void ConstructionDronePortEntity::applyTemplateValues() {
    const PortValues values = portValuesOf(*buildableObjectTemplate);
    dockYaw = static_cast<float>(orientationY % 4) * 90.0f;
    travelHeight = values.droneTravelHeight;
    travelSpeed_mPerSec = values.droneTravelSpeed_mPerSec;
    rotationSpeedDegreePerSec = values.droneRotationSpeedDegreePerSec;
}

// Without a building manager the slot stays unassigned, which is why tickUpdate and demolish ask
// isAssigned first.
void ConstructionDronePortEntity::registerRenderSlot() {
    if (buildingManager != nullptr) {
        managedObject = buildingManager->managedRenderingSystem.registerRenderedGO(
            id, portValuesOf(*buildableObjectTemplate).droneManagedGoType, 0);
    }
}

void ConstructionDronePortEntity::initializeNew(uint64_t) {
    if (templateManager == nullptr || templateManager->map_constructionMaterialItems.empty()) {
        logError("ConstructionDronePortEntity::initializeNew: no construction material found!");
        return;
    }
    energySpentOnConstruction_kj_fpm = portValuesOf(*buildableObjectTemplate).initialEnergySpent_kj_fpm;
    // The column reaches from the port's top to the top of the world: a port at y = 100 that is 6
    // high needs 150. A result of 0 or less means that the drone may fly without a column.
    reservedAreaHeight = TAKE_OFF_WORLD_TOP - aabb.y - aabb.wy;
    applyTemplateValues();
    // Must follow applyTemplateValues, which sets the dockYaw used for the orientation. Only a new
    // port places its drone at the dock; a loaded one takes the position from its record.
    constructionShipData.position = dockPosition();
    constructionShipData.orientation = eulerDegreesToQuaternion(0.0f, dockYaw, 0.0f);
    registerRenderSlot();
    if (buildableObjectTemplate->energyDemand_kjPerTick_fpm > 0) {
        if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
            consumer->setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
        }
    }
}

bool ConstructionDronePortEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                                     bool reportToPlayer) {
    if (constructionShipData.isDockedAtHome) {
        return true;
    }
    if (reportToPlayer && character != nullptr) {
        character->sendPlayerMessage(DEMOLITION_DRONE_AWAY);
    }
    return false;
}

// The column, the site link and the render slot are given up before the common steps run. The
// site's map refers to this port, so its entry must not outlive the port.
void ConstructionDronePortEntity::demolish(Character* character, QuorInventory* inventory,
                                           DemolitionFollowUp& followUp) {
    if (takeOffArea != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(takeOffArea);
    }
    takeOffArea = nullptr;
    if (constructionTarget != nullptr) {
        breakLinkWithConstructionSite(constructionTarget);
    }
    if (buildingManager != nullptr && managedObject.isAssigned()) {
        buildingManager->managedRenderingSystem.deRegisterRenderedGO(managedObject);
    }
    WithPowerConsumerManager::demolish(character, inventory, followUp);
}

// Pointers enter the hash by entity or area id, with 0 for null, since addresses differ between
// the machines of a lockstep game. The order of the folds is part of the result. The drone's
// position, rotation and the render bits are not included here.
uint64_t ConstructionDronePortEntity::calculateHash_entitySpecific() {
    uint64_t port = hashFold(0, signExtended(reservedAreaHeight));
    port = hashFold(port, takeOffArea != nullptr ? takeOffArea->id : 0);
    port = hashFold(port, signExtended(reserveTakeOffPathTimer));
    port = hashFold(port, constructionTarget != nullptr ? constructionTarget->id : 0);
    port = hashFold(port, ticksWithoutProgress);
    port = hashFold(port, triggerFinishOnNextEventLevelActions ? 1 : 0);
    port = hashFold(port, idleTimerTicks);
    port = hashFold(port, static_cast<uint64_t>(energySpentOnConstruction_kj_fpm));
    const uint64_t drone =
        hashFold(hashFold(0, constructionShipData.isDockedAtHome ? 1 : 0), constructionShipData.uiState);
    return port + drone;
}

// --- the tick ---

void ConstructionDronePortEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    // The event-level pass should have cleared the flag since the last tick. The error is only
    // logged; the tick goes on.
    if (triggerFinishOnNextEventLevelActions) {
        logError("ConstructionDronePortEntity::tickUpdate: triggerFinishOnNextEventLevelActions is true during tick "
                 "update!");
    }
    if (constructionTarget != nullptr) {
        managedGO_additionalData01 |= managedGOFlag_1;
    } else {
        managedGO_additionalData01 &= static_cast<uint16_t>(~managedGOFlag_1);
    }
    // A port whose initializeNew found no construction material has no slot to write.
    if (managedObject.isAssigned()) {
        // Runs before the drone step, so it hands over the position and the work bits left by the
        // previous step, together with a fresh linked bit.
        managedObject.updateRenderData(constructionShipData.position, constructionShipData.orientation,
                                       managedGO_additionalData01);
    }
    // Without clearance the tick ends in the wait below: the drone neither flies, recharges nor
    // searches until the column is held.
    if (reservedAreaHeight < 1 || takeOffArea != nullptr) {
        droneStep(tick);
        return;
    }
    waitForTakeOffColumn(*this, reservedAreaHeight, takeOffArea, reserveTakeOffPathTimer);
}

void ConstructionDronePortEntity::droneStep(uint64_t tick) {
    // These three bits are set anew by each step. The linked bit is left alone because tickUpdate
    // maintains it.
    managedGO_additionalData01 &= static_cast<uint16_t>(~(managedGOFlag_2 | managedGOFlag_4 | managedGOFlag_8));
    ConstructionShipData& drone = constructionShipData;
    bool permission = true;
    if (ModularEntityBase* site = constructionTarget) {
        // The hover point is the middle of the site's box, but at the port's own travel height,
        // whatever the height of the site.
        const Float3 sitePoint{static_cast<float>(site->aabb.x) + static_cast<float>(site->aabb.wx) / 2.0f,
                               travelHeight,
                               static_cast<float>(site->aabb.z) + static_cast<float>(site->aabb.wz) / 2.0f};
        if (!moveDroneTowardsTarget(drone.position, drone.orientation, travelHeight, travelSpeed_mPerSec,
                                    rotationSpeedDegreePerSec, sitePoint, false, 0.0f, static_cast<int64_t>(tick),
                                    permission, nullptr)) {
            drone.uiState = FLYING_TO_SITE;
            return;
        }
        workOnSite(*site);
        return;
    }
    if (drone.isDockedAtHome) {
        rechargeWhileDocked();
        managedGO_additionalData01 |= managedGOFlag_8;
    } else {
        // On the tick of arrival the state still reads FLYING_HOME; rechargeWhileDocked sets a
        // docked state on the next step.
        if (moveDroneTowardsTarget(drone.position, drone.orientation, travelHeight, travelSpeed_mPerSec,
                                   rotationSpeedDegreePerSec, dockPosition(), true, dockYaw,
                                   static_cast<int64_t>(tick), permission, nullptr)) {
            drone.isDockedAtHome = true;
        }
        drone.uiState = FLYING_HOME;
    }
    // Counts down both in flight and at the dock. A search that fails at step T sets 300, steps
    // T+1 to T+300 use it up, and the next search runs at step T+301.
    if (idleTimerTicks > 0) {
        --idleTimerTicks;
        return;
    }
    searchForSite();
}

void ConstructionDronePortEntity::workOnSite(ModularEntityBase& site) {
    const PortValues values = portValuesOf(*buildableObjectTemplate);
    managedGO_additionalData01 |= managedGOFlag_2;
    constructionShipData.uiState = WORKING;
    // One budget is shared by all materials. With a budget of 4000, a first material with room for
    // 1000 and a second with room for 10000, the first gets 1000, the second 3000, and the loop
    // stops.
    fpm budget = values.constructionProgressPerTick_fpm;
    fpm progressMade = 0;
    for (auto& [itemId, material] : site.map_activeConstruction_materialData) {
        // Progress may not pass what the processed items cover: 3 items allow 30000, so a material
        // at 29000 has room for 1000. The cast comes before the product, so that it is computed as
        // fpm.
        const fpm room = static_cast<fpm>(material.itemsProcessed) * PROGRESS_PER_ITEM - material.constructionProgress_fpm;
        if (room > 0) {
            const fpm added = std::min(room, budget);
            material.constructionProgress_fpm += added;
            budget -= added;
            progressMade += added;
        }
        if (budget < 1) {
            break;
        }
    }
    int32_t code = 0;
    // Asked after this tick's progress is booked, so the tick that fills the last material also
    // sets the flag. The call fills code, which picks the waiting state below.
    if (site.isConstructionMaterialComplete(&code)) {
        triggerFinishOnNextEventLevelActions = true;
    } else if (progressMade > 0) {
        managedGO_additionalData01 |= managedGOFlag_4;
        // Progress restarts the patience count, so only an unbroken run of idle ticks uses it up:
        // the 7201st one triggers the check. The count then restarts even if the drone stays.
        ticksWithoutProgress = 0;
    } else if (++ticksWithoutProgress > PATIENCE_TICKS) {
        ticksWithoutProgress = 0;
        // Given up only for a site that no port serves at all.
        if (buildingManager != nullptr && buildingManager->getNearestActiveConstructionSite(*this, true) != nullptr) {
            // This clears constructionTarget, but the rest of the method still runs and charges
            // the tick. The next step takes the homeward branch, where a new search may follow.
            breakLinkWithConstructionSite(&site);
        }
    }
    if (progressMade <= 0) {
        constructionShipData.uiState = code == 3 ? WAITING_FOR_RUBBLE : WAITING_FOR_MATERIAL;
    }
    // At least 1 is charged per tick, so hovering without progress costs energy too, and a drone
    // that has worked comes home with a debt to pay.
    energySpentOnConstruction_kj_fpm +=
        std::max<fpm>(1, fpm_mulRounded(progressMade, values.energyPerProgress_kj_fpm));
}

void ConstructionDronePortEntity::rechargeWhileDocked() {
    if (isEnabled == 0) {
        constructionShipData.uiState = DOCKED_DISABLED;
        return;
    }
    if (energySpentOnConstruction_kj_fpm < 1) {
        constructionShipData.uiState = DOCKED_IDLE;
        return;
    }
    // Turns the rate per second into one per tick at 60 ticks a second. The integer division drops
    // the remainder: 100 gives 1, and a rate below 60 gives 0.
    const fpm ratePerTick = portValuesOf(*buildableObjectTemplate).rechargeRatePerSecond_kj_fpm / 60;
    PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get();
    // Without a power consumer this value stands, and the debt is paid at the full rate.
    fpm satisfaction = QZ_FPM_BASE;
    if (consumer != nullptr) {
        consumer->consumeEnergy(ratePerTick);
        satisfaction = consumer->getPowerSatisfactionFPM();
    }
    if (satisfaction >= 1) {
        // At least 1 is paid whenever there is some power, so rounding down cannot stall the
        // recharge. The debt stops at 0: 3 owed and 5 paid leaves 0. With no satisfaction at all
        // the debt stays as it is.
        const fpm paid = std::max<fpm>(1, fpm_mul(satisfaction, ratePerTick));
        energySpentOnConstruction_kj_fpm = std::max<fpm>(0, energySpentOnConstruction_kj_fpm - paid);
    }
    constructionShipData.uiState = DOCKED_RECHARGING;
}

void ConstructionDronePortEntity::searchForSite() {
    if (isEnabled == 0 || !hasTakeOffClearance()) {
        return;
    }
    // A returning drone may turn to a new site while its debt is small.
    const fpm allowedDebt =
        constructionShipData.isDockedAtHome ? 0 : portValuesOf(*buildableObjectTemplate).energyPerProgress_kj_fpm;
    // If energyPerProgress_kj_fpm is 50, a returning drone may turn around at a debt of 50 but not
    // 51, while a docked one must reach 0. The idle timer is not set here, so the debt is tested
    // again on the next step.
    if (energySpentOnConstruction_kj_fpm > allowedDebt) {
        return;
    }
    ModularEntityBase* site =
        buildingManager != nullptr ? buildingManager->getNearestActiveConstructionSite(*this, false) : nullptr;
    if (site == nullptr) {
        idleTimerTicks = SEARCH_INTERVAL_TICKS;
        return;
    }
    assignConstructionSite(site);
    // Cleared as soon as a site is taken, so demolition is refused even before the drone first
    // moves on the next step.
    constructionShipData.isDockedAtHome = false;
    triggerFinishOnNextEventLevelActions = false;
}

// --- what the host reads ---

void ConstructionDronePortEntity::populatePollingData(ConstructionDronePortPollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->uiState = constructionShipData.uiState;
    uint8_t flags = hasTakeOffClearance() ? POLL_TAKE_OFF_READY : 0;
    // Compared with a tolerance because the progress is a float and may miss 1 by rounding.
    // Without a target the bit stays clear.
    if (constructionTarget != nullptr && std::abs(constructionTarget->getConstructionProgress(2) - 1.0f) <= 1e-5f) {
        flags |= POLL_RUBBLE_REMOVED;
    }
    if (constructionShipData.isDockedAtHome) {
        flags |= POLL_DOCKED;
    }
    record->flags = flags;
    record->targetId = constructionTarget != nullptr ? constructionTarget->id : 0;
    record->energySpentOnConstruction_kj_fpm = energySpentOnConstruction_kj_fpm;
    record->dronePosition[0] = constructionShipData.position.x;
    record->dronePosition[1] = constructionShipData.position.y;
    record->dronePosition[2] = constructionShipData.position.z;
    record->materialProgress = constructionTarget != nullptr ? constructionTarget->getConstructionProgress(3) : 0.0f;
}

// --- savegame ---

void ConstructionDronePortEntity::fillSavegameRecord(ConstructionDronePortEntityData& record) {
    populateBuildableEntityData(record);
    // Copies the members that both sides hold in the same form. The column, the target and the
    // drone differ in form and are written one by one below.
    ConstructionDronePortSaved::Fields::copy(record, *this);
    record.reservedAreaId_takeOffPath = takeOffArea != nullptr ? takeOffArea->id : 0;
    record.currentConstructionTargetId = constructionTarget != nullptr ? constructionTarget->id : 0;
    record.constructionShipData = {constructionShipData.position, quaternionRecord(constructionShipData.orientation),
                                   constructionShipData.isDockedAtHome, constructionShipData.uiState};
}

void ConstructionDronePortEntity::initFromSavegame(const BuildableEntityData& common) {
    const auto* record = dynamic_cast<const ConstructionDronePortEntityData*>(&common);
    // A record of another kind leaves the port untouched.
    if (record == nullptr) {
        return;
    }
    ConstructionDronePortSaved::Fields::copy(*this, *record);
    // Turns the saved id back into a pointer to the column; the text is for its error message.
    takeOffArea = savedTakeOffColumn(record->reservedAreaId_takeOffPath, "ConstructionDronePortEntity::initFromSavegame: invalid RA");
    const ConstructionShipRecord& drone = record->constructionShipData;
    constructionShipData.position = drone.position;
    constructionShipData.orientation = {drone.orientation.x, drone.orientation.y, drone.orientation.z,
                                        drone.orientation.w};
    constructionShipData.isDockedAtHome = drone.isDockedAtHome;
    constructionShipData.uiState = drone.uiState;
    // The record holds neither the template values nor the render slot, so both are set up again.
    // The drone's saved position stays, as it may have been in flight.
    applyTemplateValues();
    registerRenderSlot();
}

void ConstructionDronePortEntity::finalizeSavegameLoad(uint64_t currentConstructionTargetId) {
    if (currentConstructionTargetId == 0) {
        return;
    }
    BuildableEntity* entity =
        buildingManager != nullptr ? buildingManager->getEntityById(currentConstructionTargetId) : nullptr;
    // A target of another kind would be cast: it counts as missing.
    auto* site = entity != nullptr && entity->buildableObjectTemplate->isModularBuilding
                     ? dynamic_cast<ModularEntityBase*>(entity)
                     : nullptr;
    // The port carries on without a target, and a drone saved away from its dock flies home on the
    // following ticks.
    if (site == nullptr) {
        logError("ConstructionDronePortEntity::finalizeSavegameLoad: missing construction target");
        return;
    }
    // Set directly instead of through assignConstructionSite, because the site rebuilds its own
    // map; entering the port from both sides would log a link error.
    constructionTarget = site;
}

// --- the kind's row ---

// Once the sites exist; a port the load did not bring back is skipped.
void ConstructionDronePortEntity::afterLoad(const KindProcs& kind, LoadedRecords records) {
    forEachLoaded<ConstructionDronePortEntity, ConstructionDronePortEntityData>(
        kind, records,
        [](ConstructionDronePortEntity& port, const ConstructionDronePortEntityData& record) {
            // The id comes from the record, since the port itself keeps only the pointer and
            // initFromSavegame leaves that null.
            port.finalizeSavegameLoad(record.currentConstructionTargetId);
        },
        LoadedMissing::SKIPPED);
}
