#include "power/PowerLine.h"

#include "entities/BuildableEntity.h"
#include "power/PoleGridManager.h"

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
