/*
 * Links the buildings of a modular structure into a tree: a carrier has one slot per connection
 * node of its template, and an attached module points back to its carrier's link data. Placement
 * asks canAttachModuleAt, which tests node positions first and the base's limit second. Demolition
 * works from a carrier down to its modules, and detachModule clears a module's slot in its
 * carrier.
 */
#include "entities/ModularEntityData.h"

#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistrar.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

ModularEntityData::ModularEntityData(BuildableEntity* owner, bool base)
    : vec_connectionNodes(owner->buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_connectionNodes.size(),
                          nullptr),
      parentEntity(owner),
      isBase(base ? 1 : 0) {}

BuildableEntity* ModularEntityData::baseEntity() const {
    if (isBase == 1) {
        return parentEntity;
    }
    // The cast relies on isBase being 0 only for a ModularEntityModule owner, as that class's
    // constructors pass false.
    return static_cast<ModularEntityModule*>(parentEntity)->baseEntity;
}

bool ModularEntityData::canAttachModuleAt(const BuildableObjectTemplate& module, const Int3& block) const {
    const BuildableEntity& owner = *parentEntity;
    const auto& nodes = owner.buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_connectionNodes;
    bool matched = false;
    for (size_t i = 0; i < nodes.size() && i < vec_connectionNodes.size() && !matched; ++i) {
        if (vec_connectionNodes[i] != nullptr) {
            continue;
        }
        for (const ModularConnectionEntry& option : nodes[i].vec_entries) {
            if (option.moduleTemplateId != module.id) {
                continue;
            }
            Int3 p = owner.transformLocalToWorldPos(option.position);
            // The module's extent along world x and z.
            const bool quarterTurned = ((owner.orientationY + option.rotation) & 1u) != 0;
            const int32_t c = quarterTurned ? module.size.z : module.size.x;
            const int32_t e = quarterTurned ? module.size.x : module.size.z;
            // With owner orientationY 1, rotation 0 and a module of size x 3, z 2, the sum is odd,
            // so c is 2, e is 3 and p.z moves by 1 - 3 = -2. The result is compared with the
            // corner that initializeNew passes from the module's aabb.
            switch (owner.orientationY) {
                case 1:
                    p.z += 1 - e;
                    break;
                case 2:
                    p.x += 1 - c;
                    p.z += 1 - e;
                    break;
                case 3:
                    p.x += 1 - c;
                    break;
                default:
                    break;
            }
            if (p == block) {
                matched = true;
                break;
            }
        }
    }
    if (!matched) {
        return false;
    }
    const auto* base = static_cast<const ModularEntityBase*>(baseEntity());
    return base != nullptr && !base->isModuleLimitReached(module);
}

void ModularEntityData::detachModule() {
    ModularEntityData* parent = parentModularEntityData;
    if (parent == nullptr) {
        return;
    }
    for (BuildableEntity*& node : parent->vec_connectionNodes) {
        if (node == parentEntity) {
            node = nullptr;
            parentModularEntityData = nullptr;
            return;
        }
    }
    // parentModularEntityData keeps its value here, as it is cleared only together with a found
    // slot.
    logError("ModularEntityData::detachModule: did not find link.");
}

void ModularEntityData::demolishAttachedModules(Character* character, QuorInventory* inventory,
                                                const char* failureText) {
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    // A module's own demolish sets its slot in this vector to null through detachModule; the
    // vector keeps its size, so the loop stays valid.
    for (BuildableEntity* module : vec_connectionNodes) {
        if (module == nullptr) {
            continue;
        }
        if (registrar == nullptr || !registrar->demolishBuildable(module, character, inventory, false)) {
            logError("{}", failureText);
        }
    }
}
