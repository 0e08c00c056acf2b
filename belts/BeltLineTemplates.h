#pragma once
// The belt piece of a conveyor or a balancer side and the rail piece of an assembly-line
// station: what a building contributes to its segment. Their place in the segments, their
// positions and their records come with the segments; a new piece has every field zero but
// its speed of one slot unit per tick and its owner.
#include <cstdint>

class BuildableEntity;

struct BeltLineTemplate {
    explicit BeltLineTemplate(BuildableEntity* ownerEntity) : owner(ownerEntity) {}

    // Tag 0x39, drawn when the piece is initialised.
    uint64_t id = 0;
    BuildableEntity* owner;
    int32_t conveyorSpeed_slotsPerTick = 1;
};

struct RailLineTemplate {
    explicit RailLineTemplate(BuildableEntity* ownerEntity) : owner(ownerEntity) {}

    // Tag 0x51, drawn when the piece is initialised.
    uint64_t id = 0;
    BuildableEntity* owner;
    int32_t railSpeed_slotsPerTick = 1;
};
