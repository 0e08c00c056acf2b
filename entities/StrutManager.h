#pragma once
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityComponent.h"
#include "foundation/Geometry.h"

// The strut pillars under a building whose template asks for them (a building component):
// each pillar's top layer in world blocks, split into block columns (x outer, z inner), and
// the strut buildings built in each column. The struts are kept by id: a system demolition
// (dynamite, a bulk demolition) may remove a strut on its own, and a strut that is gone is
// skipped. lastState is the byte the host reads and sets: 3 after the host had the struts
// removed, 0 after any change of the surroundings unless it is 3.
class StrutManager final : public BuildableEntityComponent {
public:
    static constexpr uint8_t STATE_STRUTS_REMOVED = 3;

    struct VoxelColumn {
        Int3 worldPosTop;
        // Strut building ids; 0 for an entry whose strut was missing at load.
        std::vector<uint64_t> vec_builtStruts;
    };
    struct StrutPillar {
        AABB aabb_worldSpaceTopLayer;
        std::vector<VoxelColumn> vec_columns;
    };

    using BuildableEntityComponent::BuildableEntityComponent;

    // The pillars of the template's boxes, turned with the building.
    void initializeNew() override;
    void registerAfterSavegameLoad(const BuildableEntityData&) override {}
    // Saved strut ids that name no building are logged and emptied.
    void finalizeSavegameLoad(uint64_t value1, uint64_t value2, uint64_t value3) override;
    // Demolishes every strut still standing.
    void buildableEntityDemolishCallback(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp,
                                         QuorInventory* target) override;
    void populateDemolitionItems(ItemSet&) override {}
    void onSurroundingsChanged() override;
    void onSurroundingsChanged_sendUpdates() override {}
    uint64_t calculateHash() override;
    // From the first entry of vec_sm (an empty list restores nothing).
    void initFromSavegame(const BuildableEntityData& record) override;
    void populateSavegameData(BuildableEntityData& record) override;

    // The host's commands: 0 removes every strut (state 3), 1 sets state 0; others are
    // logged.
    void setExternalState(uint8_t command);
    // Every strut still standing goes, each into a scratch inventory whose items are
    // dropped; the columns are emptied.
    void demolishStruts();

    std::vector<StrutPillar> vec_strutPillars;
    uint8_t lastState = 0;
};
