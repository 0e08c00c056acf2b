/*
 * Settles supply and demand for a connected set of chunk groups. Each tick resetForTick clears the
 * sums, producers add offers, permanent demand and single draws add requests, and
 * postPowerConsumptionUpdate spends the offers and sets the satisfaction level and grid state that
 * consumers read. The rest keeps the set of groups in step with the wiring: absorb joins two
 * systems, and rebuildFromChunkGroups splits one along its links. Each change of the set must be
 * reported through energySystemGroupsChanged, because the sum of permanent demand is kept between
 * ticks.
 */
#include "power/EnergySystem.h"

#include <fmt/format.h>
#include <iterator>

#include <algorithm>

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystemManager.h"
#include "world/ChunkManager.h"

// Moves the manager's group revision on. addPermanentDemand compares it with the revision of its
// last sum and would go on using an outdated sum without this call.
void energySystemGroupsChanged() {
    if (energySystemManager != nullptr) {
        energySystemManager->groupsChanged();
    }
}

// Takes the first group into the map but does not set the group's own parent pointer;
// rebuildFromChunkGroups does that after construction.
EnergySystem::EnergySystem(BuildingPartChunkGroup* firstGroup) : id(chunkManager->idGen_energySystems->next()) {
    energySystemManager->registerEnergySystem(this);
    map_buildingPartChunkGroups[firstGroup->id] = firstGroup;
    energySystemGroupsChanged();
}

// Draws no id and registers nothing; initFromSavegame fills in the saved id.
EnergySystem::EnergySystem(ForLoad) {}

EnergySystem::~EnergySystem() {
    // The groups must have been handed over before this point, as absorb does, or their parent
    // pointers would lead to a deleted system.
    quor_assert(map_buildingPartChunkGroups.empty() == true);
    // A consumer's cache may name this system.
    BuildingPartChunkGroup::watchedValueChanged();
    if (energySystemManager != nullptr) {
        const auto found = energySystemManager->map_energySystems.find(id);
        // The entry is removed only if it names this very object, so a different system held under
        // the same id keeps its place.
        if (found != energySystemManager->map_energySystems.end() && found->second == this) {
            energySystemManager->map_energySystems.erase(found);
        }
    }
}

namespace {

// Shared by all systems, because during a rebuild absorb may run on a newly made system as well as
// on the one being rebuilt.
bool energySystemRebuildRunning = false;

}  // namespace

// Takes over all groups of the other system and deletes it, so the caller's pointer to it is dead
// afterwards.
void EnergySystem::absorb(EnergySystem* otherEnergySystem) {
    quor_assert(otherEnergySystem->id != id);
    for (const auto& [groupId, group] : otherEnergySystem->map_buildingPartChunkGroups) {
        group->parentEnergySystem = this;
        map_buildingPartChunkGroups[groupId] = group;
    }
    otherEnergySystem->map_buildingPartChunkGroups.clear();
    energySystemGroupsChanged();
    // Copied before the delete, because the transformers still have to be looked up by the former
    // id.
    const uint64_t formerId = otherEnergySystem->id;
    delete otherEnergySystem;
    // Systems made by a rebuild have no transformers yet; the rebuild moves them at its end.
    if (energySystemManager != nullptr && !energySystemRebuildRunning) {
        energySystemManager->moveTransformersOfEnergySystem(formerId);
    }
}

// Joins the whole system behind the group, not the group alone. The group must already belong to
// some system; one that is already in this system changes nothing.
void EnergySystem::mergeWithChunkGroup(BuildingPartChunkGroup* bpg) {
    if (map_buildingPartChunkGroups.find(bpg->id) != map_buildingPartChunkGroups.end()) {
        return;
    }
    absorb(bpg->parentEnergySystem);
    quor_assert(bpg->parentEnergySystem == this);
}

// Sorts the groups into connected sets again, by following links outward from a start group until
// none is left to add. If groups 1 and 2 are linked and 3 stands alone, this system keeps 1 and 2
// and a new one is made for 3.
void EnergySystem::rebuildFromChunkGroups() {
    energySystemRebuildRunning = true;
    std::map<uint64_t, BuildingPartChunkGroup*> map_groupsToRemerge;
    for (const auto& [groupId, group] : map_buildingPartChunkGroups) {
        // A null parent marks a group as not yet placed, which the loops below rely on.
        group->parentEnergySystem = nullptr;
        map_groupsToRemerge[groupId] = group;
    }
    map_buildingPartChunkGroups.clear();
    std::map<uint64_t, BuildingPartChunkGroup*> map_groupsToMergeIntoEnergyGrid;
    bool firstStart = true;
    while (!map_groupsToRemerge.empty()) {
        // The start is the lowest id still waiting, so the outcome does not depend on memory
        // addresses. This system, with its id, stays with the set around the lowest id of all.
        BuildingPartChunkGroup* bpgStart = map_groupsToRemerge.begin()->second;
        quor_assert(bpgStart->parentEnergySystem == nullptr);
        map_groupsToRemerge.erase(map_groupsToRemerge.begin());
        EnergySystem* system = this;
        if (firstStart) {
            map_buildingPartChunkGroups[bpgStart->id] = bpgStart;
            firstStart = false;
        } else {
            system = new EnergySystem(bpgStart);
        }
        bpgStart->parentEnergySystem = system;
        quor_assert(map_groupsToMergeIntoEnergyGrid.empty() == true);
        for (const auto& [linkedId, linked] : bpgStart->map_connectedChunkGroups) {
            quor_assert(map_groupsToMergeIntoEnergyGrid.find(linkedId) == map_groupsToMergeIntoEnergyGrid.end());
            map_groupsToMergeIntoEnergyGrid[linkedId] = linked;
        }
        while (!map_groupsToMergeIntoEnergyGrid.empty()) {
            BuildingPartChunkGroup* bpgItr = map_groupsToMergeIntoEnergyGrid.begin()->second;
            map_groupsToMergeIntoEnergyGrid.erase(map_groupsToMergeIntoEnergyGrid.begin());
            // A group may be queued although it was placed in the meantime; it is passed over so
            // that it is not handled twice.
            if (bpgItr->parentEnergySystem != nullptr) {
                quor_assert(map_groupsToRemerge.find(bpgItr->id) == map_groupsToRemerge.end());
                continue;
            }
            // Without this the group would later be taken as a start and get a system of its own.
            map_groupsToRemerge.erase(bpgItr->id);
            bpgItr->parentEnergySystem = system;
            system->map_buildingPartChunkGroups[bpgItr->id] = bpgItr;
            for (const auto& [linkedId, linked] : bpgItr->map_connectedChunkGroups) {
                EnergySystem* other = linked->parentEnergySystem;
                if (other == this && system != this) {
                    // Links are symmetric, so this cannot happen; should it, the system
                    // being rebuilt must survive its own rebuild.
                    absorb(system);
                    system = this;
                } else if (other != nullptr && other != system) {
                    // A link that leads into another system draws that whole system in, since
                    // linked groups must share one.
                    system->absorb(other);
                } else if (other == nullptr &&
                           map_groupsToMergeIntoEnergyGrid.find(linkedId) == map_groupsToMergeIntoEnergyGrid.end()) {
                    map_groupsToMergeIntoEnergyGrid[linkedId] = linked;
                }
            }
        }
    }
    // Lowered after the last possible absorb. Transformers are then moved once for this id, when
    // the groups have their final systems.
    energySystemRebuildRunning = false;
    energySystemGroupsChanged();
    if (energySystemManager != nullptr) {
        energySystemManager->moveTransformersOfEnergySystem(id);
    }
}

void EnergySystem::addProducerEnergy(uint64_t producerEntityId, fpm kj, uint32_t priorityIdx) {
    // The index comes from template content: refused rather than trapped.
    if (priorityIdx >= POWER_PRODUCER_PRIORITY_GROUP_COUNT) {
        logFailedAssertion("priorityIdx < POWER_PRODUCER_PRIORITY_GROUP_COUNT");
        return;
    }
    ProducerOffers& offers = map_energyByProducerId[priorityIdx];
    if (!offers.insert(producerEntityId, kj)) {
        quorAssertFailed("offers.find(producerEntityId) == offers.end()");
        offers.find(producerEntityId)->second = kj;
    }
    // The total of the priority group lets the settlement work out one ratio for all its producers
    // without adding up the offers again.
    energyPerProducerPriorityGroup[priorityIdx] += kj;
    energyAvailablePerTick += kj;
    maxTotalProducerOutputPerTick += kj;
}

// The satisfaction level and grid state are left alone, so consumers still see the last settlement
// until addPermanentDemand clears them.
void EnergySystem::resetForTick() {
    energyAvailablePerTick = 0;
    energyRequestedPerTick = 0;
    suppliedByPoleGridId = 0;
    maxTotalProducerOutputPerTick = 0;
    for (ProducerOffers& offers : map_energyByProducerId) {
        offers.clear();
    }
    energyPerProducerPriorityGroup.fill(0);
    // Clears just the types marked as requested. An amount written without its mark would carry
    // over into the next tick.
    requestedTypes_.clearMarked(energyRequestedPerBuildingType);
    energyProducedPerProducerType.fill(0);
    energyProducedPerTick = 0;
}

// Must follow resetForTick, which would wipe out the requests added here. The sum over the groups
// is reused until a group's demand or the set of groups changes.
void EnergySystem::addPermanentDemand() {
    // Without a manager nothing counts the changes: summed every time.
    const uint64_t groupsRevision = energySystemManager != nullptr ? energySystemManager->groupsRevision() : 0;
    if (!permanentDemand_.isSummed() || summedRevision_ != groupsRevision || groupsRevision == 0) {
        permanentDemand_.sum([this](auto&& visit) {
            for (const auto& [groupId, group] : map_buildingPartChunkGroups) {
                visit(group->permanentEnergyDemand);
            }
        });
        summedRevision_ = groupsRevision;
    }
    permanentDemand_.addTo(energyRequestedPerTick, energyRequestedPerBuildingType, requestedTypes_);
    energySatisfactionLevel = 0;
    gridState = 0;
}

namespace {

// a * b / c truncated toward zero, through 128 bits; the overflow test of fpm_mul.
fpm energyMulDiv(fpm a, fpm b, fpm c) {
    // The product is formed in 128 bits because two factors of 10^12 already give 10^24, beyond 64
    // bits. The divisor must not be 0; the callers pass the base or an amount they have tested to
    // be positive.
    const __int128 value = static_cast<__int128>(a) * b / c;
    if (value > INT64_MAX || value < INT64_MIN) {
        throw std::overflow_error("fpm_mul: overflow");
    }
    return static_cast<fpm>(value);
}

}  // namespace

// Covers what is still missing from the system's own producers. With the level already full or
// nothing on offer, level and state stay as they are.
void EnergySystem::postPowerConsumptionUpdate() {
    const fpm base = QZ_FPM_BASE;
    if (energySatisfactionLevel < base && energyAvailablePerTick > 0) {
        // Energy without any demand counts as full satisfaction, and the offers stay untouched.
        if (energyRequestedPerTick <= 0) {
            energySatisfactionLevel = base;
            gridState = 2;
        } else {
            // The share a pole grid did not cover.
            const fpm missing = base - energySatisfactionLevel;
            // With a level of a quarter and 400 requested, three quarters are missing and the need
            // is 300.
            const fpm need0 = energyMulDiv(missing, energyRequestedPerTick, base);
            // A missing share so small that it truncates to nothing is treated as covered.
            if (need0 <= 0) {
                energySatisfactionLevel = base;
                gridState = 2;
            } else {
                fpm need = need0;
                // Groups with a higher index are drawn on first; the lower ones cover what
                // remains.
                for (int32_t g = POWER_PRODUCER_PRIORITY_GROUP_COUNT - 1; g >= 0; --g) {
                    const fpm groupTotal = energyPerProducerPriorityGroup[static_cast<size_t>(g)];
                    if (groupTotal <= 0) {
                        continue;
                    }
                    // A need of 300 against a total of 400 makes each producer give three quarters
                    // of its offer. Against a total of 200 the ratio is capped at the base, the
                    // group gives all it has, and 100 is left for the next group.
                    const fpm ratio = std::min(base, energyMulDiv(base, need, groupTotal));
                    bool energyLeft = false;
                    for (auto& [producerId, offer] : map_energyByProducerId[static_cast<size_t>(g)]) {
                        const fpm take = fpm_mul(offer, ratio);
                        // What remains in the offer is the part the producer did not have to give.
                        offer -= take;
                        need -= take;
                        if (offer > 0) {
                            energyLeft = true;
                        } else if (offer < 0) {
                            offer = 0;
                        }
                    }
                    // What is left of the need is the rounding loss of the shares.
                    if (need < base / 10 && energyLeft) {
                        // Dropped only when some producer still has energy to give, so that a real
                        // shortage is not hidden.
                        need = 0;
                    }
                }
                if (need > 0) {
                    // With a quarter covered before, a need of 300 and 100 of it still open, two
                    // thirds of the missing three quarters are added, which brings the level to
                    // about three quarters.
                    energySatisfactionLevel += fpm_mul(missing, energyMulDiv(base, need0 - need, need0));
                    gridState = 1;
                } else {
                    energySatisfactionLevel = base;
                    gridState = 2;
                }
            }
        }
    }
    // Recorded on every call, including those where nothing had to be covered.
    gridState_previous = gridState;
}

// Of the groups and offers only the numbers and sums are folded, not their ids; the order of the
// values is part of the result.
uint64_t EnergySystem::calculateHash() const {
    uint64_t h = hashFold(0, id);
    h = hashFold(h, gridState);
    h = hashFold(h, signExtended(energySatisfactionLevel));
    for (size_t g = 0; g < POWER_PRODUCER_PRIORITY_GROUP_COUNT; ++g) {
        h = hashFold(h, map_energyByProducerId[g].size());
        h = hashFold(h, signExtended(energyPerProducerPriorityGroup[g]));
    }
    h = hashFold(h, signExtended(energyAvailablePerTick));
    h = hashFold(h, signExtended(energyRequestedPerTick));
    h = hashFold(h, signExtended(maxTotalProducerOutputPerTick));
    return hashFold(h, map_buildingPartChunkGroups.size());
}

// Prints the same figures that calculateHash folds, so a difference between two hashes can be
// traced to a field.
void EnergySystem::dumpDesyncData(std::string& text) const {
    appendFormatted(text, "[id:{}, gs:{}, sat:{}, \n", id, gridState, energySatisfactionLevel);
    for (size_t g = 0; g < POWER_PRODUCER_PRIORITY_GROUP_COUNT; ++g) {
        appendFormatted(text, "[pg:{}|ms:{},epp:{}]", g, map_energyByProducerId[g].size(),
                        energyPerProducerPriorityGroup[g]);
    }
    appendFormatted(text, ",\neav:{}, ereq:{}, maxtpo:{}, cgs:{}]\n", energyAvailablePerTick,
                    energyRequestedPerTick, maxTotalProducerOutputPerTick, map_buildingPartChunkGroups.size());
}

// Offers and requests are left out, since they are gathered anew each tick; the level and state
// are kept because consumers read them between settlements.
EnergySystemData EnergySystem::toSavegame() const {
    EnergySystemData record;
    record.id = id;
    record.gridState = gridState;
    record.gridState_previous = gridState_previous;
    record.energySatisfactionLevel = energySatisfactionLevel;
    for (const auto& [groupId, group] : map_buildingPartChunkGroups) {
        record.vec_chunkGroups.push_back(group->toSavegame());
    }
    return record;
}

void EnergySystem::initFromSavegame(const EnergySystemData& record) {
    id = record.id;
    gridState = record.gridState;
    gridState_previous = record.gridState_previous;
    energySatisfactionLevel = record.energySatisfactionLevel;
    // This map spans all systems being loaded, so a group claimed by an earlier system is not
    // taken a second time.
    auto& loadMap = energySystemManager->_map_savegameLoad_chunkGroups;
    for (const BuildingPartChunkGroupData& groupRecord : record.vec_chunkGroups) {
        // A damaged savegame may name a group twice: the first one counts.
        if (map_buildingPartChunkGroups.find(groupRecord.id) != map_buildingPartChunkGroups.end() ||
            loadMap.find(groupRecord.id) != loadMap.end()) {
            logFailedAssertion("_map_savegameLoad_chunkGroups.find(cg->id) == _map_savegameLoad_chunkGroups.end()");
            continue;
        }
        BuildingPartChunkGroup* group = energySystemManager->pool_buildingPartChunkGroups->acquire();
        group->parentEnergySystem = this;
        // The group gets its id here, so the two maps below can be keyed by it only after this
        // call.
        group->initFromSavegame(groupRecord);
        map_buildingPartChunkGroups[group->id] = group;
        loadMap[group->id] = group;
    }
    energySystemGroupsChanged();
}
