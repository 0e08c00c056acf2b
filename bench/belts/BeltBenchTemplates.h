#pragma once
// The templates the belt benchmarks place in a fresh game: an item, a storage of 4 slots
// that takes loaders, a loader that moves an item every 4 ticks (its belt one block ahead)
// and a conveyor of the given speed. A loader attaches to the building part on top of it:
// the benchmarks lay powered floors (tests/support/PoweredFloor.h) over their loaders.
#include <cstdint>
#include <memory>

#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/TemplateRecords.h"

struct BeltBenchTemplates {
    explicit BeltBenchTemplates(uint32_t conveyorSpeed) {
        item = &addTemplateRecord(templateManager->umap_itemTemplates, 9200, "bench_ore");
        item->stackSize = 100000;
        storage = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9201, "bench_storage");
        storage->typeCode = 3;
        storage->size = {1, 1, 1};
        storage->hasLoaderInterface = true;
        storage->typeSpecificData.storageData.slotCount = 4;
        loader = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9202, "bench_loader");
        loader->typeCode = 2;
        loader->size = {1, 1, 1};
        loader->simulationType = 2;
        loader->sleepStateMask = 5;
        loader->hasEnergyGridManager = true;
        loader->energyGridConnectorSide = 2;
        loader->typeSpecificData.loaderData.connectionOffset = {1, 0, 0};
        loader->typeSpecificData.loaderData.ticksPerItem = 4;
        conveyor = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9203, "bench_conveyor");
        conveyor->typeCode = 4;
        conveyor->size = {1, 1, 1};
        conveyor->typeSpecificData.conveyorData.speed = conveyorSpeed;
    }

    ItemTemplate* item = nullptr;
    BuildableObjectTemplate* storage = nullptr;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* conveyor = nullptr;
};
