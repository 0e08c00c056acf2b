#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/SavedFields.h"
#include "power/EnergyGridManager.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"

class PoleGrid;

// What a transformer's record holds of its own: priorityIdx, always 0.
struct TransformerRecordOwn {
    uint32_t priorityIdx = 0;
};

// A transformer's members saved as they stand, among the record's keys in their order; its
// group comes back with its pole grid's record.
struct TransformerSaved {
    bool isRegisteredAtTransformerGroup = false;
    uint64_t _lvgIdTransformerGroupRegister = 0;
    bool lastDisableWasShortCircuit = false;
    bool showShortCircuitMessage = false;

    using Fields = SavedFields<
        RecordField<"priorityIdx", &TransformerRecordOwn::priorityIdx, uint32_t>,
        Field<"isRegisteredAtTransformerGroup", &TransformerSaved::isRegisteredAtTransformerGroup, bool>,
        Field<"_lvgIdTransformerGroupRegister", &TransformerSaved::_lvgIdTransformerGroupRegister, uint64_t>,
        Field<"lastDisableWasShortCircuit", &TransformerSaved::lastDisableWasShortCircuit, bool>,
        Field<"showShortCircuitMessage", &TransformerSaved::showShortCircuitMessage, bool>>;
};

// A transformer's record (an entry of vec_transformers).
struct TransformerEntityData : BuildableEntityData, TransformerRecordOwn, TransformerSaved {};

// A transformer's polling record: the common six header bytes, then whether its
// short-circuit notice shows.
struct TransformerPollingData {
    uint8_t header[6] = {};
    uint8_t showShortCircuitMessage = 0;
};

// A transformer: passes energy from its pole grid to the energy system of the building
// part it stands on, through its pole grid's transformer group for that system. It is
// registered at a group only while its energy-grid consumer is attached to a part.
class TransformerEntity : public InertBuildableEntity, public TransformerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TRANSFORMER;
    using InertBuildableEntity::InertBuildableEntity;

    // The building as a transformer, or null for another kind (by its id's tag).
    static TransformerEntity* of(BuildableEntity* entity) {
        return entity != nullptr && entityIdTag(entity->id) == TYPE_TAG ? static_cast<TransformerEntity*>(entity)
                                                                        : nullptr;
    }

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    PoleGridManager* getPGM() override { return &poleGridManager; }

    // Moves it between its group's maps, then clears both short-circuit flags.
    void onStateChange(bool isEnabled) override;
    uint64_t calculateHash_entitySpecific() override;
    // Takes the flags back; its group comes back with its pole grid's record.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(TransformerEntityData& record);
    // Enabled and missing foundation, then its energy-grid consumer's bytes 2 and 4 and its
    // pole-grid consumer's bytes 3 and 5, then the notice.
    void populatePollingData(TransformerPollingData* record);

    // Joins the group of its pole grid for the energy system behind its building part.
    void registerAtTransformerGroup();
    // Leaves its group (the one under givenLvgId when useGivenId, else under its current
    // energy system's id); an emptied group is deleted.
    void deRegisterFromTransformerGroup(bool useGivenId, uint64_t givenLvgId);
    // The energy system behind its building part, 0 when detached.
    uint64_t currentLvgId() const { return energyGridManager.attachedEnergySystemId(); }
    PoleGrid* poleGrid() const;

    EnergyGridManager energyGridManager;
    PoleGridManager poleGridManager;
};

extern const RecordOps TRANSFORMER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs TRANSFORMER_KIND = kindRow<TransformerEntity>({
    .record = &TRANSFORMER_RECORD,
    .sectionKey = {"vec_transformers", SectionPart::MAIN, 10},
    .loadRank = 16,
});
