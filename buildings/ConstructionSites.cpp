// The building manager's side of modular constructions: the registry of sites under
// construction, the modules a finished construction places, the construction objects the
// host draws, and the choice of the site a construction drone port serves.
#include <cmath>

#include "buildings/BuildingManager.h"
#include "entities/ModularEntityBase.h"
#include "foundation/Log.h"

// A second site with the same id is logged and not stored; the first entry stays.
// getNearestActiveConstructionSite dereferences the registered pointers, so a site has to be
// deregistered before it is destroyed.
void BuildingManager::registerActiveConstructionSite(ModularEntityBase* site) {
    if (!map_activeConstructionSites.emplace(site->id, site).second) {
        logError("BuildingManager::registerActiveConstructionSite: already in map");
    }
}

void BuildingManager::deRegisterActiveConstructionSite(uint64_t siteId) {
    if (map_activeConstructionSites.erase(siteId) == 0) {
        logError("BuildingManager::deRegisterActiveConstructionSite: missing in map");
    }
}

// Passes item mode 0 and a default rotation, so a module is turned by orientationY alone.
BuildableEntity* BuildingManager::constructModule(const Int3& position, BuildableObjectTemplate& tmpl,
                                                  uint8_t orientationY, uint64_t additionalData01) {
    return constructBuildable(position, tmpl, 0, orientationY, Quaternion{}, 0, additionalData01);
}

uint32_t BuildingManager::registerManagedObject(uint64_t owner, int32_t kind, uint64_t ownerData,
                                                const Float3& position) {
    const ManagedGameObjectOwnershipData handle = managedRenderingSystem.registerRenderedGO(owner, kind, ownerData);
    handle.updateRenderData(position, Quaternion{}, 0);
    if (!handle.isAssigned()) {
        return UNASSIGNED_MANAGED_OBJECT;
    }
    // The container index fills the upper 16 bits and the slot index the lower 16: container 2
    // with slot 5 gives 0x00020005. deRegisterManagedObject takes it apart the same way.
    return (static_cast<uint32_t>(handle.containerIdx) << 16) | handle.slotIdx;
}

void BuildingManager::deRegisterManagedObject(uint32_t handle) {
    // The value handed out by a failed registration is accepted and ignored, so owners can pass on
    // their handle without testing it.
    if (handle == UNASSIGNED_MANAGED_OBJECT) {
        return;
    }
    ManagedGameObjectOwnershipData ownership{static_cast<uint16_t>(handle >> 16),
                                             static_cast<uint16_t>(handle & 0xffffu)};
    managedRenderingSystem.deRegisterRenderedGO(ownership);
}

namespace {

struct ConstructionSiteCandidate {
    ModularEntityBase* site = nullptr;
    float distance = 0.0f;

    // Sites are walked in id order: a later site wins only when it is strictly nearer.
    void offer(ModularEntityBase* candidate, float candidateDistance) {
        // The null test has to be there: distance starts at 0, and no first candidate could be
        // strictly nearer than that.
        if (site == nullptr || candidateDistance < distance) {
            site = candidate;
            distance = candidateDistance;
        }
    }
};

}  // namespace

// Finds both the nearest site without a drone port and the nearest of all in one walk. A site
// without a port wins even when it is farther: an assigned site at 10 loses to an unassigned one
// at 50. With onlyUnassigned the assigned ones drop out altogether; null means that no site
// qualified.
ModularEntityBase* BuildingManager::getNearestActiveConstructionSite(const BuildableEntity& port,
                                                                     bool onlyUnassigned) const {
    const Float3 from = ModularEntityBase::boxCentre(port.aabb);
    ConstructionSiteCandidate unassigned;
    ConstructionSiteCandidate any;
    for (const auto& [id, site] : map_activeConstructionSites) {
        if (site->mbState != 1) {
            continue;
        }
        bool waitingWork = false;
        for (const auto& entry : site->map_activeConstruction_materialData) {
            const ConstructionProgressData& progress = entry.second;
            // Each processed item stands for 10000 units of progress: with 3 items processed, a
            // progress of 25000 is below 30000 and leaves work waiting. One such entry is enough.
            waitingWork = waitingWork ||
                          progress.constructionProgress_fpm < static_cast<int64_t>(progress.itemsProcessed) * 10000;
        }
        int32_t code = 0;
        // Without waiting work a site stays in the choice if isConstructionMaterialComplete
        // returns true. The code it fills in is not used here.
        if (!waitingWork && !site->isConstructionMaterialComplete(&code)) {
            continue;
        }
        const size_t ports = site->map_assignedConstructionDronePorts.size();
        if (ports != 0 && onlyUnassigned) {
            continue;
        }
        const Float3 to = ModularEntityBase::boxCentre(site->aabb);
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float dz = to.z - from.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (ports == 0) {
            unassigned.offer(site, distance);
        }
        any.offer(site, distance);
    }
    return unassigned.site != nullptr ? unassigned.site : any.site;
}
