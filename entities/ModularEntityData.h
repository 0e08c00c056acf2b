#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

class BuildableEntity;
class Character;
class QuorInventory;
struct ModularEntityConnectionData;
struct BuildableObjectTemplate;

// The link data a modular base and each of its modules carry: the module attached at each
// connection node of the owner's template (null where none is), the data of the building
// it is attached to, the owner, and whether the owner is the base.
class ModularEntityData {
public:
    // One empty node per connection node of the owner's template.
    ModularEntityData(BuildableEntity* owner, bool base);

    // Whether the module would fill a free connection node of the owner with its anchor at
    // the block, and its base has not reached the module's limit.
    bool canAttachModuleAt(const BuildableObjectTemplate& module, const Int3& block) const;
    // The modular base the owner belongs to: the owner itself for a base, null for a module
    // that is not attached.
    BuildableEntity* baseEntity() const;
    // Unlinks the owner from the node of the building it is attached to.
    void detachModule();
    // Demolishes the module at each node (each takes its own sub-modules) through the
    // building manager, without a report; a module that stays is logged with the text.
    void demolishAttachedModules(Character* character, QuorInventory* inventory, const char* failureText);
    // The record of the links, and the links back from it once every building exists: ids
    // that name no building stay empty, links past the template's nodes are cut (logged).
    void populateSavegameData(ModularEntityConnectionData& record) const;
    void finalizeSavegameLoad(const ModularEntityConnectionData& record);

    std::vector<BuildableEntity*> vec_connectionNodes;
    // Null for a base.
    ModularEntityData* parentModularEntityData = nullptr;
    BuildableEntity* parentEntity;
    // 1 for a base, 0 for a module.
    int32_t isBase;
};
