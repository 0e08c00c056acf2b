/*
 * Gives the assembly-line machine templates their data through the library's exports, then builds
 * one line of them along +x, configures it and runs it while printing a report. Registration has
 * to come before the line is played, because the play function places those same templates.
 * Placement answers an entity id, with 0 meaning failure; these ids are then the handles for
 * configuring, filling and polling the machines. Positions derive from MACHINE_X, MACHINE_Y and
 * MACHINE_Z, and the offsets registered for a machine's inputs and outputs must agree with where
 * its neighbours are placed.
 */
#include "host/AssemblyLineMachines.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/AssemblyLineExportTypes.h"
#include "host/ContentHash.h"
#include "host/FluidExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TemplateExportTypes.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr int32_t MACHINE_PIECE = 2250;
constexpr int32_t MACHINE_SPEED = 25;
constexpr uint32_t END_CONSUMER_CAPACITY = 10;
// At 60 ticks a second this makes a run of 40 * 60 = 2400 ticks.
constexpr uint64_t MACHINE_SECONDS = 40;
// North of the first line and above the pipe, in the air.
constexpr int32_t MACHINE_Y = 170;
constexpr int32_t MACHINE_Z = 30;
// The westernmost block of the line, where the kits' storage stands; the end consumer is at x +
// 13, so the row spans x -20 to -7.
constexpr int32_t MACHINE_X = -20;
constexpr int32_t MACHINE_KITS = 40;
constexpr int32_t MACHINE_PLATES = 100;


// A storage full of the item with an output loader and a conveyor that run along
// orientation toward the block at.
bool machineSupply(const NativeLibrary& library, std::array<int32_t, 3> at, std::array<int32_t, 3> step,
                   uint8_t orientation, const char* item, int32_t count) {
    // Walks the given number of blocks against step, keeping y. For the kits, at is (-17, 170, 30)
    // and step (1, 0, 0), so the storage lands at x -20, the loader at -19 and the belt at -18,
    // right before the target block.
    const auto back = [&](int32_t blocks) {
        return std::array<int32_t, 3>{at[0] - blocks * step[0], at[1], at[2] - blocks * step[2]};
    };
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", back(3), 0);
    // orientation has to name the same direction as step: the callers pair 0 with (1, 0, 0) and 3
    // with (0, 0, 1). A mismatch would leave the loader and the belt pointing away from the
    // target.
    const uint64_t loader = placeValidated(library, "_base_loader_i", back(2), orientation, OUTPUT_LOADER);
    const uint64_t belt = placeValidated(library, "_base_conveyor_i", back(1), orientation);
    // The three placements have all been tried by now, but filling is reached only when each id is
    // nonzero, so no inventory is looked up for a storage that was not placed.
    return storage != 0 && loader != 0 && belt != 0 &&
           fillWithItems(library, storageInventory(library, storage), itemId(item), count);
}

// The highest error code of the items near the block (0 when none waits).
uint32_t waitingCode(const NativeLibrary& library, std::array<int32_t, 3> at) {
    const auto query = library.get<native::QueryAlCollidersFn>("buildingManager_queryAssemblyLineObjectColliders");
    const auto populate =
        library.get<native::PopulateAlCollidersFn>("buildingManager_populateAssemblyLineColliderData");
    const auto details = library.get<native::AlItemDetailsFn>("AssemblyLineSystem_getAlItemDetails");
    uint32_t code = 0;
    // The colliders come in containers chained by handle: the query gives the first, each populate
    // call gives the next, and a negative handle ends the walk. With no container at all the loop
    // is skipped and the code stays 0.
    for (int32_t container = query(at.data()); container >= 0;) {
        std::array<native::AlColliderEntry, 64> entries{};
        const void* objectTemplate = nullptr;
        uint32_t count = 0;
        const int32_t next = populate(container, entries.data(), entries.size(), &objectTemplate, &count);
        for (uint32_t i = 0; i < count; ++i) {
            AlItemDetails item{};
            // An item whose details can't be read is left out of the result. Codes 0, 3 and 1 on
            // three items would give 3.
            if (details(entries[i].itemId, &item)) {
                code = std::max<uint32_t>(code, item.errorCode);
            }
        }
        container = next;
    }
    return code;
}

}  // namespace

void registerAssemblyLineMachineContent(const NativeLibrary& library, uint64_t spline) {
    // Block offsets relative to the machine's anchor. They are passed in pairs along the direction
    // of travel: west then here for what enters, here then east for what leaves.
    const int32_t here[3] = {0, 0, 0};
    const int32_t east[3] = {1, 0, 0};
    const int32_t west[3] = {-1, 0, 0};
    const int32_t south[3] = {0, 0, -1};
    const auto producerData = library.get<native::AlProducerDataFn>("templateManager_botTypeSpecific_AL_ProducerEntity");
    producerData(buildingId("_base_al_producer"), 0, MACHINE_PIECE, MACHINE_PIECE, MACHINE_SPEED, west, here,
                 here, east, spline, spline);
    // Differs from the producer's call only in the template and the second argument, 1 instead of
    // 0; this is the machine that later receives the painting action rather than a plain one.
    producerData(buildingId("_base_al_painter"), 1, MACHINE_PIECE, MACHINE_PIECE, MACHINE_SPEED, west, here, here,
                 east, spline, spline);
    // The producer's plates come on a belt from the south, the painter's paint from a pipe
    // south of it.
    library.get<native::EnableComponentFn>("templateManager_enableComponent_ConveyorConnectionManager")(
        buildingId("_base_al_producer"));
    // The connection manager has to be enabled on the template before a connection is registered
    // with it. South to here means the belt comes in from the block at z - 1, which is where the
    // plates' conveyor is placed.
    library.get<native::RegisterConveyorConnectionFn>(
        "templateManager_component_ConveyorConnectionManager_registerConnection")(buildingId("_base_al_producer"),
                                                                                  south, here, 1);
    const uint64_t painter = buildingId("_base_al_painter");
    library.get<native::EnableFluidBoxManagerFn>("templateManager_enableComponent_FluidBoxManager")(painter, 0);
    // The returned index identifies the box for the connector registered next, so the order is
    // manager, box, connector.
    const uint32_t paintBox = library.get<native::RegisterIOFluidBoxFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBox")(painter, 0, 0, 50.0f, 600.0f, 1, 0);
    // The offsets run from the machine's own block outward, the reverse of the conveyor connection
    // above. South is again z - 1, where the pipe is placed.
    library.get<native::RegisterIOFluidBoxConnectorFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBoxConnector")(painter, paintBox, 0, here, south);

    // Three lanes along +x at z 0, 1, 2 of a building three blocks deep, fed in the middle.
    const int32_t lane[3][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    // The neighbours of each lane just outside the building, one block east and one block west,
    // indexed like lane.
    const int32_t laneEast[3][3] = {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}};
    const int32_t laneWest[3][3] = {{-1, 0, 0}, {-1, 0, 1}, {-1, 0, 2}};
    // One input, laneWest[1] to lane[1], and three outputs, lane[i] to laneEast[i]. That makes
    // four paths, hence four piece values and four splines; the counts have to stay in step.
    library.get<native::AlSplitterDataFn>("templateManager_botTypeSpecific_AL_SplitterEntity")(
        buildingId("_base_al_splitter"), MACHINE_SPEED, MACHINE_PIECE, MACHINE_PIECE, MACHINE_PIECE,
        MACHINE_PIECE, laneWest[1], lane[1], lane[0], laneEast[0], lane[1], laneEast[1], lane[2], laneEast[2], spline,
        spline, spline, spline);
    // The splitter mirrored: three inputs from the west, then a single output through the middle
    // lane. Here the argument list carries seven piece values and seven splines, as the middle
    // lane is cut into more pieces than one per path.
    library.get<native::AlMergerDataFn>("templateManager_botTypeSpecific_AL_MergerEntity")(
        buildingId("_base_al_merger"), MACHINE_SPEED, MACHINE_PIECE, MACHINE_PIECE, MACHINE_PIECE, MACHINE_PIECE,
        MACHINE_PIECE, MACHINE_PIECE, MACHINE_PIECE, laneWest[0], lane[0], laneWest[1], lane[1], laneWest[2], lane[2],
        lane[1], laneEast[1], spline, spline, spline, spline, spline, spline, spline);
    const uint64_t consumer = buildingId("_base_al_end_consumer");
    library.get<native::AlEndConsumerDataFn>("templateManager_botTypeSpecific_AL_EndConsumer")(
        consumer, END_CONSUMER_CAPACITY, MACHINE_PIECE, MACHINE_SPEED, west, here, spline);
    // Both points are offsets from the consumer's anchor, straight above it: one block up, then
    // three.
    const int32_t landing[3] = {0, 1, 0};
    const int32_t afterLanding[3] = {0, 3, 0};
    library.get<native::PushAlInteractionPointFn>("templateManager_botTypeSpecific_salesALItemWarehouse_pushInteractionPoint")(
        consumer, landing, 0.0f, afterLanding, 2);
    // The frame is sold: a sales item needs its currency.
    library.get<native::RegisterSalesItemDataFn>("templateManager_itTypeSpecific_registerSalesItemData")(
        itemId("_base_frame"), itemId("_base_technum_rods"), 1, 0);
}

// Placement uses this function, but the report's waitingCode call spells the same block as x + 13,
// so the two have to change together. With the present constants it is (-7, 170, 30).
std::array<int32_t, 3> machineEndConsumerAnchor() {
    return {MACHINE_X + 13, MACHINE_Y, MACHINE_Z};
}

uint64_t playAssemblyLineMachines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                                  uint64_t firstTick, bool desync, bool paced) {
    const int32_t y = MACHINE_Y;
    const int32_t z = MACHINE_Z;
    const int32_t x = MACHINE_X;
    // Ends right before the start station at x + 3: storage at x, loader at x + 1, belt at x + 2.
    bool placed = machineSupply(library, {x + 3, y, z}, {1, 0, 0}, 0, "_base_frame_kit", MACHINE_KITS);
    const uint64_t start = placeValidated(library, "_base_al_start", {x + 3, y, z}, 0);
    // The call stands to the left of && placed here and below, so that short-circuiting never
    // skips a placement after an earlier one failed.
    placed = placeValidated(library, "_base_al_rail", {x + 4, y, z}, 0) != 0 && placed;
    // Orientation 3 runs +z: the plates' belt from the south.
    placed = machineSupply(library, {x + 5, y, z}, {0, 0, 1}, 3, "_base_xenoferrite_plates", MACHINE_PLATES) && placed;
    const uint64_t producer = placeValidated(library, "_base_al_producer", {x + 5, y, z}, 0);
    placed = placeValidated(library, "_base_al_rail", {x + 6, y, z}, 0) != 0 && placed;
    const uint64_t pipe = placeValidated(library, "_base_pipe_i", {x + 7, y, z - 1}, 0);
    const uint64_t painter = placeValidated(library, "_base_al_painter", {x + 7, y, z}, 0);
    placed = placeValidated(library, "_base_al_rail", {x + 8, y, z}, 0) != 0 && placed;
    // Anchored one block south of the line, because its input was registered on the middle lane:
    // offsets 0, 1 and 2 cover z - 1 to z + 1, which puts the middle on z. The merger is anchored
    // the same way, so its output returns to the line's row.
    const uint64_t splitter = placeValidated(library, "_base_al_splitter", {x + 9, y, z - 1}, 0);
    for (int32_t laneZ = z - 1; laneZ <= z + 1; ++laneZ) {
        placed = placeValidated(library, "_base_al_rail", {x + 10, y, laneZ}, 0) != 0 && placed;
    }
    const uint64_t merger = placeValidated(library, "_base_al_merger", {x + 11, y, z - 1}, 0);
    placed = placeValidated(library, "_base_al_rail", {x + 12, y, z}, 0) != 0 && placed;
    const uint64_t consumer = placeValidated(library, "_base_al_end_consumer", machineEndConsumerAnchor(), 0);
    placed = placed && start != 0 && producer != 0 && pipe != 0 && painter != 0 && splitter != 0 && merger != 0 &&
             consumer != 0;
    std::printf("host: assembly-line machines at (%d, %d, %d) east: start, producer %016llx, painter %016llx, "
                "splitter %016llx onto three lanes, merger %016llx, end consumer %016llx: %s\n",
                x + 3, y, z, static_cast<unsigned long long>(producer), static_cast<unsigned long long>(painter),
                static_cast<unsigned long long>(splitter), static_cast<unsigned long long>(merger),
                static_cast<unsigned long long>(consumer), placed ? "placed" : "not all placed");
    // No tick has run yet, so firstTick goes back unchanged and the caller's tick numbering
    // carries on without a gap. What was placed stays in the world.
    if (!placed) {
        return firstTick;
    }
    // A floor block and a generator over each supply's loader.
    const std::array<std::array<int32_t, 3>, 2> overLoaders = {{{x + 1, y + 1, z}, {x + 5, y + 1, z - 2}}};
    for (const std::array<int32_t, 3>& overLoader : overLoaders) {
        powerFromFloor(library, overLoader, overLoader, player, playerInventory);
    }
    const uint64_t frame = caseInsensitiveStringHash("alot__base_frame");
    library.get<native::SetAlotFn>("alStartEntity_setAlot")(start, player, frame);
    library.get<native::AlSetActionFn>("alProducerEntity_setAction")(producer, player,
                                                                    caseInsensitiveStringHash("alpa__base_frame_weld"));
    // The painting calls build on one another: the action is chosen first, then its steps are set,
    // and the finalize call closes the configuration.
    library.get<native::AlSetPaintingActionFn>("alProducerEntity_setPaintingAction")(painter, 0, frame);
    const auto step = library.get<native::AlSetPaintingStepFn>("alProducerEntity_setPaintingStep");
    step(painter, 0, 1, 12);
    step(painter, 0, 2, 22);
    library.get<native::AlFinalizePaintingFn>("alProducerEntity_finalizeSetPaintingAction")(painter);
    const uint32_t configured = library.get<native::AlEndConsumerSetItemFn>("alEndConsumer_setItemTemplate")(
        consumer, itemId("_base_frame"));
    std::printf("host: the line makes welded frames, painted, split and merged again; the end consumer takes frames: "
                "%u\n",
                configured);

    const auto fillPipe = library.get<native::DebugFillPipeFn>("DebugFillPipeEvent_processEvent");
    const auto empty = library.get<native::AlEndConsumerEmptyFn>("alEndConsumer_emptyItems");
    const auto polling = library.get<native::AlEndConsumerPollingFn>("alEndConsumer_queryPollingData");
    const auto producerPolling = library.get<native::AlProducerPollingFn>("alProducerEntity_queryPollingData");
    const uint64_t paint = templateId(TemplateKind::Element, "_base_paint");
    uint32_t consumed = 0;
    // Filled once before the first tick so that the painter needn't wait for the first report; the
    // callback then tops the pipe up at every report.
    fillPipe(pipe, paint);
    playTicks(library, firstTick, MACHINE_SECONDS * 60, desync, paced, [&](uint64_t) {
        fillPipe(pipe, paint);
        AL_EndConsumerPollingData state{};
        polling(consumer, &state);
        // Passed to both polling calls because they need somewhere to write; the second overwrites
        // the first, and nothing is read from it. The report uses only plates and paintBox.
        AL_ProducerEntityPollingData welder{};
        std::array<ItemBufferPollingData, 8> plates{};
        std::array<AL_ProducerIOFluidBoxPollingData, 1> paintBox{};
        // The producer is asked for its item buffers and the painter for its fluid box; the kind
        // that isn't wanted gets a null pointer with size 0.
        producerPolling(producer, &welder, plates.data(), plates.size(), nullptr, 0);
        producerPolling(painter, &welder, nullptr, 0, paintBox.data(), paintBox.size());
        // Emptying comes after polling, so state shows the consumer as it was before the host took
        // its items. The answer is the number taken: 3 in one second and 2 in the next bring
        // consumed to 5.
        const uint32_t taken = empty(consumer);
        consumed += taken;
        std::printf("host:   machines: %u frames consumed (%u this second), take-off path %u, producer plates %u, "
                    "painter paint %.2f l; waiting at producer %u, painter %u, end consumer %u\n",
                    consumed, taken, state.hasTakeOffPath, plates[0].itemCount, paintBox[0].content_l,
                    waitingCode(library, {x + 5, y, z}), waitingCode(library, {x + 7, y, z}),
                    waitingCode(library, {x + 13, y, z}));
    });
    // The first tick not yet run: starting at 1000, ticks 1000 to 3399 are played and 3400 is
    // answered.
    return firstTick + MACHINE_SECONDS * 60;
}

}  // namespace host
