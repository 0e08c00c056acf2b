/*
 * Moves fluid from IO box 0 to IO box 1 once per tick, as far as content, room and power allow. A
 * tick first settles the lock, because the filter element it leaves decides whether anything may
 * move, then books the energy for the load, and last makes the transfer. Both boxes are locked and
 * released together, so they carry the same element. The count of empty ticks that leads to a
 * release is saved and hashed with the pump.
 */
#include "fluids/PumpEntity.h"

#include <algorithm>
#include <cmath>

#include "entities/parts/BuildingPollingHeader.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/FixedPoint.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

constexpr float PUMP_TICKS_PER_SECOND = 60.0f;
// A pump that moves anything draws at least this share of its demand.
constexpr float MIN_PUMP_LOAD = 0.05f;
constexpr float PUMP_MOVE_TOLERANCE_L = 0.0001f;

bool isOrdinaryIOBox(const IOFluidBox* box, bool input) {
    return box != nullptr && box->type == 0 && box->isInput == input;
}

}  // namespace

IOFluidBox* PumpEntity::inputBox() {
    return fbm ? fbm->findIOFluidBox(0) : nullptr;
}

IOFluidBox* PumpEntity::outputBox() {
    return fbm ? fbm->findIOFluidBox(1) : nullptr;
}

void PumpEntity::checkConfiguration() {
    if (!isOrdinaryIOBox(inputBox(), true)) {
        logError("PumpEntity {} has wrongly configured iofb0!", identifier());
    }
    if (!isOrdinaryIOBox(outputBox(), false)) {
        logError("PumpEntity {} has wrongly configured iofb1!", identifier());
    }
}

fpm PumpEntity::powerSatisfaction() {
    PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get();
    // Without a consumer the pump runs on QZ_FPM_BASE; a 0 here would make tickUpdate stop before
    // it moves anything.
    return consumer != nullptr ? consumer->getPowerSatisfactionFPM() : QZ_FPM_BASE;
}

float PumpEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    // Both boxes get the same factor whatever the index: a satisfaction of 7500 gives 0.75.
    return std::clamp(static_cast<float>(powerSatisfaction()) / 10000.0f, 0.0f, 1.0f);
}

uint64_t PumpEntity::calculateHash_entitySpecific() {
    return hashFold(0, ticksWithoutContent);
}

void PumpEntity::refreshTemplateLock() {
    IOFluidBox* in = inputBox();
    IOFluidBox* out = outputBox();
    if (in == nullptr || out == nullptr) {
        return;
    }
    if (in->filter.element != out->filter.element) {
        logError("PumpEntity::refreshTemplateLock: i/o mismatch!");
    }
    // Only a locked pump with both boxes empty counts up; any content in either box sets the count
    // back to 0 further down.
    if (in->filter.element != nullptr && in->content_l <= 0.0f && out->content_l <= 0.0f) {
        ticksWithoutContent += 1;
        // The 30th empty tick in a row, half a second, releases the lock. The return below puts
        // off the search for a new element to the next tick.
        if (ticksWithoutContent >= UNLOCK_AFTER_EMPTY_TICKS) {
            in->filter.setFilter(nullptr, true);
            out->filter.setFilter(nullptr, true);
            in->content_l = 0.0f;
            out->content_l = 0.0f;
            ticksWithoutContent = 0;
        }
        return;
    }
    ticksWithoutContent = 0;
    if (in->filter.element != nullptr || in->vec_connections.empty()) {
        return;
    }
    // An input without connection points reads as an empty connection.
    const FluidBoxConnection& first = in->vec_connections.front();
    ElementTemplate* seen = nullptr;
    float seen_l = 0.0f;
    // A pipe box names its element by its content, another machine's IO box by its filter.
    if (first.fluidBox != nullptr) {
        seen = first.fluidBox->contentElement;
        seen_l = first.fluidBox->content_l;
    } else if (first.ioFluidBox != nullptr) {
        seen = first.ioFluidBox->filter.element;
        seen_l = first.ioFluidBox->content_l;
    }
    // An element without any litres does not lock the pump, as the lock would only run out again.
    if (seen != nullptr && seen_l > 0.0f) {
        in->filter.setFilter(seen, true);
        out->filter.setFilter(seen, true);
        in->content_l = 0.0f;
        out->content_l = 0.0f;
    }
}

void PumpEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    IOFluidBox* in = inputBox();
    IOFluidBox* out = outputBox();
    // A template without both boxes was logged when the pump was made; it pumps nothing.
    if (in == nullptr || out == nullptr) {
        return;
    }
    refreshTemplateLock();
    const float available = in->content_l;
    if (in->filter.element == nullptr || available <= 0.0f) {
        return;
    }
    const fpm satisfaction = powerSatisfaction();
    if (satisfaction == 0) {
        return;
    }
    const float rate = out->transferRatePerSecond_l / PUMP_TICKS_PER_SECOND;
    const float room = roomLeft(out->capacity_l, out->content_l);
    // A rate of 0 moves nothing through the pipes: no load rather than 0 / 0.
    float load = rate > 0.0f ? std::min(std::min(available, room), rate) / rate : 0.0f;
    // With a rate of 2 L a tick and 0.5 L waiting the load is 0.25; with 0.01 L it would be 0.005
    // and is raised to 0.05.
    if (load > 0.0f) {
        load = std::max(load, MIN_PUMP_LOAD);
    }
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        const auto loadFpm = static_cast<fpm>(load * 10000.0f);
        // At least 1 unit is drawn, even when a full output box makes the load 0.
        consumer->consumeEnergy(std::max<fpm>(fpm_mul(buildableObjectTemplate->energyDemand_kjPerTick_fpm, loadFpm), 1));
    }
    // Power scales what is offered: at 5000 with 8 L waiting, 4 L go to the output box.
    const float added =
        out->addContent(out->filter.element, static_cast<float>(satisfaction) / 10000.0f * available);
    // The input gives up what the output reports as added, not what was offered, so no fluid is
    // lost when the output fills up.
    const float removed = in->removeContent(in->filter.element, added);
    if (std::fabs(added - removed) > PUMP_MOVE_TOLERANCE_L) {
        logWarning("PumpEntity::tickUpdate: move difference seems wrong: {}/{}", added, removed);
    }
}

void PumpEntity::initFromSavegame(const BuildableEntityData& record) {
    checkConfiguration();
    if (const auto* saved = dynamic_cast<const PumpEntityData*>(&record)) {
        PumpSaved::Fields::copy(*this, *saved);
    }
}

void PumpEntity::fillSavegameRecord(PumpEntityData& record) {
    populateBuildableEntityData(record);
    PumpSaved::Fields::copy(record, *this);
}

void PumpEntity::populatePollingData(PumpPollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
}
