#pragma once
// A running library with three flat chunks in a row, (-1, 0) to (1, 0) (stone up to height 9,
// so a critter stands at height 10), a critter template and a kennel template, in which the
// critter tests put their critters, blocks and buildings directly.
#include <gtest/gtest.h>

#include <memory>

#include "entities/BuildableEntity.h"
#include "entities/EntityFactory.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/CritterEntity.h"
#include "progression/CritterManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/Chunk.h"

// Public: the step tests' tables set up their worlds through it.
class CritterWorld : public ChunkWorld {
public:
    static constexpr uint64_t CRITTER_TEMPLATE = 700;
    static constexpr int32_t RENDER_KIND = 3;
    static constexpr uint64_t KENNEL_TEMPLATE = 701;
    // A kennel template without a critter: a plain building for the cells a test fills.
    static constexpr uint64_t BLOCK_TEMPLATE = 702;
    static constexpr int32_t GROUND = 10;
    static constexpr uint8_t STONE = 1;
    static constexpr int64_t FOREVER = int64_t{1} << 40;

    void SetUp() override {
        ChunkWorld::SetUp();
        templateManager_createForGameStart();
        for (int32_t x = -1; x <= 1; ++x) {
            insertTestChunk(x, 0, flatGround);
        }
        auto kind = std::make_unique<CritterTemplate>();
        kind->id = CRITTER_TEMPLATE;
        kind->identifier = "test_critter";
        kind->critterValue = RENDER_KIND;
        templateManager->registerCritterTemplate(std::move(kind));
        critterKind = templateManager_getCritterTemplate(CRITTER_TEMPLATE);
        kennelTemplate = &addKennelTemplate(KENNEL_TEMPLATE, CRITTER_TEMPLATE, {1, 0, 1}, {2, 1, 2});
        blockTemplate = &addKennelTemplate(BLOCK_TEMPLATE, 0, {}, {1, 1, 1});
    }
    void TearDown() override {
        managedCallbacks.tryGetLiquidCellContents = nullptr;
        ChunkWorld::TearDown();
    }

    static BuildableObjectTemplate& addKennelTemplate(uint64_t id, uint64_t critterTemplateId, const Int3& spawnCell,
                                                      const Int3& size) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = "test_kennel";
        made->name = "test_kennel";
        made->typeCode = BuildableTypeCode::BUDDY_KENNEL;
        made->size = size;
        made->typeSpecificData.buddyKennelData = {critterTemplateId, spawnCell};
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    static chunk_t* chunkAt(int32_t chunkX) { return chunkManager->findChunk(chunkIdOf(chunkX, 0)); }
    // Enabled for the walks without the manager's bookkeeping.
    static void simulate(int32_t chunkX) { chunkAt(chunkX)->critterSimEnabledUntilTickId = FOREVER; }

    CritterEntity* spawn(const Int3& cell) { return CritterEntity::initNew(*critterKind, cell); }
    // Tethered to the cell with the distance.
    CritterEntity* spawnTethered(const Int3& cell, const Int3& tether, int32_t distance) {
        CritterEntity* critter = spawn(cell);
        critter->roamingMode = CritterEntity::ROAMING_TETHERED;
        critter->tetherPos = tether;
        critter->tetherDistance = distance;
        return critter;
    }

    static void setBlock(const Int3& cell, uint8_t type) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(cell.x, cell.z);
        chunks_getTerrainArray(chunk);
        chunk->setBlock(chunks_getBlockIdx(static_cast<uint32_t>(cell.x & 31), static_cast<uint32_t>(cell.y),
                                           static_cast<uint32_t>(cell.z & 31)),
                        type);
    }
    BuildableEntity* building(const Int3& at, const Int3& size = {1, 1, 1}) {
        blockTemplate->size = size;
        return EntityFactory::createNewEntity(at, 0, Quaternion{}, size, blockTemplate, 0, 0, 0);
    }
    BuddyKennelEntity* kennel(const Int3& at, BuildableObjectTemplate* tmpl = nullptr) {
        BuildableObjectTemplate* used = tmpl != nullptr ? tmpl : kennelTemplate;
        return static_cast<BuddyKennelEntity*>(
            EntityFactory::createNewEntity(at, 0, Quaternion{}, used->size, used, 0, 0, 0));
    }

    // Whether a critter's step at the tick may start a walk.
    static bool walkGateOpen(uint64_t critterId, uint64_t tick) {
        return ((critterId + tick * 17) ^ (tick * critterId)) % 3 == 0;
    }
    // One step at the first tick it runs (walking ones: whose gate is open).
    static uint64_t step(CritterEntity& critter, bool walking = true) {
        uint64_t tick = critter.lastTickUpdateId + CritterEntity::STEP_TICKS;
        while (walking && !walkGateOpen(critter.id, tick)) {
            ++tick;
        }
        critter.tickUpdate(tick);
        return tick;
    }

    CritterTemplate* critterKind = nullptr;
    BuildableObjectTemplate* kennelTemplate = nullptr;
    BuildableObjectTemplate* blockTemplate = nullptr;
};
