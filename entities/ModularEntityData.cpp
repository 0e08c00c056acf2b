#include "entities/ModularEntityData.h"

#include "entities/BuildableEntity.h"
#include "templates/BuildableObjectTemplate.h"

ModularEntityData::ModularEntityData(BuildableEntity* owner, bool base)
    : vec_connectionNodes(owner->buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_connectionNodes.size(),
                          nullptr),
      parentEntity(owner),
      isBase(base ? 1 : 0) {}
