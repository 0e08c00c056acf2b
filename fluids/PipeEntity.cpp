/*
 * Turns the flow through a pipe's animated box into a direction, a speed and an element, and sends
 * them to the host when they change visibly. Pipes with an animation enter a set per chunk when
 * built or loaded and leave it when demolished. refreshPipeFlows walks one chunk of that set; each
 * pipe then computes its present flow and compares it with the values it last sent.
 */
#include "fluids/PipeEntity.h"

#include <cmath>
#include <cstdlib>

#include "fluids/FluidBoxManager.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"

namespace {

// A speed change below this is not worth an event.
constexpr int64_t VISIBLE_SPEED_CHANGE_FPM = 1000;
// The speed shown for a flow of the whole share limit is 8, clamped to the visible range.
constexpr float FLOW_SPEED_PER_SHARE = 8.0f;
// An idle pipe reports this speed too; its direction 6 is what marks it as having no flow.
constexpr float MIN_FLOW_SPEED = 0.2f;
constexpr float MAX_FLOW_SPEED = 2.0f;

}  // namespace

bool PipeEntity::hasFlowAnimation() const {
    return buildableObjectTemplate->typeSpecificData.pipeData.hasFlowAnimation;
}

void PipeEntity::registerInChunk() {
    // The same test guards the removal in demolish, so only pipes that were added are taken out.
    // The anchor chunk must be set before this runs.
    if (hasFlowAnimation() && anchoredChunk != nullptr) {
        pipesByChunk.add(*anchoredChunk, id, this);
    }
}

void PipeEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // The set holds a bare pointer, so the pipe has to leave it before the demolition goes on.
    if (hasFlowAnimation() && anchoredChunk != nullptr) {
        pipesByChunk.remove(*anchoredChunk, id);
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

void PipeEntity::sendClassVisibleEvents() {
    if (hasFlowAnimation()) {
        // Forced, so that the present flow goes out even when it equals the last one sent.
        refreshFlowAnimationVisualsAndSendUpdateEvent(true);
    }
}

PipeFlowVisual PipeEntity::computeFlowVisual() {
    PipeFlowVisual visual;
    const int32_t boxIdx = buildableObjectTemplate->typeSpecificData.pipeData.flowAnimationFluidBoxIdx;
    // A negative index or a missing manager gives no box; the pipe then shows direction 6 at speed
    // 2000.
    const FluidBox* box = boxIdx >= 0 && fbm ? fbm->findFluidBox(static_cast<uint32_t>(boxIdx)) : nullptr;
    if (box == nullptr) {
        visual.speed_fpm = static_cast<int64_t>(MIN_FLOW_SPEED * 10000.0f);
        return visual;
    }
    float v = 0.0f;
    const auto moves = box->moveContent();
    // The first axis with any flow decides, even if a later one is stronger: moves of 0, -3 and 5
    // give direction 1 + 3 = 4 and a speed taken from 3.
    for (int d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        if (moves[d] > 0.0f) {
            visual.direction = static_cast<uint8_t>(d);
        } else if (moves[d] < 0.0f) {
            visual.direction = static_cast<uint8_t>(d + 3);
        } else {
            continue;
        }
        v = moves[d];
        break;
    }
    // A tenth of the share limit gives 0.1 * 8 = 0.8, sent as 8000; a quarter already gives the
    // maximum of 2.
    float speed = std::fabs(v) / (box->capacity_l * FLUID_FLOW_SHARE_LIMIT) * FLOW_SPEED_PER_SHARE;
    // A box of no capacity divides into NaN or infinity; it shows as idle or at full speed.
    if (!(speed >= MIN_FLOW_SPEED)) {
        speed = std::isinf(speed) ? MAX_FLOW_SPEED : MIN_FLOW_SPEED;
    }
    if (speed > MAX_FLOW_SPEED) {
        speed = MAX_FLOW_SPEED;
    }
    const float scaled = speed * 10000.0f;
    visual.speed_fpm = static_cast<int64_t>(scaled);
    visual.elementId = box->contentElement != nullptr ? box->contentElement->id : 0;
    visual.elementRunningIdx = elementRunningIdx(box->contentElement);
    return visual;
}

void PipeEntity::refreshFlowAnimationVisualsAndSendUpdateEvent(bool force) {
    if (!hasFlowAnimation()) {
        logError("refreshFlowAnimationVisualsAndSendUpdateEvent: invalid");
    }
    const PipeFlowVisual visual = computeFlowVisual();
    // The comparison is with the last value sent, not the last computed, so slow drift adds up:
    // after 8000 was sent, 8600 stays silent and 9100 goes out.
    const bool unchanged = visual.direction == lastSentFlowDirection &&
                           std::llabs(visual.speed_fpm - lastSentFlowSpeed_fpm) < VISIBLE_SPEED_CHANGE_FPM &&
                           visual.elementId == lastSentFlowElementId;
    if (!force && unchanged) {
        return;
    }
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::PIPE_FLOW, id, visual.direction,
                                              static_cast<uint64_t>(visual.speed_fpm), visual.elementRunningIdx);
    lastSentFlowElementId = visual.elementId;
    lastSentFlowDirection = visual.direction;
    lastSentFlowSpeed_fpm = visual.speed_fpm;
}

PerChunkSet<PipeEntity> pipesByChunk{"chunk_t::registerPipe: already in map", "chunk_t::deRegisterPipe: missing in map"};

void refreshPipeFlows(const chunk_t& chunk) {
    pipesByChunk.forEachIn(chunk, [](PipeEntity* pipe) { pipe->refreshFlowAnimationVisualsAndSendUpdateEvent(false); });
}
