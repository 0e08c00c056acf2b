#include "host/MinecartDepots.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/ItemRendering.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// A pit below the ground east of the base: the depot at its east end, its line running
// west into the rock, with stone and a vein's xenoferrite core ahead of it (hand ore is
// flagged as a block the miner stops at).
constexpr int32_t PIT_Y = 120;
constexpr std::array<int32_t, 3> DEPOT_AT = {104, PIT_Y, -52};
constexpr int32_t PIT_WEST_X = 96;
constexpr int32_t PIT_EAST_X = 113;
constexpr int32_t PIT_NORTH_Z = -54;
constexpr int32_t PIT_SOUTH_Z = -46;
constexpr int32_t PIT_HEIGHT = 6;
// The ore ahead of the line: two blocks deep, from this x west.
constexpr int32_t ORE_EAST_X = 89;
constexpr int32_t TRACK_ITEMS = 8;
constexpr int32_t DEPOT_BIOMASS = 50;
constexpr int DEPOT_SECONDS_ON = 100;
constexpr int DEPOT_SECONDS_MAX_OFF = 60;
// Two days of the sky trade's sales (4,500 ticks each).
constexpr uint64_t DEPOT_SCENE_TICKS = 9000;
constexpr int32_t PIECE_SLOTS = 400;

#pragma pack(push, 1)
struct DepotRecord {
    uint8_t header[6];
    uint8_t unused6[2];
    uint64_t outputInventoryId;
    int32_t outputInventory[3];
    int32_t railMinerInventory[3];
    int16_t railMinerLockedItem;
    int16_t railMinerItem;
    int32_t railMinerCount;
    uint8_t railMinerLocked;
    uint8_t unused49[3];
    int32_t inputInventory[3];
    int16_t inputLockedItem;
    int16_t inputItem;
    int32_t inputCount;
    uint8_t inputLocked;
    uint8_t unused73[3];
    int32_t segmentSlotLength;
    int32_t currentState;
    int32_t railMinerState;
    uint8_t transitionInProgress;
    uint8_t displayState;
    uint16_t transitionTickTimer;
    uint8_t drilling;
    uint8_t minerFull;
    uint8_t transitionState;
    uint8_t missingTracks;
};
#pragma pack(pop)
static_assert(sizeof(DepotRecord) == 96);

using DepotFn = void (*)(uint64_t depotId);
using DepotPollingFn = bool (*)(uint64_t depotId, DepotRecord* record);
using MinerPositionFn = bool (*)(uint64_t depotId, float* position, float* rotation);

class MinecartDepotScene {
public:
    MinecartDepotScene(const NativeLibrary& library, uint64_t player, uint64_t inventory, uint64_t tick, bool desync,
                       bool paced)
        : library_(library), player_(player), inventory_(inventory), tick_(tick), desync_(desync), paced_(paced),
          polling_(library.get<DepotPollingFn>("minecartDepotEntity_queryPollingData")),
          count_(library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById")),
          minerPosition_(library.get<MinerPositionFn>("minecartDepotEntity_getRailMinerPositionData")),
          minecartBlock_(library.get<MinecartBlockFn>("buildingManager_queryMinecartRenderingData")) {}

    // The depot's chunk holds the first pieces of its line, whose segment draws its minecarts.
    void showDepotChunk() const { centreItemRenderingOn(library_, chunkIdOfBlock(DEPOT_AT[0], DEPOT_AT[2])); }

    // Clears the pit, lays the ore ahead, places the depot, two pieces, the power and the
    // loader line; false when any of it failed.
    bool build() {
        const auto terrainOf = library_.get<native::TerrainPtrFn>("chunkManager_getTerrainPtr");
        const auto setBlock = [&](int32_t x, int32_t y, int32_t z, uint8_t value) {
            uint8_t* terrain = terrainOf(chunkIdOfBlock(x, z));
            if (terrain != nullptr) {
                terrain[static_cast<uint32_t>(y) * 1024 + static_cast<uint32_t>(z & 31) * 32 +
                        static_cast<uint32_t>(x & 31)] = value;
            }
        };
        for (int32_t x = PIT_WEST_X; x <= PIT_EAST_X; ++x) {
            for (int32_t y = PIT_Y; y < PIT_Y + PIT_HEIGHT; ++y) {
                for (int32_t z = PIT_NORTH_Z; z <= PIT_SOUTH_Z; ++z) {
                    setBlock(x, y, z, 0);
                }
            }
        }
        for (int32_t x = ORE_EAST_X - 3; x <= ORE_EAST_X; ++x) {
            for (int32_t y = PIT_Y; y < PIT_Y + 2; ++y) {
                for (int32_t z = DEPOT_AT[2]; z < DEPOT_AT[2] + 4; ++z) {
                    setBlock(x, y, z, sampleOreVein().core);
                }
            }
        }
        depot_ = placeValidated(library_, "_base_minecart_depot_i", DEPOT_AT, 0);
        const uint64_t first = placeValidated(library_, "_base_minecart_track_i", {DEPOT_AT[0] - 4, PIT_Y, DEPOT_AT[2]}, 0);
        const uint64_t second = placeValidated(library_, "_base_minecart_track_i", {DEPOT_AT[0] - 8, PIT_Y, DEPOT_AT[2]}, 0);
        // The pole and the burner north of the depot, a line from the burner to the pole and
        // one on to the depot.
        const uint64_t pole = placeValidated(library_, "_base_power_pole_i", {DEPOT_AT[0], PIT_Y, PIT_NORTH_Z}, 0);
        const uint64_t burner =
            placeValidated(library_, "_base_burner_generator_i", {DEPOT_AT[0] + 3, PIT_Y, PIT_NORTH_Z}, 0);
        const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
        library_.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(inventory_, lineItem, 2, 0);
        const auto connect = library_.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
        bool joined = true;
        for (const auto& line : {std::array<uint64_t, 2>{burner, pole}, std::array<uint64_t, 2>{pole, depot_}}) {
            int32_t kind = -1;
            uint64_t item = 0;
            joined = connect(player_, lineItem, line[0], line[1], &kind, &item) && joined;
        }
        const bool fuelled =
            fillWithItems(library_, inventory_, templateId(TemplateKind::Item, "_base_biomass"), DEPOT_BIOMASS);
        library_.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(burner, player_);
        // East of the depot: an output loader, a belt and an input loader into a storage,
        // under a floor that a generator on its east end feeds.
        const int32_t loaderZ = DEPOT_AT[2] + 1;
        const int32_t east = DEPOT_AT[0] + 3;
        bool loaders = placeValidated(library_, "_base_loader_i", {east, PIT_Y, loaderZ}, FACING_EAST, OUTPUT_LOADER) != 0;
        loaders = placeValidated(library_, "_base_conveyor_i", {east + 1, PIT_Y, loaderZ}, 0) != 0 && loaders;
        loaders =
            placeValidated(library_, "_base_loader_i", {east + 2, PIT_Y, loaderZ}, FACING_WEST, INPUT_LOADER) != 0 && loaders;
        storage_ = placeValidated(library_, "_base_logistic_container_i", {east + 3, PIT_Y, loaderZ}, 0);
        const bool powered =
            powerFromFloor(library_, {east + 2, PIT_Y + 1, loaderZ}, {east, PIT_Y + 1, loaderZ}, player_, inventory_);
        // The rail miner and the track items into the depot, as the player puts them in.
        const auto accessor = library_.get<native::InventoryAccessorsFn>("buildingManager_getInventoryAccessors");
        const auto add = library_.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
        uint64_t minerSlot = 0;
        uint64_t input = 0;
        accessor(depot_, 1, &minerSlot);
        accessor(depot_, 2, &input);
        const bool stocked = add(minerSlot, templateId(TemplateKind::Item, "_base_rail_miner"), 1, 0) &&
                             add(input, templateId(TemplateKind::Item, "_base_minecart_track_i"), TRACK_ITEMS, 0);
        storageInventory_ = storageInventory(library_, storage_);
        const bool placed = depot_ != 0 && first != 0 && second != 0 && joined && fuelled && loaders &&
                            storage_ != 0 && powered && stocked;
        std::printf("host: minecart depot %016llx in a pit at (%d, %d, %d) with two track pieces west of it, a "
                    "pole and a burner, a loader line into a storage, a rail miner and %d track items: %s\n",
                    static_cast<unsigned long long>(depot_), DEPOT_AT[0], DEPOT_AT[1], DEPOT_AT[2], TRACK_ITEMS,
                    placed ? "placed" : "not all placed");
        return placed;
    }

    void toggle(const char* what) {
        library_.get<DepotFn>("minecartDepotEntity_processTransitionEvent")(depot_);
        std::printf("host: the minecart depot is switched %s\n", what);
    }

    void playSecond() {
        playTicks(library_, tick_, 60, desync_, paced_, [&](uint64_t) { report(); });
        tick_ += 60;
    }

    DepotRecord poll() const {
        DepotRecord record{};
        polling_(depot_, &record);
        return record;
    }

    uint64_t tick() const { return tick_; }

private:
    // The minecarts drawn on the depot's line (the pit's floor) in the first block of a list:
    // loaded ones in the list of their ore, empty ones in the shared list, where other rail
    // objects of the world may be drawn too.
    int32_t minecartsOnLine(bool shared) const {
        const int32_t drawn = minecartBlock_(0, matrices_.data(), shared ? 1 : 0, ORE_RENDER_LIST);
        int32_t onLine = 0;
        for (int32_t i = 0; i < drawn; ++i) {
            const float* at = &matrices_[static_cast<size_t>(i) * 16 + 12];
            onLine += at[1] == static_cast<float>(PIT_Y) && at[2] >= static_cast<float>(PIT_NORTH_Z) &&
                              at[2] <= static_cast<float>(PIT_SOUTH_Z + 1)
                          ? 1
                          : 0;
        }
        return onLine;
    }

    void report() const {
        const DepotRecord record = poll();
        const uint32_t ore =
            count_(storageInventory_, templateId(TemplateKind::Item, sampleOreVein().item), 0);
        // The miner's x shows the slab it drills: its line runs west along x.
        float position[3] = {0.0f, 0.0f, 0.0f};
        float rotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        char miner[32] = "home";
        if (minerPosition_(depot_, position, rotation)) {
            std::snprintf(miner, sizeof(miner), "at x %.2f", position[0]);
        }
        std::printf("host:   depot display %u (timer %u), miner state %d%s%s%s, miner %s, %d pieces, minecarts %d "
                    "to the depot and %d back, storage %u ore\n",
                    record.displayState, record.transitionTickTimer, record.railMinerState,
                    record.drilling != 0 ? ", drilling" : "", record.minerFull != 0 ? ", full" : "",
                    record.missingTracks != 0 ? ", missing tracks" : "", miner, record.segmentSlotLength / PIECE_SLOTS,
                    minecartsOnLine(false), minecartsOnLine(true), ore);
    }

    const NativeLibrary& library_;
    uint64_t player_;
    uint64_t inventory_;
    uint64_t tick_;
    bool desync_;
    bool paced_;
    DepotPollingFn polling_;
    native::CountItemFn count_;
    MinerPositionFn minerPosition_;
    MinecartBlockFn minecartBlock_;
    mutable std::vector<float> matrices_ = std::vector<float>(RENDER_BLOCK_FLOATS);
    uint64_t depot_ = 0;
    uint64_t storage_ = 0;
    uint64_t storageInventory_ = 0;
};

}  // namespace

uint64_t playMinecartDepots(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t firstTick, bool desync, bool paced, int secondsOn) {
    MinecartDepotScene scene(library, player, playerInventory, firstTick, desync, paced);
    // Only the printed run draws them: the saved game shows the chunk no more than a loaded one would.
    if (secondsOn > 0) {
        scene.showDepotChunk();
    }
    if (!scene.build()) {
        return scene.tick();
    }
    scene.toggle("on");
    for (int second = 0; second < secondsOn; ++second) {
        scene.playSecond();
    }
    if (secondsOn < DEPOT_SECONDS_ON) {
        return scene.tick();
    }
    scene.toggle("off");
    for (int second = 0; second < DEPOT_SECONDS_MAX_OFF && scene.poll().transitionInProgress != 0; ++second) {
        scene.playSecond();
    }
    std::printf("host: the minecart depot is off again: %s\n", scene.poll().transitionInProgress == 0 ? "yes" : "no");
    // The scene takes whole sky-trade days, so that the scenes after it keep their phase.
    const uint64_t end = firstTick + DEPOT_SCENE_TICKS;
    if (scene.tick() >= end) {
        return scene.tick();
    }
    return playTicksUntil(library, scene.tick(), end - scene.tick(), paced, [] { return false; });
}

}  // namespace host
