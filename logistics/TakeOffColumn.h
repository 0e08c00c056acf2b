#pragma once
// The vertical take-off column a drone building keeps above itself: its box from the
// building's top to y 256, held as a reserved area of the building manager. While the
// column is needed and not held, the building probes it every 300 ticks and its drones
// stay put.
#include <cstdint>
#include <vector>

class BuildableEntity;
class LogisticsEntityManager;
struct InteractionPoint;
struct ReservedArea;

constexpr int32_t TAKE_OFF_WORLD_TOP = 256;
constexpr int32_t TAKE_OFF_PROBE_INTERVAL_TICKS = 300;

// One tick of waiting for the column of the given height: the timer counts down, or the
// column is probed and reserved when nothing occupies it; a failed probe sets the timer.
void waitForTakeOffColumn(const BuildableEntity& building, int32_t height, ReservedArea*& area, int32_t& timer);

// The held column a savegame names (0 none); an id the building manager does not know is
// logged with the text and answers null, so that the column is probed again.
ReservedArea* savedTakeOffColumn(uint64_t reservedAreaId, const char* missingText);

// The landing places of a drone building: one per template point, at its cell centres
// turned with the building (the point's rotation plus the building's quarter turns), with
// the given idle and landing-permission ticks and the move to its post cell over its
// seconds.
void addLandingPoints(const BuildableEntity& building, LogisticsEntityManager& lem,
                      const std::vector<InteractionPoint>& points, int32_t idleTicks, int32_t landingTicks);
