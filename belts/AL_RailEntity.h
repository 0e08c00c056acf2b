#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "power/PowerConsumers.h"

// The savegame record of a rail piece ("vec_assemblyLines_railEntities").
struct AL_RailEntityData : BuildableEntityData {
    RailLineTemplateData railLineTemplateData;
};

// One plain assembly-line rail piece with an input and an output. It has no tick of its
// own: its segment advances with all the others.
class AL_RailEntity : public WithPowerConsumerManager<InertBuildableEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_RAIL;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // Its piece from the template's length, speed, four offsets and spline, and its segment.
    void initializeNew(uint64_t additionalData01) override;
    // Reads an AL_RailEntityData; its segment must be restored already.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The building, then the parts of the items on its piece.
    bool populateDemolitionItems(ItemSet& items) override;
    // Its items go, its segment is unlinked from both neighbours and destroyed.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override { return railLineTemplate.calculateHash(); }

    void fillSavegameRecord(AL_RailEntityData& record);

    RailLineTemplate railLineTemplate{this};
};

extern const RecordOps AL_RAIL_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AL_RAIL_KIND = kindRow<AL_RailEntity>({
    .record = &AL_RAIL_RECORD,
    .sectionKey = {"vec_assemblyLines_railEntities", SectionPart::MAIN, 36},
    .loadRank = 37,
});
