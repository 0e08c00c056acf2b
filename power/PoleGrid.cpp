#include "power/PoleGrid.h"

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"

PoleGrid::PoleGrid(PoleGridManager*) : id(makeEntityId(EntityIdTag::POLE_GRID)) {
    poleGridRegistry[id] = this;
}

PoleGrid::~PoleGrid() {
    if (poleGridRegistry.erase(id) == 0) {
        logError("Ptr with id {} does not exist!", id);
    }
}

void PoleGrid::deRegister() {}
