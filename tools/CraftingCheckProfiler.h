#pragma once
#include <cstdint>

// Times the max-craftable solver for the local player's character over the given
// number of executions, logs the time as a warning and returns the sum of all solve
// results. Without a local player nothing is solved and only the time is logged.
uint32_t profileCraftingCheck(uint32_t executions);
