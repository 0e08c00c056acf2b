/*
 * Connects one building to the energy grid of building parts. Registering finds the part at the
 * connector cell, counts the building in that part's chunk group and books its permanent demand
 * there; deregistering takes both back. Draws and power queries go on to the energy system behind
 * the group, through links kept until the wiring stamp moves. The desired demand outlives a
 * detachment, while the booked demand records what the group holds right now, and the two must be
 * kept apart.
 */
#include "power/EnergyGridManager.h"

#include "entities/BuildingPartEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "foundation/ChunkConstants.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/SavedValues.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "power/TransformerEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/ChunkManager.h"

namespace {

// Folded in place of the connected building part's id when there is none.
constexpr uint64_t NO_BUILDING_PART_HASH = 8606204;
// 10^8 kJ a tick: a building's demand is far below it, the sums of a grid's far inside 64 bits.
constexpr fpm MAX_SAVED_PERMANENT_DEMAND = fpm{1} << 40;

// Adds the fold to the running hash instead of replacing it, so the order in which values are
// passed in matters.
uint64_t accumulate(uint64_t hash, uint64_t value) {
    return hash + hashFold(hash, value);
}

}  // namespace

// Goes by the connected part alone and does not ask for the registration flag, unlike
// attachedChunkGroup.
EnergySystem* EnergyGridManager::attachedEnergySystem() const {
    return EnergySystemManager::energySystemOfPart(connectedBuildingPart);
}

BuildingPartChunkGroup* EnergyGridManager::attachedChunkGroup() const {
    return isRegisteredAtNativeEnergySystem != 0 && connectedBuildingPart != nullptr
               ? connectedBuildingPart->chunkGroup.get()
               : nullptr;
}

// Used as an index into the group's per-type counts without a range check, so it must be valid for
// a building that registers.
int32_t EnergyGridManager::buildingTypeIdx() const {
    return parentEntity->buildableObjectTemplate->runningIdx_all;
}

uint64_t EnergyGridManager::attachedEnergySystemId() const {
    const EnergySystem* system = attachedEnergySystem();
    return system != nullptr ? system->id : 0;
}

bool EnergyGridManager::isPowered(bool* notFull) {
    // A restored consumer may name a part without being registered: the walk answers for it.
    const EnergySystem* system =
        isRegisteredAtNativeEnergySystem != 0 ? links().system : attachedEnergySystem();
    if (system == nullptr) {
        return false;
    }
    *notFull = system->gridState == 1;
    // State 1 gives true with notFull set, state 2 gives true with notFull cleared, and state 0
    // gives false.
    return system->gridState != 0;
}

// EnergySystem::addPermanentDemand sets this level to 0 and postPowerConsumptionUpdate raises it
// again, so a read between the two sees a level that is not settled yet.
fpm EnergyGridManager::getPowerSatisfactionFPM() {
    const EnergySystem* system = links().system;
    return system != nullptr ? system->energySatisfactionLevel : 0;
}

// The pointer leads into the system itself. It must be fetched again after a change of wiring,
// because a merge deletes the system that was absorbed.
const fpm* EnergyGridManager::satisfactionLevel() {
    EnergySystem* system = links().system;
    return system != nullptr ? &system->energySatisfactionLevel : nullptr;
}

const GridLinks& EnergyGridManager::links() {
    // Without a manager nothing counts the changes: the links are taken every time.
    const uint64_t stamp = energySystemManager != nullptr ? energySystemManager->wiringStamp() : 0;
    // Links taken at stamp 5 serve every call until the stamp reads another value; then group and
    // system are both fetched anew, so they always belong together.
    if (links_.stamp != stamp || stamp == 0) {
        links_.group = attachedChunkGroup();
        links_.system = links_.group != nullptr ? links_.group->parentEnergySystem.get() : nullptr;
        links_.stamp = stamp;
    }
    return links_;
}

void EnergyGridManager::consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) {
    if (EnergySystem* system = links().system) {
        system->addRequest(kj, buildableObjectTemplate->runningIdx_all);
    }
}

void EnergyGridManager::consumeEnergy(fpm kj) {
    consumeEnergy(kj, parentEntity->buildableObjectTemplate);
}

// Expects nothing to be booked yet. It adds to the group and overwrites the booked figure, so a
// second call in a row would add the demand twice while a later withdrawal took it back once.
void EnergyGridManager::bookPermanentDemand(BuildingPartChunkGroup& group) {
    if (desiredPermanentDemand_kjPerTick_fpm > 0 && parentEntity->isEnabled == 1) {
        group.addPermanentEnergyDemand(desiredPermanentDemand_kjPerTick_fpm, buildingTypeIdx());
        nativeEnergySystem_permanentDemand_kjPerTick_fpm = desiredPermanentDemand_kjPerTick_fpm;
    }
}

// Takes back the booked figure, not the desired one, which setPermanentPowerDemandIn has already
// overwritten by the time it calls this. Clearing the figure afterwards makes a repeated call
// harmless to the group's sum.
void EnergyGridManager::withdrawPermanentDemand(BuildingPartChunkGroup& group) {
    if (nativeEnergySystem_permanentDemand_kjPerTick_fpm > 0) {
        group.removePermanentEnergyDemand(nativeEnergySystem_permanentDemand_kjPerTick_fpm, buildingTypeIdx());
    }
    nativeEnergySystem_permanentDemand_kjPerTick_fpm = 0;
}

void EnergyGridManager::setPermanentPowerDemand(fpm kjPerTick) {
    setPermanentPowerDemandIn(kjPerTick, links().group);
}

void EnergyGridManager::setPermanentPowerDemandIn(fpm kjPerTick, BuildingPartChunkGroup* attached) {
    // Booking again what stands booked would change nothing but make the system sum anew
    // (a loader books its working and idle demand in turn, most ticks the same one).
    if (attached != nullptr && kjPerTick == desiredPermanentDemand_kjPerTick_fpm) {
        // What should stand booked for this demand. A disabled building asking for 500 again has 0
        // here and 0 booked, so the call ends; an enabled one with 0 booked goes on and books the
        // 500.
        const fpm booked = kjPerTick > 0 && parentEntity->isEnabled == 1 ? kjPerTick : 0;
        if (booked == nativeEnergySystem_permanentDemand_kjPerTick_fpm) {
            return;
        }
    }
    // Stored even while detached, so that a later registration can book it. When attached, a
    // change from 300 to 500 withdraws the booked 300 first and then books 500.
    desiredPermanentDemand_kjPerTick_fpm = kjPerTick;
    if (attached != nullptr) {
        withdrawPermanentDemand(*attached);
        bookPermanentDemand(*attached);
    }
}

void EnergyGridManager::initializeNew(BuildableEntity* parent) {
    parentEntity = parent;
}

// Restores this consumer's fields only; no count or demand is added to a group here.
void EnergyGridManager::initFromSavegame(BuildableEntity* parent, const EnergyGridManagerData* record) {
    parentEntity = parent;
    if (record == nullptr) {
        return;
    }
    connectedBuildingPart = nullptr;
    // A negative id names no building part.
    const uint64_t partId = static_cast<uint64_t>(record->connectedBuildingPartIdWithGrid);
    const auto found = buildingRegistry.find(partId);
    // The type tag is checked before the cast below, since the registry holds buildings of other
    // kinds and static_cast would not notice one.
    if (partId != 0 && entityId_hasTypeTag(partId, EntityIdTag::BUILDING_PART) && found != buildingRegistry.end()) {
        connectedBuildingPart = static_cast<BuildingPartEntity*>(found->second);
    }
    isRegisteredAtNativeEnergySystem = record->isRegisteredAtNativeEnergySystem ? 1 : 0;
    uint32_t state = static_cast<uint32_t>(nativeEnergySystemState);
    // The state goes through an unsigned local because the record's field is unsigned while the
    // member is signed. Only 0 and 1 are accepted as the range, one for each of the group's two
    // count arrays.
    takeSavedValue<uint32_t>(state, record->nativeEnergySystemState, 0, 1, "nativeEnergySystemState", parent->id);
    nativeEnergySystemState = static_cast<int32_t>(state);
    // Summed over a grid's consumers each tick: far below the end of the range.
    takeSavedValue<fpm>(nativeEnergySystem_permanentDemand_kjPerTick_fpm,
                        record->nativeEnergySystem_permanentDemand_kjPerTick_fpm, 0, MAX_SAVED_PERMANENT_DEMAND,
                        "nativeEnergySystem_permanentDemand_kjPerTick_fpm", parent->id);
    takeSavedValue<fpm>(desiredPermanentDemand_kjPerTick_fpm, record->desiredPermanentDemand_kjPerTick_fpm, 0,
                        MAX_SAVED_PERMANENT_DEMAND, "desiredPermanentDemand_kjPerTick_fpm", parent->id);
    hasGridConnection = record->hasGridConnection ? 1 : 0;
}

// Clears the fields directly, without withdrawing, because there is no group to withdraw from. The
// desired demand stays and is booked if the building registers later.
void EnergyGridManager::detachAfterLoad() {
    isRegisteredAtNativeEnergySystem = 0;
    nativeEnergySystem_permanentDemand_kjPerTick_fpm = 0;
    connectedBuildingPart = nullptr;
    hasGridConnection = 0;
}

void EnergyGridManager::registerAtNativeEnergySystem(BuildableObjectTemplate* buildableObjectTemplate) {
    // Starting from a detached state keeps a repeated registration from counting the building and
    // its demand twice.
    deRegisterFromNativeEnergySystem();
    BuildableEntity& owner = *parentEntity;
    if (buildableObjectTemplate->needsFoundation && owner.isMissingFoundation != 0) {
        return;
    }
    // The cell just outside the placed box on the connector side, in world-axis sizes.
    const AABB& box = owner.aabb;
    // With box.wx of 3 the cells run from x = 0 to 2, so side 0 looks at x = 3 and side 1 at x =
    // -1. A side outside 0 to 5 keeps 0, 0, 0, which lies within the box.
    Int3 local{0, 0, 0};
    switch (buildableObjectTemplate->energyGridConnectorSide) {
        case 0: local = {box.wx, 0, 0}; break;
        case 1: local = {-1, 0, 0}; break;
        case 2: local = {0, box.wy, 0}; break;
        case 3: local = {0, -1, 0}; break;
        case 4: local = {0, 0, box.wz}; break;
        case 5: local = {0, 0, -1}; break;
        default: break;
    }
    const Int3 cell = owner.transformLocalToWorldPos(local);
    // The height must be checked before the block index is formed, because the index has no room
    // for a y outside the chunk.
    if (cell.y < 0 || cell.y >= CHUNKSIZE_Y) {
        return;
    }
    const auto chunkItr = chunkManager->map_chunks.find(chunkIdOfBlock(cell.x, cell.z));
    if (chunkItr == chunkManager->map_chunks.end() || chunkItr->second == nullptr) {
        return;
    }
    // Cells are numbered along x, then z, then y. The mask turns world coordinates into ones
    // within the chunk for negative values as well: x = -1 becomes CHUNKSIZE_XZ - 1.
    const uint32_t blockIdx = static_cast<uint32_t>((cell.x & (CHUNKSIZE_XZ - 1)) +
                                                    (cell.z & (CHUNKSIZE_XZ - 1)) * CHUNKSIZE_XZ +
                                                    cell.y * CHUNKSIZE_XZ * CHUNKSIZE_XZ);
    const auto partItr = chunkItr->second->map_buildingParts.find(blockIdx);
    if (partItr == chunkItr->second->map_buildingParts.end()) {
        return;
    }
    BuildingPartEntity* part = partItr->second;
    // The part must be in use, carry a building part's id, be known to the registry and belong to
    // a chunk group, which is dereferenced below.
    if (part->byteIdx == 0 || part->id == 0 || !entityId_hasTypeTag(part->id, EntityIdTag::BUILDING_PART) ||
        buildingRegistry.find(part->id) == buildingRegistry.end() || part->chunkGroup == nullptr) {
        return;
    }
    hasGridConnection = 1;
    connectedBuildingPart = part;
    quor_assert(isRegisteredAtNativeEnergySystem == false);
    BuildingPartChunkGroup& group = *part->chunkGroup;
    // Remembers which of the two arrays counts this building, so that deregistering lowers the
    // same one even if isEnabled has changed by then.
    nativeEnergySystemState = owner.isEnabled == 1 ? 1 : 0;
    auto& counts = nativeEnergySystemState == 1 ? group.enabledBuildingsArray : group.disabledBuildingsArray;
    ++counts[static_cast<size_t>(buildingTypeIdx())];
    // From here on attachedChunkGroup and links answer with the group; without this flag they
    // report the consumer as detached.
    isRegisteredAtNativeEnergySystem = 1;
    bookPermanentDemand(group);
    if (TransformerEntity* transformer = TransformerEntity::of(&owner)) {
        transformer->registerAtTransformerGroup();
    }
}

void EnergyGridManager::deRegisterFromNativeEnergySystem() {
    // The transformer leaves its group first, while the connected part and the registration flag
    // are still in place.
    if (TransformerEntity* transformer = TransformerEntity::of(parentEntity)) {
        transformer->deRegisterFromTransformerGroup(true, transformer->_lvgIdTransformerGroupRegister);
    }
    // The group has to be reached before the fields below are cleared. Otherwise it would keep
    // this building's count and demand for good.
    if (BuildingPartChunkGroup* group = attachedChunkGroup()) {
        withdrawPermanentDemand(*group);
        const size_t type = static_cast<size_t>(buildingTypeIdx());
        // Counts restored from a savegame may disagree: refused, not trapped.
        if (nativeEnergySystemState == 1) {
            if (group->enabledBuildingsArray[type] > 0) {
                --group->enabledBuildingsArray[type];
            } else {
                logFailedAssertion("enabledBuildingsArray[entity->buildableObjectTemplate->runningIdx_all] > 0");
            }
        } else if (group->disabledBuildingsArray[type] > 0) {
            --group->disabledBuildingsArray[type];
        } else {
            logFailedAssertion("disabledBuildingsArray[entity->buildableObjectTemplate->runningIdx_all] > 0");
        }
    }
    isRegisteredAtNativeEnergySystem = 0;
    connectedBuildingPart = nullptr;
    hasGridConnection = 0;
}

// The caller must have set the parent's isEnabled already: the argument only chooses between
// booking and withdrawing, while the booking itself and the new state read isEnabled. Call it once
// for each real change, since each call moves one count.
void EnergyGridManager::setParentEnabledState(bool enabled) {
    BuildingPartChunkGroup* group = attachedChunkGroup();
    if (group == nullptr) {
        return;
    }
    if (enabled) {
        bookPermanentDemand(*group);
    } else {
        withdrawPermanentDemand(*group);
    }
    nativeEnergySystemState = parentEntity->isEnabled == 1 ? 1 : 0;
    const size_t type = static_cast<size_t>(buildingTypeIdx());
    auto& from = nativeEnergySystemState == 1 ? group->disabledBuildingsArray : group->enabledBuildingsArray;
    auto& to = nativeEnergySystemState == 1 ? group->enabledBuildingsArray : group->disabledBuildingsArray;
    // Enabling a building in a group with 2 disabled and 5 enabled of its type leaves 1 and 6. A
    // source count already at 0 is logged and kept, and the target count still rises.
    if (from[type] > 0) {
        --from[type];
    } else {
        logFailedAssertion(nativeEnergySystemState == 1 ? "disabledBuildingsArray[buildingTypeIdx] > 0"
                                                        : "enabledBuildingsArray[buildingTypeIdx] > 0");
    }
    ++to[type];
}

uint64_t EnergyGridManager::calculateHash() const {
    uint64_t hash = hashFold(0, parentEntity != nullptr ? parentEntity->id : 0);
    hash = accumulate(hash, connectedBuildingPart != nullptr ? connectedBuildingPart->id : NO_BUILDING_PART_HASH);
    hash = accumulate(hash, hasGridConnection);
    hash = accumulate(hash, isRegisteredAtNativeEnergySystem);
    hash = accumulate(hash, static_cast<uint32_t>(nativeEnergySystemState));
    hash = accumulate(hash, static_cast<uint64_t>(nativeEnergySystem_permanentDemand_kjPerTick_fpm));
    return accumulate(hash, static_cast<uint64_t>(desiredPermanentDemand_kjPerTick_fpm));
}

// A missing part is written as id 0, which initFromSavegame reads as none. Both demands are saved
// because they differ for a disabled building, whose booked demand is 0 while the desired one
// stands.
EnergyGridManagerData EnergyGridManager::toSavegame() const {
    EnergyGridManagerData record;
    record.connectedBuildingPartIdWithGrid =
        connectedBuildingPart != nullptr ? static_cast<int64_t>(connectedBuildingPart->id) : 0;
    record.isRegisteredAtNativeEnergySystem = isRegisteredAtNativeEnergySystem != 0;
    record.nativeEnergySystemState = static_cast<uint32_t>(nativeEnergySystemState);
    record.nativeEnergySystem_permanentDemand_kjPerTick_fpm = nativeEnergySystem_permanentDemand_kjPerTick_fpm;
    record.desiredPermanentDemand_kjPerTick_fpm = desiredPermanentDemand_kjPerTick_fpm;
    record.hasGridConnection = hasGridConnection != 0;
    return record;
}
