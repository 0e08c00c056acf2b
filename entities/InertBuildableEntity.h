#pragma once
#include <cstdint>

#include "entities/BuildableEntity.h"

// A building whose class-specific operations do nothing and whose class hash is 0: the
// building classes whose own behaviour is not built yet derive from it, so that the
// chunks, the spatial index and the events can already hold them.
class InertBuildableEntity : public BuildableEntity {
public:
    using BuildableEntity::BuildableEntity;

    void onStateChange(bool) override {}
    void initializeNew(uint64_t) override {}
    void initFromSavegame(const BuildableEntityData&) override {}
    uint64_t calculateHash_entitySpecific() override { return 0; }
    void onSurroundingsChanged() override {}
    void onSurroundingsChanged_sendUpdates() override {}
};
