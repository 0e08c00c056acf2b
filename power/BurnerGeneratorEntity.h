#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "foundation/Prefetch.h"
#include "power/FuelGeneratorEntity.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"

#pragma pack(push, 1)
// What burnerGeneratorEntity_queryPollingData writes (80 bytes).
struct BurnerGeneratorPollingData {
    // Enabled, missing foundation, unused, power lines, unused, power state.
    uint8_t header[8] = {};
    int64_t energyUsedThisTick = 0;
    // Written when the template burns solid fuel.
    uint8_t solidFuelBlock[32] = {};
    // Written when the template burns elemental fuel.
    uint8_t elementalFuelBlock[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(BurnerGeneratorPollingData) == 80, "the host reads 80-byte records");

// A generator of its pole grid, burning solid or elemental fuel.
class BurnerGeneratorEntity final : public FuelGeneratorEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BURNER_GENERATOR;
    using FuelGeneratorEntity::FuelGeneratorEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    void initializeNew(uint64_t additionalData01) override;
    // The loader states from the record; a record without them (the writer always writes
    // them) leaves the states as constructed, logged.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The common record alone; its vec_lfb holds the two loader states.
    void fillSavegameRecord(PlainBuildingData& record);
    void tickUpdate_energyProducer(uint64_t tick, bool active) override;
    void tickUpdate_postProcess(uint64_t tick, bool active) override;
    // Both steps read the tick's figures, the store and the grid pointer, each on a line
    // of its own apart from the first: asked for ahead by the walks. The pointer's line, not
    // that of the grid's id before it, which the steps do not read.
    void prefetchTick() const override {
        prefetchLineForWriting(&energyUsedThisTick);
        prefetchLineForWriting(&fuelManagerSolid.preGeneratedKJ_fpm);
        prefetchLine(&poleGridManager.poleGrid.ptr);
    }
    bool asksAheadForTick() const override { return true; }
    void populatePollingData(BurnerGeneratorPollingData* record);

    PoleGridManager poleGridManager;

private:
    void offerToGrid(fpm kj) override;
    fpm leftOfOffer() const override;
    const char* className() const override { return "BurnerGeneratorEntity"; }
};

extern const RecordOps BURNER_GENERATOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BURNER_GENERATOR_KIND = kindRow<BurnerGeneratorEntity>({
    .record = &BURNER_GENERATOR_RECORD,
    .sectionKey = {"vec_burnerGenerators", SectionPart::MAIN, 17},
    .loadRank = 20,
});
