/*
 * Builds a short belt into a modular factory and, on request, reads back from the polling events
 * which belt the factory's connection took. The factory is placed before the belt, and the chunk
 * is made visible before the poll whose records are searched.
 */
#include "host/BeltConnections.h"

#include <cstdio>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// The factory's belt input enters it from the west, two blocks into its 5 x 5 floor.
constexpr int32_t FACTORY_X = 7;
constexpr int32_t FACTORY_Z = -2;
// -2 + 2 = 0: the belt runs along z 0 and covers x 4 to 6, ending at the factory's west edge.
constexpr int32_t FACTORY_BELT_Z = FACTORY_Z + 2;

}  // namespace

void placeBeltIntoFactory(const NativeLibrary& library, bool showChunk) {
    const uint64_t factory = placeValidated(library, "_base_modular_factory", {FACTORY_X, GROUND_Y, FACTORY_Z}, 0);
    int32_t belts = 0;
    for (int32_t x = FACTORY_X - 3; x < FACTORY_X; ++x) {
        belts += placeValidated(library, "_base_conveyor_i", {x, GROUND_Y, FACTORY_BELT_Z}, 0) != 0 ? 1 : 0;
    }
    std::printf("host: placed a modular factory %016llx at (%d, %d, %d) and %d conveyors into its belt input from "
                "(%d, %d, %d) east\n",
                static_cast<unsigned long long>(factory), FACTORY_X, GROUND_Y, FACTORY_Z, belts, FACTORY_X - 3,
                GROUND_Y, FACTORY_BELT_Z);

    // Both buildings and belt are already in place here; only the chunk display and the polling
    // are skipped.
    if (!showChunk) {
        return;
    }
    // As the game shows the factory's chunk when the player looks at it: the records of what
    // the factory's belt connections take.
    const uint64_t chunk = chunkIdOfBlock(FACTORY_X, FACTORY_Z);
    const auto poll = library.get<native::PollEventsFn>("pollingManager_pollEvents");
    std::vector<PollingEvent> records(4096);
    // Has to precede the poll, since the records wanted are those produced by showing the chunk. A
    // single poll follows, so at most 4096 records are looked at.
    library.get<native::ChunkIdFn>("chunkManager_addVisibleChunk")(chunk);
    library.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(chunk);
    const int32_t count = poll(records.data(), static_cast<int32_t>(records.size()));
    const uint64_t conveyorTemplate = templateId(TemplateKind::BuildableObject, "_base_conveyor_i");
    for (int32_t i = 0; i < count; ++i) {
        const PollingEvent& record = records[static_cast<size_t>(i)];
        // The kind is tested first because the byte offsets have this meaning only for this kind
        // of record: the update type at 8, the building at 16, the connection at 24 and the
        // connected template at 32. Updates of other buildings in the same chunk are dropped by
        // the comparison with factory.
        if (record.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
            record.get<uint64_t>(8) == GameObjectUpdate::CONVEYOR_CONNECTION_OUTPUT && record.get<uint64_t>(16) == factory) {
            std::printf("host: the factory's belt connection %llu takes the belt of a %s\n",
                        static_cast<unsigned long long>(record.get<uint64_t>(24)),
                        record.get<uint64_t>(32) == conveyorTemplate ? "conveyor" : "building of another template");
        }
    }
}

}  // namespace host
