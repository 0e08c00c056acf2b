/*
 * Builds depots with hand-made tracks and minecart queues, then times either their ticks or the
 * filling of the render lists. A queue is stored as gaps: the free slots in front of its first
 * minecart, then for each minecart the free slots behind it, which together with the minecarts
 * cover the whole line. The tick benchmark checks afterwards that the queues are still complete;
 * the rendering benchmark never ticks, so it draws the same standing minecarts in each pass.
 * Pooled minecarts and render blocks come from the library, which is why the world starts it first
 * and cleans it up last.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "bench/BenchLibrary.h"
#include "buildings/BuildingManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTrackSegment.h"
#include "transport/MinecartTracksEntity.h"
#include "transport/TransportPools.h"

// Running minecart depots: 1,000 depots, each on a line of 128 pieces (51,200 slots) with
// 10 loaded minecarts running home and 10 empty ones running out, 2,000 slots apart, the
// first 32,000 slots out: at 30 slots a tick none arrives in the 1,000 ticks timed, so every
// tick moves all 20; the miner waits out a long pause. Ticked as the building tick runs them,
// the integrity check included. "per_depot_tick": nanoseconds per depot and tick, goal at
// most 1,000. Drawing: every segment's minecarts into the render lists once a tick,
// "per_minecart": nanoseconds per minecart drawn, goal at most 50.
namespace {

constexpr int MINECART_BENCH_DEPOTS = 1000;
constexpr int MINECART_BENCH_PIECES = 128;
constexpr int32_t MINECART_BENCH_PIECE_SLOTS = 400;
constexpr int MINECART_BENCH_CARTS_EACH_WAY = 10;
constexpr int32_t MINECART_BENCH_FRONT = 32000;
constexpr int32_t MINECART_BENCH_SPACING = 2000;
constexpr int32_t MINECART_BENCH_SPEED = 30;
constexpr int MINECART_BENCH_TICKS = 1000;
// 30 slots x 1,000 ticks = 30,000, so the first minecart still has 2,000 of its 32,000 slots to
// go. Raising the speed or the ticks means moving the front out too.
static_assert(MINECART_BENCH_FRONT + 49 > MINECART_BENCH_SPEED * MINECART_BENCH_TICKS, "no minecart arrives");
// The tenth minecart starts at 32,000 + 9 x 2,000 = 50,000; with 99 more slots that is 50,099 of
// the line's 51,200.
static_assert(MINECART_BENCH_FRONT + (MINECART_BENCH_CARTS_EACH_WAY - 1) * MINECART_BENCH_SPACING + 99 <=
                  MINECART_BENCH_PIECES * MINECART_BENCH_PIECE_SLOTS,
              "the queue fits on the line");

class MinecartBenchWorld {
public:
    MinecartBenchWorld() {
        startBenchLibraryWithGameTemplates();
        ore.id = 9401;
        ore.identifier = "bench_ore";
        ore.stackSize = 100;
        ore.renderIdx = 0;
        miner.id = 9402;
        miner.identifier = "bench_rail_miner";
        miner.flags = 0x100;
        miner.railMinerSlotLength = 2 * MINECART_BENCH_PIECE_SLOTS;
        miner.railMinerSpeed = 20;
        miner.minecartSpeed = MINECART_BENCH_SPEED;
        trackTemplate.id = 9403;
        trackTemplate.identifier = "bench_minecart_track";
        trackTemplate.typeCode = BuildableTypeCode::MINECART_TRACKS;
        trackTemplate.size = {4, 1, 4};
        trackTemplate.typeSpecificData.minecartTracksData = {{0, 0, 1}, {3, 0, 1}, 2, 0, MINECART_BENCH_PIECE_SLOTS};
        depotTemplate.id = 9404;
        depotTemplate.identifier = "bench_minecart_depot";
        depotTemplate.typeCode = BuildableTypeCode::MINECART_DEPOT;
        depotTemplate.size = {3, 3, 4};
        depotTemplate.typeSpecificData.minecartDepotData = {{0, 0, 1}, 2, 12, 0, nullptr};
        const int32_t length = MINECART_BENCH_PIECES * MINECART_BENCH_PIECE_SLOTS;
        for (int d = 0; d < MINECART_BENCH_DEPOTS; ++d) {
            // Two hundred depots stacked by level, then the next row six blocks on: d = 450 stands
            // at y 70, z 12.
            auto depot = std::make_unique<MinecartDepotEntity>(makeEntityId(EntityIdTag::MINECART_DEPOT),
                                                               Int3{0, 20 + d % 200, d / 200 * 6}, 0, Quaternion{},
                                                               Int3{3, 3, 4}, &depotTemplate, 0, 0);
            depot->inventory_output.addSlots(12);
            depot->inventory_output_total.addSlots(12);
            depot->inventory_railMiner.addSlots(1);
            depot->inventory_depot_input.addSlots(1);
            depot->currentState = 1;
            depot->railMiner_itemTemplate = &miner;
            // At its target: the miner only counts down its pause.
            depot->railMiner_slotPosition = length + MINECART_BENCH_PIECE_SLOTS / 4 - MINECART_BENCH_PIECE_SLOTS - 2;
            // 1 << 30 is over a thousand million ticks, so neither this pause nor the spawn timer
            // below runs out while timing; a newly spawned minecart would change the queue sizes
            // that whole() compares.
            depot->railMiner_waitTimer = 1 << 30;
            depot->minecarts_timerForNextPossibleSpawn = 1 << 30;
            depot->depotTrackSegment = new MinecartTrackSegment(makeEntityId(EntityIdTag::MINECART_TRACK_SEGMENT),
                                                                depot.get());
            // The pieces stand in the one chunk there is, eight abreast: where they stand
            // only moves where the minecarts are drawn.
            for (int p = 0; p < MINECART_BENCH_PIECES; ++p) {
                // x runs 28, 24 and so on down to 0 and starts over at p = 8; the pieces of every
                // depot share these eight places.
                auto piece = std::make_unique<MinecartTracksEntity>(
                    makeEntityId(EntityIdTag::MINECART_TRACKS), Int3{28 - 4 * (p % 8), 20, 0}, 0, Quaternion{},
                    Int3{4, 1, 4}, &trackTemplate, 0, 0);
                piece->segment = depot->depotTrackSegment;
                // The segment gets a plain pointer while the world's own list keeps ownership.
                // This has to come before the move in the next line, which leaves piece empty.
                depot->depotTrackSegment->pieces.push_back(piece.get());
                pieces.push_back(std::move(piece));
            }
            // Only after all 128 pieces are linked, as the length depends on them; the queues
            // below are laid out for the same 51,200 slots, computed from the constants.
            depot->depotTrackSegment->recomputeSlotLength();
            // Fills one direction's queue from the front backwards and sets that direction's free
            // slots in front through the reference. A null load makes empty minecarts with a count
            // of 0.
            const auto fill = [&](std::vector<Minecart*>& queue, int32_t& front, ItemTemplate* load) {
                constexpr int32_t gap = MINECART_BENCH_SPACING - Minecart::SLOTS;
                front = MINECART_BENCH_FRONT;
                for (int c = 0; c < MINECART_BENCH_CARTS_EACH_WAY; ++c) {
                    // A pooled node may hold values from earlier use, so it is reset before its
                    // fields are set.
                    Minecart* minecart = transportPools->minecartDepotNodes.acquire();
                    *minecart = Minecart{};
                    minecart->itemTemplate = load;
                    minecart->itemCount = load != nullptr ? 100 : 0;
                    minecart->emptySlotsAfterMinecart = gap;
                    queue.push_back(minecart);
                }
                // The last gap takes up the rest of the line: 51,200 - 32,000 - 18,000 = 1,200,
                // less the minecart's own slots. Without it the queue would not add up to the
                // line's length.
                queue.back()->emptySlotsAfterMinecart =
                    length - front - (MINECART_BENCH_CARTS_EACH_WAY - 1) * MINECART_BENCH_SPACING - Minecart::SLOTS;
            };
            fill(depot->vec_minecartsToDepot, depot->minecartsToDepot_emptySlotsInFront, &ore);
            fill(depot->vec_minecartsToMiner, depot->minecartsToMiner_emptySlotsInFront, nullptr);
            depots.push_back(std::move(depot));
        }
        // Render lists take their blocks from the library's pool: made once it exists.
        kindLists.resize(1);
        shared.emplace();
    }
    // Takes pieces and segments apart first, while the depots still lead to the segments, so that
    // neither side keeps a pointer to the other when it is destroyed.
    ~MinecartBenchWorld() {
        for (auto& depot : depots) {
            for (MinecartTracksEntity* piece : depot->depotTrackSegment->pieces) {
                piece->segment = nullptr;
            }
            depot->depotTrackSegment->pieces.clear();
        }
        // Emptied by hand because members are otherwise destroyed after this body, when the
        // library their pooled parts belong to would already be cleaned up.
        depots.clear();
        pieces.clear();
        kindLists.clear();
        shared.reset();
        cleanupNativePlugin();
    }

    void tick() {
        for (auto& depot : depots) {
            depot->tickUpdate(0, nullptr, nullptr);
        }
    }
    // The lists are emptied first, so each pass holds one frame's minecarts instead of piling up
    // on the last.
    void draw(uint64_t tick) {
        kindLists[0].reset();
        shared->reset();
        for (auto& depot : depots) {
            depot->depotTrackSegment->updateRenderData(tick, kindLists, *shared);
        }
        benchmark::DoNotOptimize(kindLists[0].instanceCount());
    }
    // True while both queues of every depot still have ten minecarts and each segment passes its
    // integrity check; an arrival shows as a shorter queue.
    bool whole() const {
        for (const auto& depot : depots) {
            if (depot->vec_minecartsToDepot.size() != MINECART_BENCH_CARTS_EACH_WAY ||
                depot->vec_minecartsToMiner.size() != MINECART_BENCH_CARTS_EACH_WAY ||
                !depot->depotTrackSegment->validateMinecartIntegrity()) {
                return false;
            }
        }
        return true;
    }

    ItemTemplate ore;
    ItemTemplate miner;
    BuildableObjectTemplate trackTemplate;
    BuildableObjectTemplate depotTemplate;
    std::vector<std::unique_ptr<MinecartDepotEntity>> depots;
    std::vector<std::unique_ptr<MinecartTracksEntity>> pieces;
    std::vector<RenderInstanceBlockList> kindLists;
    // Optional so that it can be made in the constructor's body, after the library has started,
    // and not before it with the other members.
    std::optional<RenderInstanceBlockList> shared;
};

void BM_MinecartDepotsRunning(benchmark::State& state) {
    MinecartBenchWorld world;
    for (auto _ : state) {
        world.tick();
    }
    if (!world.whole()) {
        state.SkipWithError("a minecart arrived or a queue lost its length");
        return;
    }
    // Time / (iterations x 1,000): a tick of 0.8 ms reads as 800 ns per depot.
    state.counters["per_depot_tick"] = benchmark::Counter(
        static_cast<double>(MINECART_BENCH_DEPOTS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The count is fixed to the ticks the first assertion above covers; left to choose its own, the
// benchmark library could run on until minecarts arrive.
BENCHMARK(BM_MinecartDepotsRunning)->Unit(benchmark::kMicrosecond)->Iterations(MINECART_BENCH_TICKS);

void BM_MinecartRendering(benchmark::State& state) {
    MinecartBenchWorld world;
    uint64_t tick = 0;
    for (auto _ : state) {
        world.draw(++tick);
    }
    // Divides by the 1,000 x 2 x 10 = 20,000 minecarts set up, a number taken from the constants
    // and not from the lists.
    state.counters["per_minecart"] = benchmark::Counter(
        static_cast<double>(MINECART_BENCH_DEPOTS * 2 * MINECART_BENCH_CARTS_EACH_WAY),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MinecartRendering)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
