#pragma once
// Rows of belts laid over the terrain around a point, for measuring belt simulation on
// real ground.
#include <cstdint>

#include "foundation/Geometry.h"

struct BuildableObjectTemplate;
struct ItemTemplate;

namespace ConveyorBatchTest {

// The belt's step, its orientation and the step from one row to the next, chosen from the
// caller's direction: the dominant horizontal axis, x only when it is strictly larger.
struct Heading {
    Int3 beltStep;
    uint8_t orientation;
    Int3 sideStep;
};
Heading headingOf(const Float3& direction);

// The start block: x and z truncated toward zero, y as y + 0.5 truncated and clamped into
// the world's height; false (logged) for a start that no block holds.
bool startBlockOf(const Float3& start, Int3& block);

// Places the template along the heading from the start block in the centre row and up to
// rowLimit rows on either side, each row while its chunks exist and are shown, every belt
// on the surface it finds and filled with the item (none: empty belts) until it refuses
// one. Sites are not validated. Answers how many buildings it placed.
int32_t spawn(BuildableObjectTemplate& tmpl, const Int3& start, const Heading& heading, int32_t rowLimit,
              ItemTemplate* item);

}  // namespace ConveyorBatchTest
