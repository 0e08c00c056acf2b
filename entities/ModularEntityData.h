#pragma once
#include <cstdint>
#include <vector>

class BuildableEntity;

// The link data a modular base and each of its modules carry: the module attached at each
// connection node of the owner's template (null where none is), the data of the building
// it is attached to, the owner, and whether the owner is the base.
class ModularEntityData {
public:
    // One empty node per connection node of the owner's template.
    ModularEntityData(BuildableEntity* owner, bool base);

    std::vector<BuildableEntity*> vec_connectionNodes;
    // Null for a base.
    ModularEntityData* parentModularEntityData = nullptr;
    BuildableEntity* parentEntity;
    // 1 for a base, 0 for a module.
    int32_t isBase;
};
