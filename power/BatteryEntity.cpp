#include "power/BatteryEntity.h"

#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/Log.h"
#include "power/PoleGrid.h"

void BatteryEntity::onStateChange(bool) {
    // The switch and the grid's recount have happened already; batteries cannot be off.
    logError("NOT SUPPORTED FOR BATTERIES!");
}

void BatteryEntity::populatePollingData(BatteryPollingData* record) {
    populateBuildingPollingHeader(*this, &poleGridManager, record->header);
    if (const PoleGrid* grid = poleGridManager.poleGrid.ptr) {
        record->battery_storedCharge_kj = grid->battery_storedCharge_kj;
        record->battery_capacity_kj = grid->battery_capacity_kj;
        record->battery_delta_kj = grid->battery_delta_kj;
    }
}
