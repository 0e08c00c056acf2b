#pragma once
// A logistics party for the benchmarks: a building with an LEM that gives and takes
// whatever it is asked for.
#include "entities/InertBuildableEntity.h"
#include "logistics/LogisticsEntityManager.h"

class LogisticsBenchParty : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &lem; }
    int32_t lem_pickUpItems(ItemTemplate*, int32_t count) override { return count; }
    int32_t lem_deliverItems(ItemTemplate*, int32_t count) override { return count; }

    LogisticsEntityManager lem{this};
};
