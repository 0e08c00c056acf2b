/*
 * Lays a straight railway through the native library's exports, runs a short train along it and
 * prints how it moved. The ids of tracks and vehicles are learned from polling events, so the play
 * goes in rounds: call an export, play ticks if it needs them, then drain the events into a
 * TrainView that supplies the ids for the next call. One view lives through the whole play,
 * because speed is worked out from places remembered between events. A loaded game uses only the
 * track laying.
 */
#include "host/Trains.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/TrainExportTypes.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

constexpr int32_t PIECES = 30;
// The last piece starts at -56 + 4 * 29 = 60 and is 4 blocks long, so the line covers x -56 to 63.
// That is chunks -2 to 1, the ones playTrains shows; a longer or shifted line needs that loop
// changed too.
constexpr int32_t FIRST_X = -56;
constexpr int32_t TRACK_Y = 150;
constexpr int32_t TRACK_Z = -20;
// Slots of a piece, and a node between two.
constexpr int64_t SLOTS_PER_PIECE = 40 + 1;
constexpr int32_t LOCOMOTIVE_PIECE = 20;
constexpr uint64_t SPEED = 4;
// At 60 ticks a second and 4 slots a tick this allows 1200 slots, more than the 860 at most
// between a front end on piece 20 and slot 0 of piece 0.
constexpr uint64_t RUN_SECONDS = 5;

void layTracks(const NativeLibrary& library) {
    const auto construct = library.get<native::ConstructTracksFn>("trainSystemManager_constructTracks");
    const uint64_t track = templateId(TemplateKind::TrainTrack, SAMPLE_TRAIN_TRACK);
    for (int32_t i = 0; i < PIECES; ++i) {
        const int32_t at[3] = {FIRST_X + 4 * i, TRACK_Y, TRACK_Z};
        construct(track, at, 1);
    }
}

// What the host learns of the trains from the polling events.
struct TrainView {
    std::map<int64_t, int32_t> pieceOfTrack;
    // Keyed by vehicle id. A vehicle that is hidden loses its entry, so the size is the number
    // shown now.
    std::map<uint64_t, uint64_t> shownVehicleTemplate;
    // Per train: its vehicles in the last tick seen, and the place of its front end (slots
    // from the first piece's slot 0) in the last two.
    struct Seen {
        int32_t vehicles = 0;
        int64_t front = -1;
        int64_t previousFront = -1;
    };
    std::map<uint64_t, Seen> trains;

    // Turns a piece and a slot into one distance along the line, so that places on different
    // pieces can be subtracted: piece 20, slot 5 is 20 * 41 + 5 = 825. A track that no event has
    // named gives -1.
    int64_t placeOf(uint64_t trackId, int32_t slot) const {
        const auto found = pieceOfTrack.find(static_cast<int64_t>(trackId));
        return found == pieceOfTrack.end() ? -1 : found->second * SLOTS_PER_PIECE + slot;
    }

    // Applies the waiting events in order, polling until a batch comes back empty. Track events
    // have to be taken before placements on those tracks, or placeOf cannot find the piece.
    void take(const NativeLibrary& library) {
        const auto poll = library.get<native::PollEventsFn>("pollingManager_pollEvents");
        std::vector<PollingEvent> records(4096);
        // The current run is kept outside the polling loop, so a run split over two batches goes
        // on as one. Each call starts afresh.
        uint64_t runTrain = 0;
        std::vector<uint64_t> runVehicles;
        for (int32_t count = poll(records.data(), 4096); count > 0; count = poll(records.data(), 4096)) {
            for (int32_t i = 0; i < count; ++i) {
                const PollingEvent& e = records[static_cast<size_t>(i)];
                if (e.kind == PollingEventKind::TRAIN_TRACK && e.get<uint8_t>(40) == 1) {
                    // Undoes the sum in layTracks: x 24 gives (24 + 56) / 4 = piece 20.
                    pieceOfTrack[static_cast<int64_t>(e.get<uint64_t>(8))] = (e.get<int32_t>(24) - FIRST_X) / 4;
                } else if (e.kind == PollingEventKind::SIMPLE && e.get<uint64_t>(8) == SimpleEventKind::TRAIN_VEHICLE_SHOWN) {
                    if (e.get<uint64_t>(16) == 1) {
                        shownVehicleTemplate[e.get<uint64_t>(24)] = e.get<uint64_t>(32);
                    } else {
                        shownVehicleTemplate.erase(e.get<uint64_t>(24));
                    }
                } else if (e.kind == PollingEventKind::TRAIN_VEHICLE_PLACEMENT) {
                    const uint64_t train = e.get<uint64_t>(8);
                    const uint64_t vehicle = e.get<uint64_t>(16);
                    // A tick's events of a train come together, its front vehicle first.
                    const bool newRun = train != runTrain ||
                                        std::find(runVehicles.begin(), runVehicles.end(), vehicle) != runVehicles.end();
                    // No tick number is read; a repeated vehicle marks the next tick. For one
                    // train's events A, B, A, B the second A opens a new run, and the train ends
                    // with two vehicles, not four.
                    Seen& seen = trains[train];
                    if (newRun) {
                        runTrain = train;
                        runVehicles.clear();
                        // This bit picks which of the first vehicle's two track and slot pairs is
                        // the train's front end.
                        const bool facing = (e.get<uint8_t>(72) & 4) != 0;
                        // Shifted once a run, so however many ticks one call takes in, the last
                        // two places remain and their difference is slots per tick.
                        seen.previousFront = seen.front;
                        seen.front = facing ? placeOf(e.get<uint64_t>(40), e.get<int32_t>(64))
                                            : placeOf(e.get<uint64_t>(48), e.get<int32_t>(68));
                        seen.vehicles = 0;
                    }
                    runVehicles.push_back(vehicle);
                    ++seen.vehicles;
                }
            }
        }
    }

    // The shown vehicle of the template, or 0.
    uint64_t vehicleOf(uint64_t vehicleTemplate) const {
        for (const auto& [vehicle, tmpl] : shownVehicleTemplate) {
            if (tmpl == vehicleTemplate) {
                return vehicle;
            }
        }
        return 0;
    }

    // Also tidies up: a train the query no longer answers for is erased here, and nowhere else.
    void print(const NativeLibrary& library) {
        const auto query = library.get<native::QueryTrainDataFn>("trainSystem_queryTrainData");
        int32_t standing = 0;
        for (auto it = trains.begin(); it != trains.end();) {
            native::TrainQueryData record{};
            if (query(it->first, &record) == 0) {
                it = trains.erase(it);
                continue;
            }
            const Seen& seen = it->second;
            // Places fall toward piece 0, so travel that way is positive: from 825 to 821 is speed
            // 4. Until a second place is known the speed is 0.
            const int64_t speed = seen.previousFront < 0 ? 0 : seen.previousFront - seen.front;
            std::printf("host:   train %016llx: %u vehicles, speed %lld, front end on piece %lld slot %lld\n",
                        static_cast<unsigned long long>(it->first), record.vehicleCount, static_cast<long long>(speed),
                        static_cast<long long>(seen.front / SLOTS_PER_PIECE),
                        static_cast<long long>(seen.front % SLOTS_PER_PIECE));
            ++standing;
            ++it;
        }
        std::printf("host:   trains %d, vehicles shown %zu\n", standing, shownVehicleTemplate.size());
    }
};

}  // namespace

uint64_t playTrains(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced) {
    // The line's four chunks are shown: their pieces and vehicles come with their events.
    const auto show = library.get<native::ChunkIdFn>("chunkManager_addVisibleChunk");
    // The shift rounds down, so z -20 is in chunk -1; dividing by 32 would give 0.
    for (int32_t chunkX = -2; chunkX <= 1; ++chunkX) {
        show(chunkIdOf(chunkX, TRACK_Z >> 5));
    }
    // A new centre: the window shows what was added when its centre moves.
    library.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(chunkIdOf(0, TRACK_Z >> 5));
    TrainView view;
    // Takes in what is already queued; the take after layTracks then brings the new pieces' ids.
    view.take(library);
    layTracks(library);
    view.take(library);
    std::printf("host: trains: %zu track pieces shown from x %d to %d (y %d, z %d)\n", view.pieceOfTrack.size(),
                FIRST_X, FIRST_X + 4 * PIECES - 1, TRACK_Y, TRACK_Z);
    const uint64_t station = placeValidated(library, SAMPLE_TRAIN_STATION, {0, TRACK_Y, TRACK_Z + 1}, 0);
    std::printf("host: trains: loading station %016llx beside piece %d\n", static_cast<unsigned long long>(station),
                (0 - FIRST_X) / 4);

    // The map leads from track to piece, so the track has to be searched for by its piece. It
    // stays 0 if piece 20 was not shown.
    uint64_t locomotivePiece = 0;
    for (const auto& [track, piece] : view.pieceOfTrack) {
        locomotivePiece = piece == LOCOMOTIVE_PIECE ? static_cast<uint64_t>(track) : locomotivePiece;
    }
    const uint64_t locomotiveTemplate = templateId(TemplateKind::TrainVehicle, SAMPLE_LOCOMOTIVE);
    const uint64_t wagonTemplate = templateId(TemplateKind::TrainVehicle, SAMPLE_WAGON);
    library.get<native::PlaceTrackVehicleFn>("trainSystemManager_placeTrackVehicle")(locomotiveTemplate,
                                                                                     locomotivePiece, 0);
    // The locomotive's id comes with its shown event, so a tick is played and taken before a wagon
    // can be appended to it. The wagon's id is found the same way.
    playTicks(library, firstTick, 1, desync, paced);
    uint64_t tick = firstTick + 1;
    view.take(library);
    const uint64_t locomotive = view.vehicleOf(locomotiveTemplate);
    const bool appended = library.get<native::AppendTrackVehicleFn>("trainSystemManager_appendTrackVehicleToTrain")(
                              wagonTemplate, locomotive, 0, 0) == 1;
    playTicks(library, tick++, 1, desync, paced);
    view.take(library);
    const uint64_t wagon = view.vehicleOf(wagonTemplate);
    std::printf("host: trains: locomotive %016llx on piece %d, wagon appended behind it: %s\n",
                static_cast<unsigned long long>(locomotive), LOCOMOTIVE_PIECE, appended ? "yes" : "no");

    library.get<native::SetDesiredTrainSpeedFn>("trainSystem_setDesiredTrainSpeed")(locomotive, SPEED, 1);
    std::printf("host: trains: the train runs toward piece 0 at %llu slots a tick\n",
                static_cast<unsigned long long>(SPEED));
    // Captures the view by reference, so each report continues from the places the one before
    // left.
    const SecondReport report = [&](uint64_t) {
        view.take(library);
        view.print(library);
    };
    playTicks(library, tick, RUN_SECONDS * 60, desync, paced, report);
    tick += RUN_SECONDS * 60;

    library.get<native::DecoupleTrainFn>("trainSystemManager_tryDecoupleTrain")(wagon, 1);
    playTicks(library, tick++, 1, desync, paced);
    view.take(library);
    std::printf("host: trains: the wagon decoupled\n");
    view.print(library);
    library.get<native::TrainIdFn>("trainSystemManager_tryDemolishVehicle")(wagon);
    std::printf("host: trains: the wagon demolished\n");
    playTicks(library, tick, 60, desync, paced, report);
    // The play runs 1 + 1 + 300 + 1 + 60 = 363 ticks in all.
    return tick + 60;
}

// Reads no events, so the printed number is the pieces asked for, not a count of those shown.
void relayTrainTracks(const NativeLibrary& library) {
    layTracks(library);
    std::printf("host: trains: the loaded game's %d track pieces laid again\n", PIECES);
}

}  // namespace host
