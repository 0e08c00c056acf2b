/*
 * Runs a small fluid line fed by a one-cell pond that this code itself answers for.
 * placeFluidMachines registers the pond callback, places the line and its power, then adds a
 * separate modular tank and prints that tank's record once. playFluidMachines takes the ids from
 * that scene and polls the intake, pump, tank and last pipe while the ticks run. Records travel
 * through untyped pointers, so each struct has to match the export it is passed to.
 */
#include "host/FluidMachines.h"

#include <array>
#include <cstdio>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/FluidExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t FLUID_MACHINE_SECONDS = 10;
// In the air south of the pipe run of the fluid demonstration: nothing stands there.
constexpr std::array<int32_t, 3> POND_CELL = {-10, 150, 44};
constexpr uint8_t POND_LIQUID_IDX = 1;

// Raw bytes of the pump's polling record. Only byte 0 (enabled) and byte 4 (grid power) are read.
struct PumpRecord {
    uint8_t header[6];
};
// The field order and padding fix the offsets the export writes to: content_l at 8, capacity_l at
// 12, the two indices at 16 and 18, towers at 20 and tops at 21, 24 bytes in total. Moving a field
// would silently misread the record.
struct ModularTankRecord {
    uint8_t isEnabled;
    uint8_t isMissingFoundation;
    uint8_t unused0[6];
    float content_l;
    float capacity_l;
    uint16_t elementRunningIdx;
    uint16_t filterRunningIdx;
    uint8_t towers;
    uint8_t tops;
    uint8_t unused1[2];
};

// The pond: water in one cell, every other cell dry.
uint8_t answerPondCell(uint64_t chunkId, uint64_t blockIdx, uint8_t* liquidIdx, uint8_t* amount) {
    // Index of the cell inside its chunk: x counts by 1, z by 32 and y by 1024. Masking with 31
    // also wraps negative coordinates into 0 to 31. For (-10, 150, 44) that is 22 + 12 * 32 + 150
    // * 1024 = 154006.
    const uint64_t pondBlock = static_cast<uint64_t>(POND_CELL[0] & 31) + static_cast<uint64_t>(POND_CELL[2] & 31) * 32 +
                               static_cast<uint64_t>(POND_CELL[1]) * 1024;
    if (chunkId != chunkIdOfBlock(POND_CELL[0], POND_CELL[2]) || blockIdx != pondBlock) {
        // The output pointers are left untouched for a dry cell, so only the return value tells
        // the two answers apart.
        return 0;
    }
    *liquidIdx = POND_LIQUID_IDX;
    *amount = 255;
    return 1;
}

// Offsets are relative to the pond cell, so moving POND_CELL moves the whole scene. eastOfPond(7)
// is (-3, 150, 44) and eastOfPond(0, 4) is (-10, 150, 48).
std::array<int32_t, 3> eastOfPond(int32_t cells, int32_t south = 0) {
    return {POND_CELL[0] + cells, POND_CELL[1], POND_CELL[2] + south};
}

const char* elementName(uint64_t elementId) {
    if (elementId == 0) {
        return "none";
    }
    return elementId == templateId(TemplateKind::Element, "_base_water") ? "water" : "other";
}

}  // namespace

FluidMachinesScene placeFluidMachines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // Registered before the intake is placed, so that a lookup made from then on already finds the
    // water. The callback is a plain function without captured state and therefore outlives this
    // call.
    library.get<native::RegisterLiquidCellFn>("LiquidSystem_registerTryGetLiquidCellContentsCB")(answerPondCell);
    const uint64_t intake = placeValidated(library, "_base_pipe_intake", POND_CELL, 0);
    std::vector<uint64_t> pipes;
    // The line runs without gaps from x -10: pipes at -9 to -7, the pump at -6, pipes at -5 and
    // -4, the tank at -3.
    for (const int32_t cell : {1, 2, 3}) {
        pipes.push_back(placeValidated(library, "_base_pipe_i", eastOfPond(cell), 0));
    }
    const uint64_t pump = placeValidated(library, "_base_pump_i", eastOfPond(4), 0);
    for (const int32_t cell : {5, 6}) {
        pipes.push_back(placeValidated(library, "_base_pipe_i", eastOfPond(cell), 0));
    }
    const uint64_t tank = placeValidated(library, "_base_tank_i", eastOfPond(7), 0);
    // The pump's grid: the block under it and one south of that, where the generator stands.
    const std::array<int32_t, 3> underPump = eastOfPond(4);
    powerFromFloor(library, {underPump[0], underPump[1] - 1, underPump[2] + 1},
                   {underPump[0], underPump[1] - 1, underPump[2]}, player, playerInventory);
    std::printf("host: a pipe intake in the pond at (%d, %d, %d), three pipes, a pump, two pipes and a tank east\n",
                POND_CELL[0], POND_CELL[1], POND_CELL[2]);

    const std::array<int32_t, 3> modularAt = eastOfPond(0, 4);
    const uint64_t modular = placeValidated(library, "_base_modular_tank", modularAt, 0);
    placeValidated(library, "_base_tank_tower", {modularAt[0], modularAt[1] + 2, modularAt[2]}, 0, 0);
    placeValidated(library, "_base_tank_top", {modularAt[0] + 2, modularAt[1] + 2, modularAt[2]}, 0, 1);
    // Zeroed first, so a poll that writes nothing prints zeros along with the "no record" note.
    ModularTankRecord modularRecord{};
    const auto poll = [&](const char* exportName, uint64_t id, void* record) {
        return library.get<native::PollingRecordFn>(exportName)(id, record) == 1;
    };
    const bool polled = poll("modularFluidTankEntity_queryPollingData", modular, &modularRecord);
    std::printf("host: a modular tank with %u tower(s) and %u top(s): capacity %.0f l%s\n", modularRecord.towers,
                modularRecord.tops, modularRecord.capacity_l, polled ? "" : " (no record)");

    uint64_t segment[8] = {};
    int32_t listed = 0;
    int32_t segmentSize = 0;
    // The capacity argument 8 has to equal the length of the segment array, since the export sees
    // only a pointer.
    library.get<native::SegmentPreviewFn>("EmptyFluidBoxSegmentEvent_renderHandler")(pipes.front(), segment, 8,
                                                                                     &listed, &segmentSize);
    std::printf("host: the segment of the first pipe holds %d buildings (the pump joins both runs)\n", segmentSize);
    // The pipes are in west to east order: the front one touches the intake and the back one
    // touches the tank.
    return {intake, pump, tank, pipes};
}

uint64_t playFluidMachines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                           bool desync, bool paced) {
    const FluidMachinesScene scene = placeFluidMachines(library, player, playerInventory);
    const uint64_t intake = scene.intake;
    const uint64_t pump = scene.pump;
    const uint64_t tank = scene.tank;
    const std::vector<uint64_t>& pipes = scene.pipes;
    const auto poll = [&](const char* exportName, uint64_t id, void* record) {
        return library.get<native::PollingRecordFn>(exportName)(id, record) == 1;
    };

    const auto handheld = library.get<native::HandheldDataFn>("fluidBoxManager_getHandheldData");
    playTicks(library, firstTick, FLUID_MACHINE_SECONDS * 60, desync, paced, [&](uint64_t) {
        uint64_t first = 0;
        float litres = 0.0f;
        int32_t others = 0;
        float otherLitres = 0.0f;
        int32_t segmentElements = 0;
        uint64_t element1 = 0;
        uint64_t element2 = 0;
        handheld(intake, &first, &litres, &others, &otherLitres, &segmentElements, &element1, &element2);
        // Printed before the second handheld read below, which reuses first and litres and
        // overwrites them.
        std::printf("host:   intake box %s %.3f l;", elementName(first), litres);
        PumpRecord pumpRecord{};
        poll("pumpEntity_queryPollingData", pump, &pumpRecord);
        std::printf(" pump enabled %u, grid power %u;", pumpRecord.header[0], pumpRecord.header[4]);
        native::TankPollingRecord tankRecord{};
        poll("tankEntity_queryPollingData", tank, &tankRecord);
        std::printf(" tank %.3f l;", tankRecord.content_l);
        // Reads from the far end of the line, next to the tank, so the printed element shows what
        // the segment holds on that side of the pump.
        handheld(pipes.back(), &first, &litres, &others, &otherLitres, &segmentElements, &element1, &element2);
        std::printf(" segment: %d element(s), first %s\n", segmentElements, elementName(element1));
    });
    return firstTick + FLUID_MACHINE_SECONDS * 60;
}

}  // namespace host
