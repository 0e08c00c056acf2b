#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"
#include "entities/KindProcs.h"

// A light on the energy grid: it draws its template's energy use for good and shines
// while powered, enabled and on its foundation (the base rule); any interaction switches
// it on or off. It saves nothing beyond the common record.
class LightEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LIGHT;
    static constexpr uint64_t HASH = 1185;
    using InertBuildableEntity::InertBuildableEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override { return HASH; }
    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }

    EnergyGridManager energyGridManager;
};

extern const RecordOps LIGHT_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs LIGHT_KIND = kindRow<LightEntity>({
    .record = &LIGHT_RECORD,
    .sectionKey = {"vec_lights", SectionPart::MAIN, 19},
    .loadRank = 17,
});
