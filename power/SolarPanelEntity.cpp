#include "power/SolarPanelEntity.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/SavedValues.h"
#include "power/FuelGeneratorEntity.h"
#include "power/PoleGrid.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// The sun path stops below the top of the world (y 256 in fpm).
constexpr fpm SUN_PATH_CEILING_FPM = 2560000;
// 540 degrees: the ray's angle turns the sun angle into the y-z plane, from -z at
// sunrise to +z at sunset.
constexpr fpm SUN_PATH_ANGLE_OFFSET_FPM = 5400000;
constexpr fpm ONE_BLOCK_FPM = 10000;

// A world block of an fpm coordinate. Floored, not truncated: a panel west or north of
// the origin tests its own column, not the one next to it.
int32_t solarBlockOf(fpm coordinate) {
    fpm block = coordinate / ONE_BLOCK_FPM;
    if (coordinate % ONE_BLOCK_FPM != 0 && coordinate < 0) {
        --block;
    }
    return static_cast<int32_t>(block);
}

// The slope of a ramp from min at `from` to max at `to`, in fpm per fpm degree.
fpm solarRampSlope(fpm max, fpm min, fpm from, fpm to) {
    const __int128 numerator = static_cast<__int128>(QZ_FPM_BASE) * (max - min);
    return static_cast<fpm>(numerator / (to - from));
}

}  // namespace

uint8_t SolarPanelEntity::tickGroupOf(const BuildableObjectTemplate* buildingTemplate) {
    if (buildingTemplate == nullptr) {
        return NO_TICK_GROUP;
    }
    const auto group = static_cast<uint32_t>(buildingTemplate->producerPriorityIdx);
    return group < POWER_PRODUCER_PRIORITY_GROUP_COUNT ? static_cast<uint8_t>(group) : NO_TICK_GROUP;
}

uint16_t SolarPanelEntity::tickTypeSlotOf(const BuildableObjectTemplate* buildingTemplate) {
    if (buildingTemplate == nullptr) {
        return NO_TICK_TYPE_SLOT;
    }
    const int32_t typeIdx = buildingTemplate->runningIdx_all;
    return typeIdx >= 0 && static_cast<size_t>(typeIdx) < BUILDING_TYPE_ARRAY_SIZE ? static_cast<uint16_t>(typeIdx)
                                                                                 : NO_TICK_TYPE_SLOT;
}

void SolarPanelEntity::initFromSavegame(const BuildableEntityData& record) {
    tickId = id;
    tickGroup = tickGroupOf(buildableObjectTemplate);
    tickTypeSlot = tickTypeSlotOf(buildableObjectTemplate);
    // A common record alone (no panel values) leaves the panel as built: dark until its first check.
    const auto* saved = dynamic_cast<const SolarPanelEntityData*>(&record);
    if (saved == nullptr) {
        return;
    }
    // The grid sums the offers of all panels: an output past what a panel can give is refused.
    takeSavedValue<fpm>(totalOutputPerSecond_fpm, saved->totalOutputPerSecond_fpm, 0, INT32_MAX,
                        "totalOutputPerSecond_fpm", id);
    isPathToSunBlocked = saved->isPathToSunBlocked;
    ticksUntilNextSunPathRefresh = saved->ticksUntilNextSunPathRefresh;
}

void SolarPanelEntity::fillSavegameRecord(SolarPanelEntityData& record) {
    populateBuildableEntityData(record);
    record.totalOutputPerSecond_fpm = totalOutputPerSecond_fpm;
    record.isPathToSunBlocked = isPathToSunBlocked;
    record.ticksUntilNextSunPathRefresh = ticksUntilNextSunPathRefresh;
}

uint64_t SolarPanelEntity::calculateHash_entitySpecific() {
    uint64_t hash = hashFold(0, isPathToSunBlocked ? 1 : 0);
    hash = hashFold(hash, static_cast<uint64_t>(static_cast<int64_t>(ticksUntilNextSunPathRefresh)));
    return hashFold(hash, static_cast<uint64_t>(totalOutputPerSecond_fpm));
}

void SolarPanelEntity::tickUpdate_energyProducer(uint64_t, bool active) {
    energyUsedThisTick = 0;
    energyOfferedThisTick = 0;
    if (!active) {
        return;
    }
    const fpm offer = FuelGeneratorEntity::energyPerTick(static_cast<uint64_t>(std::max<fpm>(0, totalOutputPerSecond_fpm)));
    energyOfferedThisTick = offer;
    PoleGrid* grid = poleGridManager.poleGrid.ptr;
    if (offer > 0 && grid != nullptr) {
        // A group the grid does not take is refused there, with its message.
        const uint32_t group = tickGroup != NO_TICK_GROUP
                                   ? tickGroup
                                   : static_cast<uint32_t>(buildableObjectTemplate->producerPriorityIdx);
        grid->addProducerEnergy(tickId, offer, group);
    }
}

void SolarPanelEntity::tickUpdate_postProcess(uint64_t tick, bool active) {
    PoleGrid* grid = poleGridManager.poleGrid.ptr;
    if (active && grid != nullptr) {
        // An offer the grid refused (a priority past the groups) was not used.
        if (energyOfferedThisTick > 0 && tickGroup != NO_TICK_GROUP) {
            energyUsedThisTick = energyOfferedThisTick - grid->getProducerEnergy(tickId, tickGroup);
        }
        if (tickTypeSlot != NO_TICK_TYPE_SLOT) {
            grid->addProduced(tickTypeSlot, energyUsedThisTick);
        }
        grid->energyProducedPerTick += energyUsedThisTick;
    }
    updateOutput(tick);
}

void SolarPanelEntity::onSimulationStateChanged(bool isInSimulation) {
    if (!isInSimulation) {
        energyUsedThisTick = 0;
        energyOfferedThisTick = 0;
        totalOutputPerSecond_fpm = 0;
    }
}

SolarPanelEntity::SunOutput SolarPanelEntity::outputAtSunAngle(fpm a) const {
    if (a < sunAngleWindowStart_fpm || a > sunAngleWindowEnd_fpm) {
        return {};
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.solarPanelData;
    const auto max = static_cast<fpm>(data.peakOutputPerSecond_kj_fpm);
    const auto min = static_cast<fpm>(data.minOutputPerSecond_kj_fpm);
    if (data.constantOutput) {
        return {max, 1.0f};
    }
    fpm out = max;
    if (a > sunAngleWindowStart_fpm && a < sunAngleFullOutputStart_fpm) {
        out = fpm_mul(solarRampSlope(max, min, sunAngleWindowStart_fpm, sunAngleFullOutputStart_fpm),
                      a - sunAngleWindowStart_fpm) +
              min;
    } else if (a > sunAngleFullOutputEnd_fpm && a < sunAngleWindowEnd_fpm) {
        out = fpm_mul(solarRampSlope(max, min, sunAngleWindowEnd_fpm, sunAngleFullOutputEnd_fpm),
                      a - sunAngleWindowEnd_fpm) +
              min;
    }
    // A template without output shows none rather than a division by zero.
    const float fraction = max != 0 ? static_cast<float>(out) / static_cast<float>(max) : 0.0f;
    return {out, fraction};
}

void SolarPanelEntity::updateOutput(uint64_t tick) {
    if (!hasPowerLine) {
        totalOutputPerSecond_fpm = 0;
        return;
    }
    if (ticksUntilNextSunPathRefresh > 0) {
        --ticksUntilNextSunPathRefresh;
    } else {
        refreshSunPath();
        ticksUntilNextSunPathRefresh = sunPathRefreshInterval_s * 60;
    }
    if ((tick + tickId) % 60 != 0) {
        return;
    }
    const SunOutput sun = outputAtSunAngle(pluginManager.sunAngle_fpm);
    outputFraction = sun.fraction;
    totalOutputPerSecond_fpm = 0;
    if (!isPathToSunBlocked) {
        totalOutputPerSecond_fpm = sun.outputPerSecond_fpm;
    } else {
        outputFraction = 0.0f;
    }
}

void SolarPanelEntity::refreshSunPath() {
    isPathToSunBlocked = false;
    const fpm a = pluginManager.sunAngle_fpm;
    if (a < sunAngleWindowStart_fpm || a > sunAngleWindowEnd_fpm) {
        return;
    }
    const fpm r = fpm_mul(SUN_PATH_ANGLE_OFFSET_FPM - a, FPM_DEG_TO_RAD);
    const fpm dz = fpm_cos(r);
    const fpm dy = fpm_sin(r);
    const fpm x0 = (2 * static_cast<fpm>(aabb.x) + aabb.wx) * (ONE_BLOCK_FPM / 2);
    const fpm y0 = (static_cast<fpm>(aabb.y) + aabb.wy) * ONE_BLOCK_FPM;
    const fpm z0 = (2 * static_cast<fpm>(aabb.z) + aabb.wz) * (ONE_BLOCK_FPM / 2);
    fpm y = y0;
    fpm z = z0;
    // Inside the window the sun stands above the horizon (dy > 0), so the march ends.
    if (y0 + dy < SUN_PATH_CEILING_FPM && dy > 0) {
        const int64_t steps = sunPathMarchSteps(y0, dy, dz);
        y = y0 + steps * dy;
        z = z0 + steps * dz;
    }
    const int32_t x = solarBlockOf(x0);
    int32_t cellY = solarBlockOf(y0);
    int32_t cellZ = solarBlockOf(z0);
    const int32_t endY = solarBlockOf(y);
    const int32_t endZ = solarBlockOf(z);
    const int32_t spanY = std::abs(endY - cellY);
    const int32_t spanZ = std::abs(endZ - cellZ);
    const int32_t stepY = endY > cellY ? 1 : -1;
    const int32_t stepZ = endZ > cellZ ? 1 : -1;
    const int32_t cells = std::max(spanY, spanZ);
    int32_t errorY = cells / 2;
    int32_t errorZ = cells / 2;
    for (int32_t i = 0; i <= cells; ++i) {
        // Above the world is open sky: a panel on the top layer sees the sun.
        if (cellY >= 0 && cellY < CHUNKSIZE_Y && !chunks_isBlockEmpty(x, cellY, cellZ, true, true)) {
            isPathToSunBlocked = true;
            return;
        }
        errorY -= spanY;
        if (errorY < 0) {
            cellY += stepY;
            errorY += cells;
        }
        errorZ -= spanZ;
        if (errorZ < 0) {
            cellZ += stepZ;
            errorZ += cells;
        }
    }
}

int64_t SolarPanelEntity::sunPathMarchSteps(fpm y0, fpm dy, fpm dz) const {
    // The march stops at the first step whose squared length reaches the limit, or before
    // the step that would reach the ceiling.
    const int64_t lastBelowCeiling = (SUN_PATH_CEILING_FPM - y0 + dy - 1) / dy - 1;
    const auto longEnough = [&](int64_t n) {
        return fpm_mulRounded(n * dy, n * dy) + fpm_mulRounded(0, 0) + fpm_mulRounded(n * dz, n * dz) >=
               sunPathRayLengthSquaredLimit;
    };
    // The squared length grows with the step, so the first long enough one is found by
    // doubling, then halving, rather than by walking every step.
    int64_t shortStep = 0;
    int64_t step = 1;
    while (step < lastBelowCeiling && !longEnough(step)) {
        shortStep = step;
        step = std::min(2 * step, lastBelowCeiling);
    }
    if (!longEnough(step)) {
        return lastBelowCeiling;
    }
    while (step - shortStep > 1) {
        const int64_t middle = shortStep + (step - shortStep) / 2;
        (longEnough(middle) ? step : shortStep) = middle;
    }
    return step;
}

void SolarPanelEntity::populatePollingData(SolarPanelPollingData* record) {
    populateBuildingPollingHeader(*this, &poleGridManager, record->header);
    record->totalOutputPerSecond_fpm = totalOutputPerSecond_fpm;
    record->energyUsedThisTick = energyUsedThisTick;
    record->outputFraction = outputFraction;
    record->isPathToSunBlocked = isPathToSunBlocked ? 1 : 0;
}
