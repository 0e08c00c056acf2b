#pragma once
// A running library with the entity tests' two chunks (x -32 to 31, z 0 to 31) and a
// straight track of one-block pieces along x: each piece's point 0 faces -x, point 1 +x.
#include <gtest/gtest.h>

#include <vector>

#include "entities/EntityIdTags.h"
#include "exports/TemplateTrainExports.h"
#include "exports/TransportExports.h"
#include "foundation/PollingManager.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"
#include "transport/TrainSystemManager.h"

namespace traintest {

constexpr uint64_t TRACK = 9101;
// The same piece with match value 2 on both points.
constexpr uint64_t OTHER_MATCH_TRACK = 9102;
constexpr int64_t SLOTS = 10;
// Slot length 11, bogies of 3 slots one slot from the ends.
constexpr uint64_t LOCOMOTIVE = 9111;
constexpr uint64_t WAGON = 9112;
constexpr int32_t TRACK_Y = 20;

struct SimpleEvent {
    uint64_t subKind;
    uint64_t a;
    uint64_t b;
    uint64_t c;
    bool operator==(const SimpleEvent&) const = default;
};

class TrainWorld : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        registerTrack(TRACK, 1);
        registerTrack(OTHER_MATCH_TRACK, 2);
        templateManager_registerTrainVehicleTemplate(LOCOMOTIVE, "locomotive", 0, "Locomotive", "", 0, 11, 3, 1, 0);
        templateManager_registerTrainVehicleTemplate(WAGON, "wagon", 0, "Wagon", "", 0, 11, 3, 1, 0);
        takeEvents();
        log.lines.clear();
    }

    static void registerTrack(uint64_t id, uint32_t match) {
        templateManager_registerTrainTrackTemplate(id, "track", 0, "Track", "", SLOTS, 0);
        templateManager_addTrainTrackTemplateOrientationVariant(id);
        const int32_t own[3] = {0, 0, 0};
        const int32_t west[3] = {-1, 0, 0};
        const int32_t east[3] = {1, 0, 0};
        const int32_t box[6] = {0, 0, 0, 1, 1, 1};
        templateManager_addTrainTrackTemplateOrientationVariantData(id, 0, 0, own, west, match);
        templateManager_addTrainTrackTemplateOrientationVariantData(id, 0, 1, own, east, match);
        templateManager_addTrainTrackTemplateOrientationAABB(id, 0, box);
    }

    static TrainSystemManager& trains() { return *trainSystemManager; }

    // A piece at (x, TRACK_Y, z), or null.
    static TrainTracks* lay(int32_t x, uint64_t templateId = TRACK, int32_t z = 4) {
        const size_t before = trains().umap_tracks.size();
        const int32_t at[3] = {x, TRACK_Y, z};
        trainSystemManager_constructTracks(templateId, at, 0);
        return trains().umap_tracks.size() > before ? std::prev(trains().umap_tracks.end())->second.get() : nullptr;
    }

    // Pieces from x to x + count - 1.
    static std::vector<TrainTracks*> layLine(int32_t x, int32_t count) {
        std::vector<TrainTracks*> pieces;
        for (int32_t i = 0; i < count; ++i) {
            pieces.push_back(lay(x + i));
        }
        return pieces;
    }

    // The train of a vehicle placed on the piece's slot 0, or null.
    static Train* place(const TrainTracks* piece, bool reversed = false, uint64_t vehicleTemplate = LOCOMOTIVE) {
        const size_t before = trains().map_trains.size();
        trainSystemManager_placeTrackVehicle(vehicleTemplate, piece->id, reversed ? 1 : 0);
        return trains().map_trains.size() > before ? std::prev(trains().map_trains.end())->second.get() : nullptr;
    }

    static std::vector<SimpleEvent> simpleEvents(const std::vector<PollingEvent>& events) {
        std::vector<SimpleEvent> found;
        for (const PollingEvent& e : events) {
            if (e.kind == PollingEventKind::SIMPLE) {
                found.push_back({e.get<uint64_t>(8), e.get<uint64_t>(16), e.get<uint64_t>(24), e.get<uint64_t>(32)});
            }
        }
        return found;
    }

    static size_t countKind(const std::vector<PollingEvent>& events, uint64_t kind) {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [&](const PollingEvent& e) { return e.kind == kind; }));
    }

    // A cursor's place as (track x, segment slot).
    static std::pair<int32_t, int64_t> placeOf(const SlotCursor& cursor) {
        return {cursor.tracks->position.x, cursor.slot};
    }

    LogCapture log;
};

}  // namespace traintest
