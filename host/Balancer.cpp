/*
 * Places a fixed test line for a balancer, powers it, fills its source storage and hands back a
 * callback that prints how much ore has reached each output. The layout is computed outward from
 * BALANCER_X and FEED_Z, westward for the feed and eastward for the two output lanes. The output
 * storages' inventories are looked up once during placement, and the callback only counts ore in
 * them.
 */
#include "host/Balancer.h"

#include <cstdio>

#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"

namespace host {
namespace {

// The belt runs east along z 7 into the balancer's right input at x 0; its left output
// leaves along z 8.
constexpr int32_t FEED_Z = 7;
constexpr int32_t BALANCER_X = 0;
constexpr int32_t FEED_CONVEYORS = 6;
constexpr int32_t BALANCER_ORE = 60;

}  // namespace

SecondReport placeBalancerLine(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // 0 - 6 = -6, so the belt covers x -6 to -1, with the loader at -7 and the storage at -8.
    const int32_t firstConveyor = BALANCER_X - FEED_CONVEYORS;
    const uint64_t from =
        placeValidated(library, "_base_logistic_container_i", {firstConveyor - 2, GROUND_Y, FEED_Z}, 0);
    placeValidated(library, "_base_loader_i", {firstConveyor - 1, GROUND_Y, FEED_Z}, 0, OUTPUT_LOADER);
    int32_t belts = 0;
    for (int32_t x = firstConveyor; x < BALANCER_X; ++x) {
        belts += placeValidated(library, "_base_conveyor_i", {x, GROUND_Y, FEED_Z}, 0) != 0 ? 1 : 0;
    }
    const uint64_t balancer = placeValidated(library, "_base_balancer_i", {BALANCER_X, GROUND_Y, FEED_Z}, 0);
    uint64_t storages[2] = {};
    // Lane 0 continues the feed's row at z 7 and is the right output; lane 1, at z 8, is the left
    // one.
    for (int32_t lane = 0; lane < 2; ++lane) {
        const int32_t z = FEED_Z + lane;
        // Starts two blocks east of the balancer's anchor, leaving x 0 and 1 to it. Each lane gets
        // conveyors at x 2 and 3, so a complete line counts 6 + 4 = 10 belts.
        for (int32_t x = BALANCER_X + 2; x < BALANCER_X + 4; ++x) {
            belts += placeValidated(library, "_base_conveyor_i", {x, GROUND_Y, z}, 0) != 0 ? 1 : 0;
        }
        placeValidated(library, "_base_loader_i", {BALANCER_X + 4, GROUND_Y, z}, 2, INPUT_LOADER);
        storages[lane] = placeValidated(library, "_base_logistic_container_i", {BALANCER_X + 5, GROUND_Y, z}, 0);
    }
    std::printf("host: placed a balancer %016llx at (%d, %d, %d), fed by a belt from the west along z %d, and %d "
                "conveyors in all\n",
                static_cast<unsigned long long>(balancer), BALANCER_X, GROUND_Y, FEED_Z, FEED_Z, belts);
    // One floor over the feeding loader, the belt, the balancer and both lanes' loaders.
    powerFromFloor(library, {firstConveyor - 1, GROUND_Y + 1, FEED_Z}, {BALANCER_X + 4, GROUND_Y + 1, FEED_Z + 1},
                   player, playerInventory);

    const bool filled = fillWithOre(library, storageInventory(library, from), BALANCER_ORE);
    std::printf("host: the balancer's storage is filled with %d ore: %s\n", BALANCER_ORE, filled ? "yes" : "no");
    const uint64_t rightInventory = storageInventory(library, storages[0]);
    const uint64_t leftInventory = storageInventory(library, storages[1]);
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    // Captures by value, because the tick loop calls this after the function has returned and its
    // locals are gone.
    return [=](uint64_t tick) {
        std::printf("host: tick %llu: balancer storages: left %u ore, right %u ore\n",
                    static_cast<unsigned long long>(tick), count(leftInventory, ore, 0),
                    count(rightInventory, ore, 0));
    };
}

}  // namespace host
