/*
 * Builds a two-level freight line joined by an elevator pair and watches goods move both ways
 * through it. placeScene places the machines, powers both levels and stocks the two source
 * storages, and placeFreightElevator exposes just that step. playFreightElevator goes on to
 * recentre the chunk window, run the ticks and, in each report, drain the polling events, count
 * the drawn containers and read the upper storages. The link states live outside the report
 * callback, so they carry over from one report to the next.
 */
#include "host/FreightElevators.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/ItemRendering.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// Over the base's north-west chunk, which the base shows within the camera frustum.
constexpr int32_t FREIGHT_X = -30;
constexpr int32_t FREIGHT_Y = 212;
constexpr int32_t FREIGHT_Z = -26;
// The top part stands this far above the bottom part (a shaft of ten levels).
constexpr int32_t FREIGHT_RISE = 11;
// The bottom part stands at the fifth cell of its line, the top part above it.
constexpr int32_t FREIGHT_PART_X = FREIGHT_X + 4;
constexpr int32_t FREIGHT_ORE = 40;
constexpr int32_t FREIGHT_PLATES = 20;
constexpr uint64_t FREIGHT_SECONDS = 6;
constexpr uint64_t FREIGHT_LINK_EVENT = 5;

// What the playing part needs after placement. bottom and top are the elevator parts, and bottom
// is matched against event ids. receiving and feedingDown are the two storages on the upper level.
// The ore storage is left out because it is only needed while being filled.
struct FreightScene {
    uint64_t bottom = 0;
    uint64_t top = 0;
    uint64_t receiving = 0;
    uint64_t feedingDown = 0;
};

// Turns an offset in the scene into world coordinates, dx to the east and dy upwards, with z
// fixed. The top part at (4, 11) stands at (-26, 223, -26).
std::array<int32_t, 3> freightAt(int32_t dx, int32_t dy) {
    return {FREIGHT_X + dx, FREIGHT_Y + dy, FREIGHT_Z};
}

// The top part: item mode 1, validated as every placement.
uint64_t placeTopPart(const NativeLibrary& library) {
    const auto validate =
        library.get<native::ValidateConstructionFn>("buildingManager_validateConstruction_buildableEntityWrapper");
    const auto construct = library.get<native::ConstructFn>("buildingManager_constructBuildableWrapper");
    const std::array<int32_t, 3> at = freightAt(4, FREIGHT_RISE);
    // The identity quaternion, meaning no rotation. The same array goes to validation and
    // construction, so the pose that was checked is the pose that is built.
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t reason = 0;
    // Stops before anything is constructed when the spot is refused, and carries the reason code
    // into the exception text.
    if (validate(at.data(), 0, rotation, buildingId("_base_freight_elevator"), &reason, 0) != 1) {
        throw std::runtime_error("the freight elevator's top part does not fit: reason " + std::to_string(reason));
    }
    return construct(at.data(), buildingId("_base_freight_elevator"), 1, 0, rotation, 0, 0, 0, 0, 0);
}

FreightScene placeScene(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    FreightScene scene;
    // Below: storage, output loader, belt, input loader, the bottom part.
    const uint64_t ore = placeValidated(library, "_base_logistic_container_i", freightAt(0, 0), 0);
    placeValidated(library, "_base_loader_i", freightAt(1, 0), FACING_EAST, OUTPUT_LOADER);
    placeValidated(library, "_base_conveyor_i", freightAt(2, 0), 0);
    placeValidated(library, "_base_loader_i", freightAt(3, 0), FACING_WEST, INPUT_LOADER);
    scene.bottom = placeValidated(library, "_base_freight_elevator", freightAt(4, 0), 0);
    // Above: the plates' storage feeding the top part from the west, the top part, and its
    // output east into the receiving storage.
    scene.feedingDown = placeValidated(library, "_base_logistic_container_i", freightAt(0, FREIGHT_RISE), 0);
    placeValidated(library, "_base_loader_i", freightAt(1, FREIGHT_RISE), FACING_EAST, OUTPUT_LOADER);
    placeValidated(library, "_base_conveyor_i", freightAt(2, FREIGHT_RISE), 0);
    placeValidated(library, "_base_loader_i", freightAt(3, FREIGHT_RISE), FACING_WEST, INPUT_LOADER);
    scene.top = placeTopPart(library);
    // The output side starts at dx 6 because the top part begins at dx 4 and takes up two cells.
    placeValidated(library, "_base_loader_i", freightAt(6, FREIGHT_RISE), FACING_EAST, OUTPUT_LOADER);
    placeValidated(library, "_base_conveyor_i", freightAt(7, FREIGHT_RISE), 0);
    placeValidated(library, "_base_loader_i", freightAt(8, FREIGHT_RISE), FACING_WEST, INPUT_LOADER);
    scene.receiving = placeValidated(library, "_base_logistic_container_i", freightAt(9, FREIGHT_RISE), 0);
    // Each level is powered separately, one cell above its machines. The end cells lie over the
    // first and last loader of the level: dx 1 and 3 below, dx 1 and 8 above.
    powerFromFloor(library, freightAt(1, 1), freightAt(3, 1), player, playerInventory);
    powerFromFloor(library, freightAt(1, FREIGHT_RISE + 1), freightAt(8, FREIGHT_RISE + 1), player, playerInventory);
    // The second fill is tried only if the first succeeded, so "yes" means that both storages were
    // stocked.
    const bool filled = fillWithOre(library, storageInventory(library, ore), FREIGHT_ORE) &&
                        fillWithItems(library, storageInventory(library, scene.feedingDown),
                                      templateId(TemplateKind::Item, "_base_xenoferrite_plates"), FREIGHT_PLATES);
    std::printf("host: freight elevator parts %016llx at (%d, %d, %d) and %016llx %d levels above, ore below (%d) "
                "and plates above (%d) stored: %s\n",
                static_cast<unsigned long long>(scene.bottom), FREIGHT_PART_X, FREIGHT_Y, FREIGHT_Z,
                static_cast<unsigned long long>(scene.top), FREIGHT_RISE, FREIGHT_ORE, FREIGHT_PLATES,
                filled ? "yes" : "no");
    return scene;
}

}  // namespace

void placeFreightElevator(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    placeScene(library, player, playerInventory);
}

uint64_t playFreightElevator(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                             uint64_t firstTick, bool desync, bool paced) {
    const FreightScene scene = placeScene(library, player, playerInventory);
    // The item rendering draws the rings around the window's centre, which the scenes before
    // may have moved away: its containers are drawn around its own chunk.
    library.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(
        chunkIdOfBlock(FREIGHT_PART_X, FREIGHT_Z));
    const auto poll = library.get<native::PollEventsFn>("pollingManager_pollEvents");
    const auto blockCount = library.get<int32_t (*)()>("buildingManager_queryFreightContainerRenderingDataVectorCount");
    const auto block = library.get<int32_t (*)(uint32_t, float*)>("buildingManager_queryFreightContainerRenderingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    // Inventory ids are looked up once here and reused by the report, whereas the link states
    // arrive only through events.
    const uint64_t receiving = storageInventory(library, scene.receiving);
    const uint64_t feedingDown = storageInventory(library, scene.feedingDown);
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    // Zero until the first link event for that part arrives; afterwards the last state seen is
    // printed again in reports without a new event.
    uint64_t bottomState = 0;
    uint64_t topState = 0;
    // Both buffers are allocated once and reused by each report. matrices has to hold one full
    // render block, because the export gets no size.
    std::vector<PollingEvent> events(4096);
    std::vector<float> matrices(RENDER_BLOCK_FLOATS);
    // The shaft's centre: upward containers are drawn west of it, downward ones east.
    const float centreX = static_cast<float>(FREIGHT_PART_X) + 1.0f;
    playTicks(library, firstTick, FREIGHT_SECONDS * 60, desync, paced, [&](uint64_t) {
        // A full batch suggests that more events are waiting, so the loop polls again; a shorter
        // one ends it. With 5000 waiting events it would read 4096, then 904, and stop.
        for (int32_t got = poll(events.data(), static_cast<int32_t>(events.size())); got > 0;
             got = got == static_cast<int32_t>(events.size()) ? poll(events.data(), got) : 0) {
            for (int32_t i = 0; i < got; ++i) {
                const PollingEvent& event = events[static_cast<size_t>(i)];
                // Checks the kind first, since the value at offset 8 is read only for game object
                // updates. Events that do not match are skipped.
                if (event.kind != PollingEventKind::GAME_OBJECT_UPDATE || event.get<uint64_t>(8) != FREIGHT_LINK_EVENT) {
                    continue;
                }
                // For a link event the entity id is at offset 16 and the state at offset 24.
                // Events are handled in batch order, so the last one for a part wins.
                const uint64_t id = event.get<uint64_t>(16);
                (id == scene.bottom ? bottomState : topState) = event.get<uint64_t>(24);
            }
        }
        // Counted afresh in each report, so the numbers are the containers drawn at that moment
        // and not a running total.
        int32_t up = 0;
        int32_t down = 0;
        for (int32_t b = 0; b < blockCount(); ++b) {
            // Each call overwrites matrices from the start, so a block has to be counted before
            // the next one is fetched. The return value is the number of containers in it.
            const int32_t drawn = block(static_cast<uint32_t>(b), matrices.data());
            // A container takes 16 floats, and element 12 of its matrix is the x position; for i =
            // 2 that is index 44. The centre is -26 + 1 = -25, so x -25.5 counts as up, while -25
            // or more counts as down.
            for (int32_t i = 0; i < drawn; ++i) {
                (matrices[static_cast<size_t>(i) * 16 + 12] < centreX ? up : down) += 1;
            }
        }
        // The first count should grow as ore arrives above, and the second should shrink from 20
        // as plates leave for the elevator.
        std::printf("host:   freight elevator: bottom state %llu, top state %llu, containers %d up and %d down; "
                    "storage above %u ore, plates storage %u\n",
                    static_cast<unsigned long long>(bottomState), static_cast<unsigned long long>(topState), up, down,
                    count(receiving, ore, 0), count(feedingDown, plates, 0));
    });
    // Six seconds at 60 ticks make 360, so the next scene starts at firstTick + 360.
    return firstTick + FREIGHT_SECONDS * 60;
}

}  // namespace host
