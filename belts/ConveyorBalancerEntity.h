#pragma once
#include <array>
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

struct ItemTemplate;

// A 2 x 2 building that joins two input belts and two output belts, each side a belt piece
// of its own, and passes items between them by an input and an output priority.
class ConveyorBalancerEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONVEYOR_BALANCER;
    using InertLockstepEntity::InertLockstepEntity;

    // Sides 0 out-left, 1 out-right, 2 in-left, 3 in-right; any other index is a
    // programming error and gives none.
    ILoaderInterface_Belt* getLI_B(int32_t beltIdx) override;
    void sendClassVisibleEvents() override { sendUpdateEvent(false); }

    // The balancer event with both priorities.
    void sendUpdateEvent(bool flag);

    BeltLineTemplate beltLineTemplate_outLeft{this};
    BeltLineTemplate beltLineTemplate_outRight{this};
    BeltLineTemplate beltLineTemplate_inLeft{this};
    BeltLineTemplate beltLineTemplate_inRight{this};
    // 0 left first, 1 right first, 2 (or more) alternating.
    uint8_t inputPriority = 2;
    uint8_t outputPriority = 2;
    // The side tried first when alternating (0 left, 1 right).
    uint8_t balancedInputPriority_nextSide = 0;
    uint8_t balancedOutputPriority_nextSide = 0;
    // The fixed priority the next click on an interactable object selects.
    uint8_t interactableObject_input_nextNotBalanced = 0;
    uint8_t interactableObject_output_nextNotBalanced = 0;
    // The item held for the left and the right output.
    ItemTemplate* itemBuffer_left = nullptr;
    ItemTemplate* itemBuffer_right = nullptr;
    std::array<LoaderInterface_Belt<ConveyorBalancerEntity>, 4> beltLoaderInterfaces{{
        {this, 0},
        {this, 1},
        {this, 2},
        {this, 3},
    }};
};
