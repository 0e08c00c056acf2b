#pragma once
#include <array>
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// Merges three assembly-line lanes into one by lane priority.
class AL_MergerEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_MERGER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // The three inputs, the three internal inputs, then the output.
    std::array<RailLineTemplate, 7> railLineTemplates{RailLineTemplate{this}, RailLineTemplate{this},
                                                      RailLineTemplate{this}, RailLineTemplate{this},
                                                      RailLineTemplate{this}, RailLineTemplate{this},
                                                      RailLineTemplate{this}};
    std::array<int32_t, 3> priorityByLane{1, 1, 1};
    // By priority 0 to 2; -1 none.
    std::array<int32_t, 3> nextLaneByPriority{-1, 1, -1};
};
