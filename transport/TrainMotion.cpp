// Cursors over the network, vehicle placement and the trains' tick: speed ramps, moves
// and the render anchors the host places the vehicle models by.
#include <algorithm>
#include <climits>

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/TemplateManager.h"
#include "templates/TrainTemplates.h"
#include "transport/TrainSystemManager.h"
#include "world/Chunk.h"

// Walks the list while remembering the vehicle before the current one. Null has two meanings: the
// vehicle is the first of the train, or it is not in this train.
TrackVehicle* Train::previousOf(const TrackVehicle* vehicle) const {
    TrackVehicle* previous = nullptr;
    for (TrackVehicle* v : list_vehicles) {
        if (v == vehicle) {
            return previous;
        }
        previous = v;
    }
    return nullptr;
}

// As with previousOf, null stands both for the last vehicle and for one that is not in the list.
TrackVehicle* Train::nextOf(const TrackVehicle* vehicle) const {
    for (auto it = list_vehicles.begin(); it != list_vehicles.end(); ++it) {
        if (*it == vehicle) {
            ++it;
            return it == list_vehicles.end() ? nullptr : *it;
        }
    }
    return nullptr;
}

namespace {

// DOWN lowers slot numbers toward the front node and UP raises them toward the back node.
// Directions are turned round with an XOR by 1, so the two values must differ in the lowest bit
// only.
constexpr uint8_t DOWN = SlotDirection::TOWARD_FRONT_NODE;
constexpr uint8_t UP = SlotDirection::TOWARD_BACK_NODE;

// Slots left before the cursor's exit node.
int64_t roomAhead(const SlotCursor& cursor) {
    // In a segment of 10 slots with the cursor on slot 3, there are 3 slots left going DOWN and 6
    // going UP. The step across the node is not included.
    return cursor.direction == DOWN ? cursor.slot : cursor.segment->length - 1 - cursor.slot;
}

// Moves inside the segment by up to n slots; answers how many.
int64_t moveInside(SlotCursor& cursor, uint64_t n) {
    const int64_t room = roomAhead(cursor);
    // The comparison is unsigned because n may be as large as 2^63, which no int64_t holds. It
    // relies on room not being negative, so the slot must lie inside the segment.
    const int64_t step = static_cast<uint64_t>(room) < n ? room : static_cast<int64_t>(n);
    cursor.slot += cursor.direction == DOWN ? -step : step;
    return step;
}

ConnectionPointNode* exitNode(const SlotCursor& cursor) {
    return cursor.direction == DOWN ? cursor.segment->frontNode : cursor.segment->backNode;
}

void enterSegment(SlotCursor& cursor, MoveSegment* segment, bool byFront) {
    cursor.segment = segment;
    // The cursor lands on the slot next to the node it came through and points away from it.
    // Callers count this landing as one slot of movement.
    cursor.slot = byFront ? 0 : segment->length - 1;
    cursor.direction = byFront ? UP : DOWN;
}

}  // namespace

// Moves a cursor by n slots along the network and returns the distance covered as a non-negative
// number, which is less than asked when the track ends. For example, with a segment of 10 slots,
// slot 8, direction UP and n = 5, one slot leads to slot 9, one crosses the node to slot 0 of a
// segment entered by its front, and three more end on slot 3. A negative n walks the other way,
// but the cursor keeps its facing.
int64_t TrainSystemManager::advanceCursor(SlotCursor& cursor, int64_t n, CursorMode mode, Train* train) {
    const bool backward = n < 0;
    // Negating as unsigned keeps the most negative n well defined; a signed negation would
    // overflow there.
    uint64_t left = backward ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (backward) {
        cursor.direction ^= 1;
    }
    int64_t moved = 0;
    while (left > 0) {
        const int64_t step = moveInside(cursor, left);
        moved += step;
        left -= static_cast<uint64_t>(step);
        if (left == 0) {
            break;
        }
        ConnectionPointNode* node = exitNode(cursor);
        const int32_t side = node != nullptr ? node->sideOf(cursor.segment) : -1;
        // The track ends here if the exit has no node, the node does not know this segment, or
        // nothing is attached on the opposite side. The cursor then stays on the last slot it
        // reached.
        if (side < 0 || node->sides[1 - side].empty()) {
            break;
        }
        // Where several segments are attached to the opposite side, the one attached first is
        // taken.
        const NodeEntry next = node->sides[1 - side].front();
        enterSegment(cursor, next.segment, next.attachedByFront == 1);
        ++moved;
        --left;
        // The list runs from the train's front to its back. An end cursor moving outward adds the
        // segment it enters at its own end of the list, and one moving inward removes the segment
        // it has just left. Vehicle cursors pass a null train, since they move between the ends
        // and must not change the list.
        if (train != nullptr) {
            OccupiedSegments& occupied = train->list_occupiedSegments;
            const bool atFront = mode == CursorMode::FRONT;
            if (!backward) {
                atFront ? occupied.push_front(next.segment) : occupied.push_back(next.segment);
            } else if (!occupied.empty()) {
                atFront ? occupied.pop_front() : occupied.pop_back();
            }
        }
    }
    if (backward) {
        cursor.direction ^= 1;
    }
    // The slot and perhaps the segment have changed, so the piece under the cursor is looked up
    // again; tickTrain reads it to find the chunk.
    cursor.refreshPiece();
    return moved;
}

// The walks of the render anchors must not run backward; a template that asks them to is
// refused at placement.
bool TrainSystemManager::vehicleTemplateUsable(const TrainVehicleTemplate& tmpl) {
    if (tmpl.slotLength < 1 || tmpl.slotLength > INT32_MAX || tmpl.bogieSlotLength < 0 ||
        tmpl.bogieSlotLength > INT32_MAX || tmpl.bogieEndOffset < 0 || tmpl.bogieEndOffset > INT32_MAX) {
        logError("train vehicle template {}: slot length {}, bogie slot length {} and bogie end offset {} are "
                 "not usable",
                 tmpl.id, tmpl.slotLength, tmpl.bogieSlotLength, tmpl.bogieEndOffset);
        return false;
    }
    // This is the distance sendAnchors walks between the two bogies. A slot length of 20 with end
    // offset 3 and bogie length 4 gives 20 - 6 - 4 = 10. A negative result would trip the
    // assertion in BodyWalk::walk.
    if (tmpl.slotLength - 2 * tmpl.bogieEndOffset - tmpl.bogieSlotLength < 0) {
        logFailedAssertion("slotsToAdvance >= 0");
        return false;
    }
    return true;
}

// Creates a train of one vehicle around centreSlot, or returns null and leaves the maps untouched
// if the template is refused or the track is too short on either side. The train is registered
// only after both ends have been walked out, so a failed attempt is simply dropped with its
// unique_ptr.
Train* TrainSystemManager::placeVehicle(const TrainVehicleTemplate& vehicleTemplate, MoveSegment* segment,
                                        int64_t centreSlot, bool reversed) {
    if (!vehicleTemplateUsable(vehicleTemplate)) {
        return nullptr;
    }
    const int64_t half = vehicleTemplate.slotLength / 2;
    auto train = std::make_unique<Train>();
    // The centre segment is entered by hand because advanceCursor adds only the segments it
    // crosses into. The walks below extend the list at both ends from here.
    train->list_occupiedSegments.push_back(segment);
    // Both cursors start at the centre and face outward. A positive advance therefore lengthens
    // the train at that end and a negative one shortens it, which moveTrain relies on.
    SlotCursor front{segment, centreSlot, DOWN};
    SlotCursor back{segment, centreSlot, UP};
    if (advanceCursor(front, half, CursorMode::FRONT, train.get()) != half ||
        advanceCursor(back, half, CursorMode::BACK, train.get()) != half) {
        logInfo("train does not fit.");
        return nullptr;
    }
    auto vehicle = std::make_unique<TrackVehicle>();
    vehicle->id = makeEntityId(EntityIdTag::TRAIN_VEHICLE);
    vehicle->vehicleTemplate = &vehicleTemplate;
    vehicle->isFacingTrainFront = reversed ? 0 : 1;
    // Toward the train's front, whichever way the vehicle faces: a move of the train
    // moves it the same way.
    vehicle->slotCursor = {segment, centreSlot, DOWN};
    vehicle->slotCursor.refreshPiece();
    train->id = makeEntityId(EntityIdTag::TRAIN);
    train->list_vehicles.push_back(vehicle.get());
    train->trainLength = vehicleTemplate.slotLength;
    train->frontCursor = front;
    train->backCursor = back;
    vehicle->parentTrain = train.get();
    // Moving the unique_ptr leaves the vehicle at the same address, so the pointer already stored
    // in list_vehicles stays valid.
    map_vehicles.emplace(vehicle->id, std::move(vehicle));
    Train* placed = train.get();
    map_trains.emplace(placed->id, std::move(train));
    return placed;
}

// Turns a piece into a slot of its segment and places the vehicle there. An unknown piece or
// template is ignored without a message.
void TrainSystemManager::placeVehicleOnTracks(uint64_t vehicleTemplateId, uint64_t trackId, bool reversed) {
    TrainTracks* piece = findTracks(trackId);
    const TrainVehicleTemplate* tmpl =
        templateManager != nullptr ? templateManager->umap_trainVehicleTemplates.find(vehicleTemplateId) : nullptr;
    if (piece == nullptr || tmpl == nullptr) {
        return;
    }
    MoveSegment* segment = piece->parentMoveSegment;
    int64_t before = 0;
    for (const TrainTracks* p : segment->list_tracks) {
        if (p == piece) {
            break;
        }
        before += p->slotCount;
    }
    // This is the segment slot of the piece's own slot zero. With pieces of 8 and 12 slots, the
    // second one gives 8 if its slot zero faces the segment's front, and 8 + 11 = 19 if it is laid
    // the other way round.
    const int64_t centre = before + (piece->slotZeroIsFacingTowardsFrontOfSegment ? 0 : piece->slotCount - 1);
    placeVehicle(*tmpl, segment, centre, reversed);
}

// The speed is given as seen from one vehicle and is stored as seen from the train, where positive
// means toward the train's front. A request of 5 backward on a vehicle that faces the train's back
// is negated twice and becomes +5. Only the target changes here; tickTrain brings the current
// speed toward it.
void TrainSystemManager::setDesiredTrainSpeed(uint64_t vehicleId, uint64_t speed, bool forward) {
    TrackVehicle* vehicle = findVehicle(vehicleId);
    if (vehicle == nullptr) {
        return;
    }
    // Two's complement throughout: no speed is refused, and none negates out of range.
    uint64_t desired = forward ? speed : 0 - speed;
    if (vehicle->isFacingTrainFront == 0) {
        desired = 0 - desired;
    }
    vehicle->parentTrain->desiredSpeed = static_cast<int64_t>(desired);
}

Train* TrainSystemManager::findTrain(uint64_t trainId) const {
    const auto found = map_trains.find(trainId);
    return found == map_trains.end() ? nullptr : found->second.get();
}

TrackVehicle* TrainSystemManager::findVehicle(uint64_t vehicleId) const {
    const auto found = map_vehicles.find(vehicleId);
    return found == map_vehicles.end() ? nullptr : found->second.get();
}

void TrainSystemManager::sendCouplingStateEventForVehicle(const TrackVehicle& vehicle) {
    const auto& vehicles = vehicle.parentTrain->list_vehicles;
    const auto at = std::find(vehicles.begin(), vehicles.end(), &vehicle);
    // A vehicle missing from its own train is still reported, as uncoupled at both ends.
    if (at == vehicles.end()) {
        logError("Train::sendCouplingStateEventForVehicle: vehicle not found!");
        PollingManager::pushSimpleEvent(SimpleEventKind::TRAIN_VEHICLE_COUPLING, vehicle.id, 0, 0);
        return;
    }
    const bool hasPrevious = at != vehicles.begin();
    const bool hasNext = std::next(at) != vehicles.end();
    const bool facing = vehicle.isFacingTrainFront != 0;
    // The previous vehicle lies toward the train's front, so it touches this vehicle's front only
    // if the vehicle faces that way. The first of two vehicles, when turned round, has its
    // neighbour at its front and reports 1 and 0.
    const bool atFront = (hasPrevious && facing) || (hasNext && !facing);
    const bool atBack = (hasPrevious && !facing) || (hasNext && facing);
    PollingManager::pushSimpleEvent(SimpleEventKind::TRAIN_VEHICLE_COUPLING, vehicle.id, atFront ? 1 : 0,
                                    atBack ? 1 : 0);
}

// --- the tick ---

void TrainSystemManager::lockstep_tickUpdate() {
    for (const auto& [id, train] : map_trains) {
        tickTrain(*train);
    }
}

// Runs one tick in a fixed order: visibility, speed, movement, then anchors. Visibility is judged
// by the position before the move, while the anchors report the position after it.
void TrainSystemManager::tickTrain(Train& train) {
    bool anyVisible = false;
    for (TrackVehicle* vehicle : train.list_vehicles) {
        const bool chunkVisible = vehicle->slotCursor.tracks->chunk->isVisible == 1;
        if (chunkVisible && vehicle->isVisible == 0) {
            // The shown event goes out before the coupling event for the same vehicle and before
            // its first anchors, so the receiver learns of the vehicle before it gets details
            // about it.
            PollingManager::pushSimpleEvent(SimpleEventKind::TRAIN_VEHICLE_SHOWN, 1, vehicle->id,
                                            vehicle->vehicleTemplate->id);
            sendCouplingStateEventForVehicle(*vehicle);
            vehicle->isVisible = 1;
        } else if (!chunkVisible && vehicle->isVisible == 1) {
            PollingManager::pushSimpleEvent(SimpleEventKind::TRAIN_VEHICLE_SHOWN, 0, vehicle->id, 0);
            vehicle->isVisible = 0;
        }
        anyVisible = anyVisible || vehicle->isVisible == 1;
    }
    // The cooldown also runs down while the speed is steady, so the first change after a long
    // steady run happens at once.
    if (train.speedChangeCooldown > 0) {
        --train.speedChangeCooldown;
    }
    if (train.currentSpeed != train.desiredSpeed && train.speedChangeCooldown == 0) {
        train.currentSpeed += train.currentSpeed < train.desiredSpeed ? 1 : -1;
        // The decrement above runs before the test, so the speed changes once every 10 ticks.
        // Going from 0 to 3 takes steps on ticks 0, 10 and 20.
        train.speedChangeCooldown = 10;
    }
    if (train.currentSpeed != 0) {
        moveTrain(train);
    }
    // One visible vehicle is enough to send the anchors of the whole train, hidden vehicles
    // included.
    if (anyVisible) {
        sendAnchors(train);
    }
}

// Moves the leading end first, because only that end can run out of track, and then makes the
// other end follow by the distance really covered. That keeps the train's length constant.
void TrainSystemManager::moveTrain(Train& train) {
    const int64_t speed = train.currentSpeed;
    if (speed == 0) {
        logError("Train::moveTrain: speed is 0");
        return;
    }
    int64_t moved = 0;
    int64_t back = 0;
    if (speed > 0) {
        moved = advanceCursor(train.frontCursor, speed, CursorMode::FRONT, &train);
        // The back cursor faces away from the train, so following the front means moving it
        // backward, which also drops the segments the train has left. For negative speeds the
        // roles are swapped.
        back = advanceCursor(train.backCursor, -moved, CursorMode::BACK, &train);
    } else {
        back = advanceCursor(train.backCursor, -speed, CursorMode::BACK, &train);
        moved = advanceCursor(train.frontCursor, -back, CursorMode::FRONT, &train);
    }
    if (moved != back) {
        logError("Train::moveTrain: train front/back didn't move same distance (01).");
    }
    // The speed ramps by one a step, so it is far from the i64 limit.
    if (moved < (speed > 0 ? speed : -speed)) {
        train.currentSpeed = 0;
        train.desiredSpeed = 0;
    }
    for (TrackVehicle* vehicle : train.list_vehicles) {
        // Vehicle cursors point toward the train's front whichever way the vehicle faces, so they
        // all take the same signed distance.
        advanceCursor(vehicle->slotCursor, speed > 0 ? moved : -moved, CursorMode::FRONT, nullptr);
    }
}

namespace {

// A cursor walking a train from its front to its back over the train's own segments.
class BodyWalk {
public:
    // The walk follows the list of occupied segments instead of asking each node for its first
    // exit, which at a branch could lead off the train. The list is held by reference and must not
    // change during the walk.
    BodyWalk(const Train& train) : occupied_(train.list_occupiedSegments) {
        cursor_ = train.frontCursor;
        // The front cursor faces ahead, so it is turned round to look along the train toward its
        // back.
        cursor_.direction ^= 1;
    }

    void walk(int64_t n) {
        quor_assert(n >= 0);
        while (n > 0) {
            n -= moveInside(cursor_, static_cast<uint64_t>(n));
            // The walk also ends, short of n, when the last occupied segment is used up.
            if (n == 0 || index_ + 1 >= occupied_.size()) {
                return;
            }
            const ConnectionPointNode* node = exitNode(cursor_);
            MoveSegment* next = occupied_[++index_];
            enterSegment(cursor_, next, enteredByFront(node, next));
            // Crossing a node costs one slot, just as in advanceCursor, so both measure the same
            // distances.
            --n;
        }
    }

    // The piece under the cursor and its own slot.
    TrackAnchor anchor() {
        // The walk itself does not refresh the piece. towardPoint1 reads the same cached piece and
        // so has to be called after anchor() at the same place.
        cursor_.refreshPiece();
        return {cursor_.tracks->id, static_cast<int32_t>(cursor_.tracks->ownSlot(cursor_.slotInPiece))};
    }

    // Whether a vehicle front pointing toward the train's front (or back) points toward the
    // higher own slots of the piece under the cursor.
    bool towardPoint1(bool vehicleFrontTowardTrainFront) const {
        // The cursor points toward the train's back.
        const uint8_t frontDirection = vehicleFrontTowardTrainFront ? cursor_.direction ^ 1 : cursor_.direction;
        // Own slots rise in the same direction as segment slots when slot zero faces the segment's
        // front, and in the opposite direction otherwise. UP on a piece laid that way gives true,
        // and so does DOWN on one laid the other way.
        return (frontDirection == UP) == cursor_.tracks->slotZeroIsFacingTowardsFrontOfSegment;
    }

private:
    static bool enteredByFront(const ConnectionPointNode* node, const MoveSegment* next) {
        if (node != nullptr) {
            for (const auto& side : node->sides) {
                for (const NodeEntry& entry : side) {
                    if (entry.segment == next) {
                        return entry.attachedByFront == 1;
                    }
                }
            }
        }
        // Used when the node is null or does not list the segment: the segment counts as entered
        // by its front if its front end holds that same node.
        return next->frontNode == node;
    }

    const OccupiedSegments& occupied_;
    // Position in occupied_ of the segment the cursor is on, starting with the front cursor's
    // segment.
    size_t index_ = 0;
    SlotCursor cursor_;
};

}  // namespace

// Walks once from the train's front to its back and records four anchors per vehicle: end, bogie,
// bogie, end. The train must have at least one vehicle, which tickTrain ensures by calling this
// only after it has seen a visible one.
void TrainSystemManager::sendAnchors(Train& train) {
    BodyWalk body(train);
    const TrackVehicle* last = train.list_vehicles.back();
    for (TrackVehicle* vehicle : train.list_vehicles) {
        const TrainVehicleTemplate& tmpl = *vehicle->vehicleTemplate;
        const bool facing = vehicle->isFacingTrainFront == 1;
        // From a vehicle's end to the middle of its nearer bogie. With slot length 20, bogie
        // length 4 and end offset 3, the three walks are 5, 10 and 5 slots, 20 in all.
        const int64_t endToBogie = tmpl.bogieSlotLength / 2 + tmpl.bogieEndOffset;
        uint8_t flags = facing ? TrackVehicle::FACING_TRAIN_FRONT : 0;
        (facing ? vehicle->frontEnd : vehicle->backEnd) = body.anchor();
        body.walk(endToBogie);
        // The walk meets a vehicle that faces the train's back from behind, so its back end and
        // back bogie come first. The anchors and flag bits are swapped to stay tied to the
        // vehicle's own front and back.
        TrackAnchor& firstBogie = facing ? vehicle->frontBogie : vehicle->backBogie;
        TrackAnchor& secondBogie = facing ? vehicle->backBogie : vehicle->frontBogie;
        const uint8_t firstBit = facing ? TrackVehicle::FRONT_BOGIE_TOWARD_POINT_1 : TrackVehicle::BACK_BOGIE_TOWARD_POINT_1;
        const uint8_t secondBit = facing ? TrackVehicle::BACK_BOGIE_TOWARD_POINT_1 : TrackVehicle::FRONT_BOGIE_TOWARD_POINT_1;
        firstBogie = body.anchor();
        flags |= body.towardPoint1(facing) ? firstBit : 0;
        body.walk(tmpl.slotLength - 2 * tmpl.bogieEndOffset - tmpl.bogieSlotLength);
        secondBogie = body.anchor();
        flags |= body.towardPoint1(facing) ? secondBit : 0;
        body.walk(endToBogie);
        (facing ? vehicle->backEnd : vehicle->frontEnd) = body.anchor();
        vehicle->anchorFlags = flags;
        // The next vehicle starts on the slot after this one's end. Nothing follows the last
        // vehicle, so no step is taken.
        if (vehicle != last) {
            body.walk(1);
        }
        const TrackVehicle& v = *vehicle;
        PollingManager::pushTrainVehiclePlacementEvent(
            train.id, v.id, {v.frontBogie.trackId, v.backBogie.trackId, v.frontEnd.trackId, v.backEnd.trackId},
            {v.frontBogie.slot, v.backBogie.slot, v.frontEnd.slot, v.backEnd.slot}, v.anchorFlags);
    }
}
