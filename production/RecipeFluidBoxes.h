#pragma once
// The recipe IO fluid boxes of the crafting buildings: their polling entries and their
// wake-ups.
#include <cstdint>

class BuildableEntity;
struct ProducerFluidBoxPollingData;

// One entry per IO fluid box that is not a fuel box, in list order; each box beyond
// the caller's count logs tooSmallText.
void populateRecipeFluidBoxPolling(BuildableEntity& building, ProducerFluidBoxPollingData* entries, int32_t count,
                                   const char* tooSmallText);
// Every IO box of the building tells it of its transfers (wakes it).
void setIOBoxesNotifyingOwner(BuildableEntity& building);
