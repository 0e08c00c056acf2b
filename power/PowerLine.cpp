#include "power/PowerLine.h"

#include "entities/BuildableEntity.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "power/PoleGridManager.h"
#include "templates/BuildableObjectTemplate.h"

PoleGridPowerLines poleGridPowerLines;

void PowerLine::disconnect() {
    for (BuildableEntity* end : {firstEnd, secondEnd}) {
        if (end == nullptr) {
            continue;
        }
        if (PoleGridManager* consumer = PoleGridManager::of(end->getPGM())) {
            consumer->map_powerLines.erase(id);
        }
    }
}

void PoleGridPowerLines::sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) {
    PoleGridManager* pgm = PoleGridManager::of(firstEnd.getPGM());
    if (pgm == nullptr) {
        const BuildableObjectTemplate* tmpl = firstEnd.buildableObjectTemplate;
        logError("Entity id={}, type={}, isValid={} is marked as having a pole grid connection but has no pgm.",
                 firstEnd.id, tmpl->name, powerLineRegistry.count(firstEnd.id) != 0 ? 1 : 0);
        return;
    }
    for (const auto& [lineId, line] : pgm->map_powerLines) {
        if (line->firstEnd != &firstEnd) {
            continue;
        }
        if (visible) {
            PollingManager::pushPowerLineEvent(line->id, line->renderPointCount,
                                               Int3{firstEnd.aabb.x, firstEnd.aabb.y, firstEnd.aabb.z}, 1);
        } else {
            PollingManager::pushPowerLineEvent(line->id, 0, Int3{}, 0);
        }
    }
}
