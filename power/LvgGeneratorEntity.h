#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/SavedFields.h"
#include "power/EnergyGridManager.h"
#include "power/FuelGeneratorEntity.h"
#include "entities/KindProcs.h"

// An LVG generator's members saved as they stand: the fuel slot count of the last tick.
struct LvgGeneratorSaved {
    uint32_t previousItemsInBuffer = 0;

    using Fields = SavedFields<Field<"previousItemsInBuffer", &LvgGeneratorSaved::previousItemsInBuffer, uint32_t>>;
};

// An LVG generator's record (an entry of vec_lvgGenerators): the common record, its saved
// members, and in the common record's vec_lfb its two loader states.
struct LvgGeneratorEntityData : BuildableEntityData, LvgGeneratorSaved {};

#pragma pack(push, 1)
// What lvgGeneratorEntity_queryPollingData writes (52 bytes).
struct LvgGeneratorPollingData {
    // Enabled, missing foundation, grid connection, unused, power state.
    uint8_t header[8] = {};
    int64_t energyUsedThisTick = 0;
    // The active fuel manager's block.
    uint8_t fuelBlock[32] = {};
    // min(store / last burnt energy, 1); 1 before anything burnt, 0 without fuel.
    float storeFill = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(LvgGeneratorPollingData) == 52, "the host reads 52-byte records");

// A generator of the building-part energy system its block touches, burning solid or
// elemental fuel. An LVG generator that burns the content's biomass counts the items
// that enter its fuel slot in "biomass_burner_insert", whether it runs or not.
class LvgGeneratorEntity final : public FuelGeneratorEntity, public LvgGeneratorSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LVG_GENERATOR;
    using FuelGeneratorEntity::FuelGeneratorEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }

    void initializeNew(uint64_t additionalData01) override;
    // From an LvgGeneratorEntityData; loader states only when the record holds them.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(LvgGeneratorEntityData& record);
    void tickUpdate_energyProducer(uint64_t tick, bool active) override;
    // Books what the grid used; a template whose producer index is -1 or 32 or more books
    // nothing, logged each tick.
    void tickUpdate_postProcess(uint64_t tick, bool active) override;
    void populatePollingData(LvgGeneratorPollingData* record);

    EnergyGridManager energyGridManager;

private:
    void offerToGrid(fpm kj) override;
    fpm leftOfOffer() const override;
    const char* className() const override { return "LvgGeneratorEntity"; }
};

extern const RecordOps LVG_GENERATOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs LVG_GENERATOR_KIND = kindRow<LvgGeneratorEntity>({
    .record = &LVG_GENERATOR_RECORD,
    .sectionKey = {"vec_lvgGenerators", SectionPart::MAIN, 4},
    .loadRank = 18,
});
