#pragma once
// A logistics party for the benchmarks: a building with an LEM that gives and takes
// whatever it is asked for; and the library the logistics benchmarks start.
#include "entities/InertBuildableEntity.h"
#include "logistics/LogisticsEntityManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// One worker, logs limited, the chunk at the origin as generation leaves it.
inline void startLogisticsBenchLibrary() {
    LibrarySettings settings;
    settings.workerThreads = 1;
    settings.logLimit = 1;
    initializeLinkedLibrary(settings);
    insertTestChunk(0, 0);
}

class LogisticsBenchParty : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &lem; }
    int32_t lem_pickUpItems(ItemTemplate*, int32_t count) override { return count; }
    int32_t lem_deliverItems(ItemTemplate*, int32_t count) override { return count; }

    LogisticsEntityManager lem{this};
};
