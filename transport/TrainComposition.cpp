// Trains grow, split and shrink only while they stand: appending places a one-vehicle
// train next to an end and merges it in, decoupling and demolition split.
#include <algorithm>
#include <vector>

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/TemplateManager.h"
#include "templates/TrainTemplates.h"
#include "transport/TrainSystemManager.h"

// atFront names a side of the vehicle, not of the train; isFacingTrainFront translates it. For a
// vehicle facing the train's back, atFront true means the train's back end, so useFront becomes
// false. A failed merge removes the placed vehicle again, so false leaves the train as it was.
bool TrainSystemManager::appendVehicle(uint64_t vehicleTemplateId, uint64_t vehicleId, bool atFront, bool reversed) {
    const TrainVehicleTemplate* tmpl =
        templateManager != nullptr ? templateManager->umap_trainVehicleTemplates.find(vehicleTemplateId) : nullptr;
    TrackVehicle* vehicle = findVehicle(vehicleId);
    if (tmpl == nullptr || vehicle == nullptr) {
        return false;
    }
    Train& train = *vehicle->parentTrain;
    const bool isFirst = train.list_vehicles.front() == vehicle;
    const bool isLast = train.list_vehicles.back() == vehicle;
    const bool facing = vehicle->isFacingTrainFront == 1;
    bool useFront = false;
    // A lone vehicle is both ends of its train, so either side can take the new one.
    if (isFirst && isLast) {
        useFront = facing == atFront;
    } else if (isFirst) {
        // Only the outer side of an end vehicle takes a new one.
        if (atFront != facing) {
            return false;
        }
        useFront = true;
    } else if (isLast) {
        if (atFront == facing) {
            return false;
        }
        useFront = false;
    } else {
        return false;
    }
    // A moving train would refuse the merge after the vehicle was placed: nothing is placed.
    if (!train.isStanding() || !vehicleTemplateUsable(*tmpl)) {
        return false;
    }
    // The end cursors stand on the train's outermost slots and point away from it, so a positive
    // step leads outward at both ends. With a slotLength of 9, half is 4: the centre lies 5 slots
    // past the end and the vehicle covers slots 1 to 9, touching the train as mergeWith requires.
    const int64_t half = tmpl->slotLength / 2;
    SlotCursor cursor = useFront ? train.frontCursor : train.backCursor;
    if (advanceCursor(cursor, half + 1, CursorMode::FRONT, nullptr) != half + 1) {
        return false;
    }
    const SlotCursor centre = cursor;
    // Tests that the track reaches the new vehicle's far end. Placing uses the centre, so the
    // cursor moved here is not needed again.
    if (advanceCursor(cursor, half, CursorMode::FRONT, nullptr) != half) {
        return false;
    }
    Train* added = placeVehicle(*tmpl, centre.segment, centre.slot, reversed);
    if (added == nullptr) {
        return false;
    }
    if (!mergeWith(train, *added)) {
        // Answering false leaves no vehicle behind.
        destroyVehicleAndTrain(added->list_vehicles.front());
        return false;
    }
    return true;
}

// On true, other has been emptied and erased, so references to it must not be used afterwards. On
// false both trains are unchanged. The trains must stand end to end: an end of other has to lie
// exactly one slot past an end of train.
bool TrainSystemManager::mergeWith(Train& train, Train& other) {
    if (!train.isStanding() || !other.isStanding()) {
        return false;
    }
    // Taken before the lists change: the two vehicles at the joint stop being ends, yet their
    // coupling state changes. A one-vehicle train appears here twice.
    TrackVehicle* const remembered[4] = {train.list_vehicles.front(), train.list_vehicles.back(),
                                         other.list_vehicles.front(), other.list_vehicles.back()};
    SlotCursor pastFront = train.frontCursor;
    advanceCursor(pastFront, 1, CursorMode::FRONT, nullptr);
    SlotCursor pastBack = train.backCursor;
    advanceCursor(pastBack, 1, CursorMode::BACK, nullptr);

    // Which end of the other train touches which end of this one; an other train facing
    // the opposite way turns its vehicles' cursors toward this train's front.
    bool atFront = false;
    bool takeFromOtherFront = false;
    bool invertFacing = false;
    if (other.frontCursor.samePlace(pastFront)) {
        atFront = true;
        takeFromOtherFront = true;
    } else if (other.backCursor.samePlace(pastFront)) {
        atFront = true;
        invertFacing = true;
    } else if (other.frontCursor.samePlace(pastBack)) {
        takeFromOtherFront = true;
        invertFacing = true;
    } else if (!other.backCursor.samePlace(pastBack)) {
        return false;
    }
    // Equal flags mean that front met front or back met back, so the trains point opposite ways.
    const bool opposite = takeFromOtherFront == atFront;

    // Vehicles leave from the touching end and are pushed onto the touched end, which keeps their
    // order along the track. With train [A, B] and other [C, D], a back-to-front contact moves D
    // and then C, giving [C, D, A, B]; front to front gives [D, C, A, B].
    while (!other.list_vehicles.empty()) {
        TrackVehicle* vehicle = takeFromOtherFront ? other.list_vehicles.front() : other.list_vehicles.back();
        takeFromOtherFront ? other.list_vehicles.pop_front() : other.list_vehicles.pop_back();
        atFront ? train.list_vehicles.push_front(vehicle) : train.list_vehicles.push_back(vehicle);
        if (invertFacing) {
            vehicle->isFacingTrainFront ^= 1;
        }
        if (opposite) {
            vehicle->slotCursor.direction ^= 1;
        }
        vehicle->parentTrain = &train;
    }
    OccupiedSegments& segments = train.list_occupiedSegments;
    OccupiedSegments& taken = other.list_occupiedSegments;
    // Both trains may stand on the same segment at the joint, and it must be listed once. If train
    // holds [S1, S2] and other [S0, S1] touches its front, S1 is skipped and S0 pushed, giving
    // [S0, S1, S2].
    while (!taken.empty()) {
        MoveSegment* segment = takeFromOtherFront ? taken.front() : taken.back();
        takeFromOtherFront ? taken.pop_front() : taken.pop_back();
        if (atFront && (segments.empty() || segments.front() != segment)) {
            segments.push_front(segment);
        } else if (!atFront && (segments.empty() || segments.back() != segment)) {
            segments.push_back(segment);
        }
    }
    // The end of other away from the joint becomes the new end of train. farEnd refers into other,
    // so it is copied before the erase below.
    const SlotCursor& farEnd = takeFromOtherFront ? other.backCursor : other.frontCursor;
    (atFront ? train.frontCursor : train.backCursor) = farEnd;
    train.trainLength += other.trainLength;
    map_trains.erase(other.id);

    for (const TrackVehicle* vehicle : remembered) {
        if (vehicle->isVisible == 1) {
            sendCouplingStateEventForVehicle(*vehicle);
        }
    }
    return true;
}

// Takes a and b in either order, but they must be direct neighbours. The given train keeps the
// part up to the first of them, and the rest becomes a new train owned by map_trains. On null
// nothing has changed.
Train* TrainSystemManager::splitBetween(Train& train, TrackVehicle* a, TrackVehicle* b) {
    if (!train.isStanding()) {
        return nullptr;
    }
    auto& vehicles = train.list_vehicles;
    const auto first = std::find_if(vehicles.begin(), vehicles.end(),
                                    [&](const TrackVehicle* v) { return v == a || v == b; });
    if (first == vehicles.end() || std::next(first) == vehicles.end() ||
        *std::next(first) != (*first == a ? b : a)) {
        return nullptr;
    }
    // Length of the part that stays. With vehicles of 40, 30 and 30 slots split after the first,
    // sum is 40 and the new train gets 100 - 40 = 60.
    int64_t sum = 0;
    for (auto it = vehicles.begin(); it != std::next(first); ++it) {
        sum += (*it)->vehicleTemplate->slotLength;
    }
    auto made = std::make_unique<Train>();
    Train& rear = *made;
    rear.id = makeEntityId(EntityIdTag::TRAIN);
    map_trains.emplace(rear.id, std::move(made));
    rear.list_vehicles.splice(rear.list_vehicles.end(), vehicles, std::next(first), vehicles.end());
    for (TrackVehicle* vehicle : rear.list_vehicles) {
        vehicle->parentTrain = &rear;
    }
    rear.list_occupiedSegments = train.list_occupiedSegments;
    rear.trainLength = train.trainLength - sum;
    train.trainLength = sum;

    // The old back end belongs to the rear train, so it is copied before train's cursor is drawn
    // in by the rear's length. advanceCursor returns the slots moved as a positive count, even for
    // a negative distance.
    rear.backCursor = train.backCursor;
    const int64_t movedBack = advanceCursor(train.backCursor, -rear.trainLength, CursorMode::BACK, &train);
    quor_assert(movedBack == rear.trainLength);
    // train's back cursor now stands on its last remaining slot, pointing backward. Turned round
    // and moved by -1, it lands on the next slot behind, the rear train's first, pointing forward.
    // In the 40 and 60 split these are slots 40 and 41 from the front.
    rear.frontCursor = train.backCursor;
    rear.frontCursor.direction ^= 1;
    const int64_t movedFront = advanceCursor(rear.frontCursor, -1, CursorMode::FRONT, &rear);
    quor_assert(movedFront == 1);
    // The rear began with a copy of the whole list; segments ahead of its new front are dropped. A
    // segment in which the split falls stays in the rear's list.
    while (rear.list_occupiedSegments.front() != rear.frontCursor.segment) {
        rear.list_occupiedSegments.pop_front();
        quor_assert(rear.list_occupiedSegments.empty() == false);
    }

    for (const TrackVehicle* vehicle : {train.list_vehicles.front(), rear.list_vehicles.front(),
                                        train.list_vehicles.back(), rear.list_vehicles.back()}) {
        if (vehicle->isVisible == 1) {
            sendCouplingStateEventForVehicle(*vehicle);
        }
    }
    return &rear;
}

// Side 0 is the vehicle's own front and 1 its back; other values are ignored. Side 0 of a vehicle
// facing the train's back therefore picks the next vehicle, not the previous one. At an outer end
// there is no neighbour, and a moving train is refused by splitBetween, so nothing happens.
void TrainSystemManager::tryDecoupleTrain(uint64_t vehicleId, uint32_t side) {
    TrackVehicle* vehicle = side < 2 ? findVehicle(vehicleId) : nullptr;
    if (vehicle == nullptr) {
        return;
    }
    Train& train = *vehicle->parentTrain;
    const auto& vehicles = train.list_vehicles;
    if (std::find(vehicles.begin(), vehicles.end(), vehicle) == vehicles.end()) {
        logError("Train::sendCouplingStateEventForVehicle: vehicle not found!");
        return;
    }
    const bool towardTrainFront = (side == 0) == (vehicle->isFacingTrainFront == 1);
    TrackVehicle* neighbour = towardTrainFront ? train.previousOf(vehicle) : train.nextOf(vehicle);
    if (neighbour != nullptr) {
        splitBetween(train, vehicle, neighbour);
    }
}

// Isolates the vehicle with at most two splits, then removes it with its train. For B in [A, B,
// C], the first split gives [A] and [B, C], the second [B] and [C]. parentTrain is read afresh
// each time because the first split moves the vehicle into a new train. A one-vehicle train needs
// no split and skips the standing test.
void TrainSystemManager::tryDemolishVehicle(uint64_t vehicleId) {
    TrackVehicle* vehicle = findVehicle(vehicleId);
    if (vehicle == nullptr) {
        return;
    }
    if (vehicle->parentTrain->list_vehicles.size() >= 2) {
        // Its train would refuse the splits that free the vehicle.
        if (!vehicle->parentTrain->isStanding()) {
            logWarning("trainSystemManager_tryDemolishVehicle: vehicle {} is in moving train {}", vehicleId,
                       vehicle->parentTrain->id);
            return;
        }
        if (vehicle->parentTrain->list_vehicles.front() != vehicle) {
            TrackVehicle* previousVehicle = vehicle->parentTrain->previousOf(vehicle);
            quor_assert(previousVehicle != vehicle);
            const bool _rval = splitBetween(*vehicle->parentTrain, previousVehicle, vehicle) != nullptr;
            quor_assert(_rval);
            quor_assert(vehicle->parentTrain->list_vehicles.front() == vehicle);
        }
        while (vehicle->parentTrain->list_vehicles.size() > 1) {
            const bool _rval =
                splitBetween(*vehicle->parentTrain, vehicle, vehicle->parentTrain->nextOf(vehicle)) != nullptr;
            quor_assert(_rval);
        }
    }
    quor_assert(vehicle->parentTrain->list_vehicles.size() == 1);
    // Sent while the vehicle still exists, since the event needs its id.
    if (vehicle->isVisible == 1) {
        PollingManager::pushSimpleEvent(SimpleEventKind::TRAIN_VEHICLE_SHOWN, 0, vehicle->id, 0);
        vehicle->isVisible = 0;
    }
    destroyVehicleAndTrain(vehicle);
}

// The vehicle must be alone in its train, or the others would keep a parentTrain pointer to an
// erased train. The train's id is read first because the vehicle is erased before it is used.
void TrainSystemManager::destroyVehicleAndTrain(TrackVehicle* vehicle) {
    const uint64_t trainId = vehicle->parentTrain->id;
    map_vehicles.erase(vehicle->id);
    map_trains.erase(trainId);
}
