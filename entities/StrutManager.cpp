/*
 * Keeps track of the struts standing under a building, as pillars made of one-voxel columns that
 * list strut ids. The pillars come either from the template's boxes or from a savegame, and loaded
 * ids are checked in a later step, finalizeSavegameLoad. Struts are held by id and looked up in
 * the building registry at each use, so one that has disappeared is noticed instead of leaving a
 * dangling pointer. lastState records whether the struts were removed by command, and it is saved
 * and hashed with the pillars.
 */
#include "entities/StrutManager.h"

#include <utility>

#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "entities/BuildingRegistrar.h"
#include "entities/BuildingRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// Null for id 0, which marks an entry whose strut is gone, and for an id the registry no longer
// knows. Callers treat both cases alike.
BuildableEntity* standingStrut(uint64_t id) {
    if (id == 0) {
        return nullptr;
    }
    const auto found = buildingRegistry.find(id);
    return found != buildingRegistry.end() ? found->second : nullptr;
}

// Makes one column without struts for each x and z of the box's footprint, all at the height
// box.y. The upper bounds are excluded: x from 4 to 6 and z from 0 to 3 give 2 * 3 = 6 columns.
// Columns are ordered by x, then z, and that order carries into the hash and the savegame.
StrutManager::StrutPillar pillarOver(const AABB& box) {
    StrutManager::StrutPillar pillar;
    pillar.aabb_worldSpaceTopLayer.set(box.x, box.y, box.z, box.wx, box.wy, box.wz);
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t z = box.z; z < box.z2; ++z) {
            pillar.vec_columns.push_back({{x, box.y, z}, {}});
        }
    }
    return pillar;
}

}  // namespace

// The template's boxes are relative to the building, so each is turned and moved with the owner's
// box and orientation. Earlier pillars are dropped first, so a repeated call does not double them.
void StrutManager::initializeNew() {
    const BuildableEntity& owner = *parentEntity;
    const AABB& first = owner.aabb;
    vec_strutPillars.clear();
    for (const TemplateAABB& box : owner.buildableObjectTemplate->vec_strutPillarAABBs) {
        vec_strutPillars.push_back(pillarOver(rotateTemplateBoxToWorld({first.x, first.y, first.z},
                                                                       {first.wx, first.wy, first.wz},
                                                                       owner.orientationY, box.offset, box.size)));
    }
}

// Needs the loaded buildings to be in the registry already, since an id not found there is logged
// and set to 0. The entry itself stays, so the column keeps its length.
void StrutManager::finalizeSavegameLoad(uint64_t, uint64_t, uint64_t) {
    for (StrutPillar& pillar : vec_strutPillars) {
        for (VoxelColumn& column : pillar.vec_columns) {
            for (uint64_t& strut : column.vec_builtStruts) {
                if (strut != 0 && standingStrut(strut) == nullptr) {
                    logError("StrutManager::StrutPillar::VoxelColumn::StrutEntityData::finalizeSavegameLoad: invalid "
                             "entity");
                    strut = 0;
                }
            }
        }
    }
}

void StrutManager::buildableEntityDemolishCallback(Character*, QuorInventory*, DemolitionFollowUp&, QuorInventory*) {
    demolishStruts();
}

// Demolishes the struts that still stand and empties every column's list, while the pillars and
// columns remain. The lists are emptied even when no registrar is active, though no strut is
// demolished then.
void StrutManager::demolishStruts() {
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    for (StrutPillar& pillar : vec_strutPillars) {
        for (VoxelColumn& column : pillar.vec_columns) {
            for (const uint64_t id : column.vec_builtStruts) {
                BuildableEntity* strut = standingStrut(id);
                if (strut == nullptr || registrar == nullptr) {
                    continue;
                }
                // What the strut refunds is dropped with the scratch inventory.
                QuorInventory scratch;
                // Each strut gets a fresh inventory, so what an earlier one refunded takes no
                // space from the next.
                scratch.addSlots(8);
                registrar->demolishBuildable(strut, nullptr, &scratch, false);
            }
            column.vec_builtStruts.clear();
        }
    }
}

void StrutManager::onSurroundingsChanged() {
    // Removal by command outlasts changes nearby: only command 1 of setExternalState leads back to
    // 0 from there.
    if (lastState != STATE_STRUTS_REMOVED) {
        lastState = 0;
    }
}

void StrutManager::setExternalState(uint8_t command) {
    switch (command) {
        case 0:
            // demolishStruts leaves lastState alone, so the removed state is set here. Demolition
            // of the owner uses the same method without setting it.
            demolishStruts();
            lastState = STATE_STRUTS_REMOVED;
            break;
        case 1:
            lastState = 0;
            break;
        default:
            logError("strutManager_setExternalState: invalid command {}", command);
            break;
    }
}

uint64_t StrutManager::calculateHash() {
    uint64_t h = 0;
    for (const StrutPillar& pillar : vec_strutPillars) {
        const AABB& box = pillar.aabb_worldSpaceTopLayer;
        for (const int32_t value : {box.x, box.y, box.z, box.x2, box.y2, box.z2, box.wx, box.wy, box.wz}) {
            h = hashFold(h, signExtended(value));
        }
        for (const VoxelColumn& column : pillar.vec_columns) {
            h = hashFold(h, signExtended(column.worldPosTop.x));
            h = hashFold(h, signExtended(column.worldPosTop.y));
            h = hashFold(h, signExtended(column.worldPosTop.z));
            for (const uint64_t strut : column.vec_builtStruts) {
                // Missing struts are left out, so an id whose strut is gone hashes the same as the
                // 0 that replaces it in a savegame.
                if (standingStrut(strut) != nullptr) {
                    h = hashFold(h, strut);
                }
            }
        }
    }
    return hashFold(h, lastState);
}

void StrutManager::initFromSavegame(const BuildableEntityData& record) {
    // Without a saved entry the pillars and lastState stay as they were.
    if (record.vec_sm.empty()) {
        return;
    }
    const StrutManagerData& saved = record.vec_sm.front();
    // Strut ids are taken over unchecked here, because the buildings they name may not be loaded
    // yet; finalizeSavegameLoad sorts out the invalid ones.
    vec_strutPillars.clear();
    for (const StrutPillarData& savedPillar : saved.vec_strutPillars) {
        StrutPillar pillar;
        const AABBData& box = savedPillar.aabb_worldSpaceTopLayer;
        pillar.aabb_worldSpaceTopLayer.set(box.x0, box.y0, box.z0, box.wx, box.wy, box.wz);
        for (const StrutColumnData& column : savedPillar.vec_columns) {
            pillar.vec_columns.push_back(
                {{column.worldPosTop[0], column.worldPosTop[1], column.worldPosTop[2]}, column.vec_builtStruts});
        }
        vec_strutPillars.push_back(std::move(pillar));
    }
    lastState = saved.lastState;
}

void StrutManager::populateSavegameData(BuildableEntityData& record) {
    StrutManagerData saved;
    for (const StrutPillar& pillar : vec_strutPillars) {
        StrutPillarData savedPillar;
        savedPillar.aabb_worldSpaceTopLayer = pillar.aabb_worldSpaceTopLayer.toData();
        for (const VoxelColumn& column : pillar.vec_columns) {
            StrutColumnData savedColumn{{column.worldPosTop.x, column.worldPosTop.y, column.worldPosTop.z}, {}};
            // A strut that is gone keeps its entry, as 0.
            for (const uint64_t strut : column.vec_builtStruts) {
                // With ids 17 and 23 in a column and 23 gone, 17 and 0 are written. The manager's
                // own list is not changed by saving.
                savedColumn.vec_builtStruts.push_back(standingStrut(strut) != nullptr ? strut : 0);
            }
            savedPillar.vec_columns.push_back(std::move(savedColumn));
        }
        saved.vec_strutPillars.push_back(std::move(savedPillar));
    }
    saved.lastState = lastState;
    record.vec_sm.push_back(std::move(saved));
}
