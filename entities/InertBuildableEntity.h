#pragma once
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"

// The building classes whose own behaviour is not built yet derive from these two, so
// that the factory, the chunks, the spatial index and the events can already hold them:
// their class-specific operations (onStateChange, initializeNew, initFromSavegame,
// onSurroundingsChanged, onSurroundingsChanged_sendUpdates, and the lockstep classes'
// tickUpdate_energyProducer, tickUpdate and tickUpdate_postProcess) do nothing and their
// class hash is 0. No template reaches a debug break through them. Each class's own
// operations replace these as its behaviour comes.
template <typename Base>
class InertOperations : public Base {
public:
    using Base::Base;

    void onStateChange(bool) override {}
    void initializeNew(uint64_t) override {}
    void initFromSavegame(const BuildableEntityData&) override {}
    uint64_t calculateHash_entitySpecific() override { return 0; }
    void onSurroundingsChanged() override {}
    void onSurroundingsChanged_sendUpdates() override {}
};

class InertBuildableEntity : public InertOperations<BuildableEntity> {
public:
    using InertOperations::InertOperations;
};

class InertLockstepEntity : public InertOperations<BuildableEntityWithLockstepUpdate> {
public:
    using InertOperations::InertOperations;

    void tickUpdate_energyProducer(uint64_t, bool) override {}
    void tickUpdate(uint64_t, uint64_t*, LockstepHashData*) override {}
    void tickUpdate_postProcess(uint64_t, bool) override {}
};
