// Construction validation's questions to the buildings above the building manager.
#include "buildings/ConstructionValidationHooks.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/PumpjackEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "simulation/PluginLifeCycle.h"

// Each lambda captures nothing and calls a function that needs no building object, so the
// questions can be asked before anything is placed.
void installConstructionValidationHooks() {
    ConstructionValidationHooks& hooks = constructionValidationHooks;
    hooks.pumpjackFindsDrillDepth = [](const Int3& p, const BuildableObjectTemplate& tmpl, uint8_t orientation) {
        // findDrillDepth writes both values through its pointers; they are dropped here, since the
        // hook passes on only the return value.
        int32_t depth = 0;
        Int3 reservoirBlock;
        return PumpjackEntity::findDrillDepth(p, tmpl, orientation, &depth, &reservoirBlock);
    };
    hooks.oreVeinMinerStepResult = [](const AABB& step, bool* sawFlag1) {
        return OreVeinMinerEntity::_validateStepAABBForRailPlacement(step, sawFlag1);
    };
    hooks.frackingTowerFindsOreVein = [](const Int3& drillBlock, const BuildableObjectTemplate& tmpl) {
        // Only whether a vein was found leaves this hook: null becomes false.
        return FrackingTowerEntity::findOreVeinBelow(drillBlock, tmpl) != nullptr;
    };
}
