#include "exports/TransportExports.h"

#include <stdexcept>

#include "exports/ExportChecks.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "templates/TrainTemplates.h"
#include "transport/TrainSystemManager.h"

namespace {

TrainSystemManager* trainSystemForExport(const char* exportName) {
    if (trainSystemManager == nullptr) {
        logError("{}: no train system", exportName);
    }
    return trainSystemManager;
}

}  // namespace

NATIVE_EXPORT void trainSystemManager_constructTracks(uint64_t trackTemplateId, const int32_t* position,
                                                      uint32_t orientationVariant) {
    const char* name = "trainSystemManager_constructTracks";
    if (TrainSystemManager* system = trainSystemForExport(name); system != nullptr && pointerGiven(name, position, "position")) {
        system->constructTracks(trackTemplateId, {position[0], position[1], position[2]}, orientationVariant);
    }
}

NATIVE_EXPORT void trainSystemManager_tryDemolishTracks(uint64_t trackId) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_tryDemolishTracks")) {
        system->tryDemolishTracks(trackId);
    }
}

NATIVE_EXPORT void trainSystemManager_placeTrackVehicle(uint64_t vehicleTemplateId, uint64_t trackId,
                                                        uint8_t reversed) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_placeTrackVehicle")) {
        system->placeVehicleOnTracks(vehicleTemplateId, trackId, reversed == 1);
    }
}

NATIVE_EXPORT void trainSystem_setDesiredTrainSpeed(uint64_t vehicleId, uint64_t speed, uint8_t forward) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystem_setDesiredTrainSpeed")) {
        system->setDesiredTrainSpeed(vehicleId, speed, forward == 1);
    }
}

NATIVE_EXPORT uint8_t trainSystem_queryTrainData(uint64_t trainId, TrainQueryData* record) {
    const char* name = "trainSystem_queryTrainData";
    TrainSystemManager* system = trainSystemForExport(name);
    if (system == nullptr || !outputBufferGiven(name, record)) {
        return 0;
    }
    const Train* train = system->findTrain(trainId);
    if (train == nullptr) {
        return 0;
    }
    record->trainId = train->id;
    record->vehicleCount = static_cast<uint32_t>(train->list_vehicles.size());
    return 1;
}

NATIVE_EXPORT uint8_t trainSystem_queryVehicleData(uint64_t trainId, uint32_t index, TrainVehicleQueryData* record) {
    const char* name = "trainSystem_queryVehicleData";
    TrainSystemManager* system = trainSystemForExport(name);
    if (system == nullptr || !outputBufferGiven(name, record)) {
        return 0;
    }
    const Train* train = system->findTrain(trainId);
    if (train == nullptr ||
        !indexBelow(name, "vehicle index", index, static_cast<int64_t>(train->list_vehicles.size()))) {
        return 0;
    }
    const TrackVehicle* vehicle = *std::next(train->list_vehicles.begin(), index);
    record->vehicleId = vehicle->id;
    record->vehicleTemplateId = vehicle->vehicleTemplate->id;
    return 1;
}

NATIVE_EXPORT void _dbg_trainSystem() {
    if (TrainSystemManager* system = trainSystemForExport("_dbg_trainSystem")) {
        system->queueDebugDrawing();
    }
}

NATIVE_EXPORT uint8_t trainSystemManager_appendTrackVehicleToTrain(uint64_t vehicleTemplateId, uint64_t vehicleId,
                                                                   uint8_t atFront, uint8_t reversed) {
    TrainSystemManager* system = trainSystemForExport("trainSystemManager_appendTrackVehicleToTrain");
    return system != nullptr && system->appendVehicle(vehicleTemplateId, vehicleId, atFront == 1, reversed == 1) ? 1
                                                                                                                  : 0;
}

NATIVE_EXPORT void trainSystemManager_tryDecoupleTrain(uint64_t vehicleId, uint32_t side) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_tryDecoupleTrain")) {
        system->tryDecoupleTrain(vehicleId, side);
    }
}

NATIVE_EXPORT void trainSystemManager_tryDemolishVehicle(uint64_t vehicleId) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_tryDemolishVehicle")) {
        system->tryDemolishVehicle(vehicleId);
    }
}

namespace {

// Runs a curve's sampling; an overflow ends it where it happened.
template <typename Sample>
void sampleCurve(const char* exportName, std::initializer_list<const void*> pointers, Sample sample) {
    if (!pointersGiven(exportName, pointers, "argument")) {
        return;
    }
    try {
        sample();
    } catch (const std::overflow_error& error) {
        logErrorText(error.what());
    }
}

}  // namespace

NATIVE_EXPORT void bezierCurveVisualizer_getQuadraticBezierCurve(const int64_t* p0, const int64_t* p1,
                                                                 const int64_t* p2, int64_t* xs, int64_t* zs,
                                                                 int32_t count, int32_t orientation, int64_t areaA,
                                                                 int64_t areaB) {
    sampleCurve("bezierCurveVisualizer_getQuadraticBezierCurve", {p0, p1, p2, xs, zs},
                [&] { getQuadraticBezierCurve(p0, p1, p2, xs, zs, count, orientation, areaA, areaB); });
}

NATIVE_EXPORT void bezierCurveVisualizer_getCubicBezierCurve(const int64_t* p0, const int64_t* p1, const int64_t* p2,
                                                             const int64_t* p3, int64_t* xs, int64_t* zs,
                                                             int32_t count, int32_t orientation, int64_t areaA,
                                                             int64_t areaB) {
    sampleCurve("bezierCurveVisualizer_getCubicBezierCurve", {p0, p1, p2, p3, xs, zs},
                [&] { getCubicBezierCurve(p0, p1, p2, p3, xs, zs, count, orientation, areaA, areaB); });
}
