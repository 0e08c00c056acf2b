#pragma once
// The train system: the track network, the vehicles standing on it and the trains they
// form. It is not saved: a new and a loaded game both start with an empty network, which
// the host builds again through the exports; the id counters keep counting.
#include <cstdint>
#include <map>
#include <memory>

#include "foundation/QuadTree.h"
#include "transport/TrainTracks.h"
#include "transport/Trains.h"

struct TrainTrackTemplate;
struct TrainVehicleTemplate;

class TrainSystemManager {
public:
    TrainSystemManager();
    ~TrainSystemManager();
    TrainSystemManager(const TrainSystemManager&) = delete;
    TrainSystemManager& operator=(const TrainSystemManager&) = delete;

    // --- the network ---
    // Builds one piece and links it to the pieces it faces; answers it, or null when the
    // template, the variant or the chunk is missing (logged, nothing built, no id drawn).
    TrainTracks* constructTracks(uint64_t templateId, const Int3& position, uint32_t orientationVariant);
    // An unknown id does nothing.
    void tryDemolishTracks(uint64_t trackId);
    TrainTracks* findTracks(uint64_t trackId) const;
    // The pieces with a box overlapping the box, by id.
    std::map<uint64_t, TrainTracks*> tracksOverlapping(const AABB& box);
    // Queues the network's shapes into the building manager's debug-renderer queues.
    void queueDebugDrawing() const;

    // --- trains ---
    // Moves the cursor n slots (against its direction for a negative n) over segments and
    // nodes; answers how many it moved, fewer where the tracks end. With a train, crossings
    // keep its segment list.
    static int64_t advanceCursor(SlotCursor& cursor, int64_t n, CursorMode mode, Train* train);
    // Lengths a vehicle can be placed with; logged otherwise.
    static bool vehicleTemplateUsable(const TrainVehicleTemplate& vehicleTemplate);
    // A new one-vehicle train with the vehicle's centre on the slot; null (logged) when it
    // does not fit or the template is unusable.
    Train* placeVehicle(const TrainVehicleTemplate& vehicleTemplate, MoveSegment* segment, int64_t centreSlot,
                        bool reversed);
    // The export's placement on a piece's own slot 0; nothing for an unknown piece.
    void placeVehicleOnTracks(uint64_t vehicleTemplateId, uint64_t trackId, bool reversed);
    void setDesiredTrainSpeed(uint64_t vehicleId, uint64_t speed, bool forward);
    Train* findTrain(uint64_t trainId) const;
    TrackVehicle* findVehicle(uint64_t vehicleId) const;

    // --- composition ---
    bool appendVehicle(uint64_t vehicleTemplateId, uint64_t vehicleId, bool atFront, bool reversed);
    // Takes other into train, which keeps its id; false when they stand apart or move.
    bool mergeWith(Train& train, Train& other);
    // Splits the train between two neighbouring vehicles; answers the new rear train or null.
    Train* splitBetween(Train& train, TrackVehicle* a, TrackVehicle* b);
    void tryDecoupleTrain(uint64_t vehicleId, uint32_t side);
    void tryDemolishVehicle(uint64_t vehicleId);

    // Every train's step in id order.
    void lockstep_tickUpdate();

    static void sendCouplingStateEventForVehicle(const TrackVehicle& vehicle);

    QuadTree<TrackConnectionPoint> quadTree_connectionPoints;
    QuadTree<TrainTracks> quadTree_tracks;
    // Ordered by id throughout, though only the trains and vehicles are walked by the tick.
    std::map<uint64_t, std::unique_ptr<TrainTracks>> umap_tracks;
    std::map<uint64_t, std::unique_ptr<MoveSegment>> umap_moveSegments;
    std::map<uint64_t, std::unique_ptr<Train>> map_trains;
    std::map<uint64_t, std::unique_ptr<TrackVehicle>> map_vehicles;
    std::map<uint64_t, std::unique_ptr<ConnectionPointNode>> umap_connectionPointNodes;

private:
    void linkConnectionPoint(TrackConnectionPoint& point);
    void attachToNode(TrainTracks& piece, int32_t pointIdx);
    void detachFromNode(ConnectionPointNode* node, const MoveSegment* segment);
    void tickTrain(Train& train);
    void moveTrain(Train& train);
    void sendAnchors(Train& train);
    void destroyVehicleAndTrain(TrackVehicle* vehicle);
};

extern TrainSystemManager* trainSystemManager;
