#pragma once
#include <cstdint>

#include "entities/BuildingParts.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/ModularEntityData.h"
#include "entities/ModularEntityRecords.h"
#include "entities/KindProcs.h"

class ModularEntityBase;

// A module of a modular building: carried at a connection node of its base or of another
// module, with its link data and its own power consumer manager (the power subsystem makes
// and frees it), through which a module may carry the power consumer its base uses. It
// attaches itself when it is created; one whose attach failed stays unattached, without a
// base, and answers as a building without one.
class ModularEntityModule : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MODULAR_ENTITY_MODULE;
    // Once a load has made every building: finalizes each module; a module whose
    // base is missing is removed, as nothing could ever take it away again.
    static void afterLoad(const KindProcs& kind, LoadedRecords records);

    ModularEntityModule(uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                        const Int3& size, BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                        int32_t managedCreationData);
    explicit ModularEntityModule(const BuildableEntityData& record);

    PowerConsumerHolder* getPCM() override { return powerConsumerManager.get(); }
    // What the power consumer manager holds of each kind (its cast warning otherwise).
    EnergyGridConsumer* getEGM() override;
    PoleGridConsumer* getPGM() override;
    SolidFuelConsumer* getFMS() override;
    ModularEntityData* getMED() override { return &modularEntityData; }
    // Attaches at the connection node whose index is the low 32 bits of the value, of the
    // modular building at the template's attach probe: the node must exist and be free,
    // and the building must take the module there.
    void initializeNew(uint64_t additionalData01) override;
    // A player never demolishes a module (3005); a system demolition only while the base
    // is disabled.
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // Its sub-modules first, then it leaves its node and its base.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // The base's light state and modifier once the module is attached.
    bool getDesiredLightState() override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    uint64_t calculateHash_entitySpecific() override;
    void populateModularEntityModuleData(ModularEntityModuleData& record);
    void fillSavegameRecord(ModularEntityModuleData& record) { populateModularEntityModuleData(record); }
    // Keeps the base its record names until the links are finalized.
    void initFromSavegame(const BuildableEntityData& record) override;
    // Once every building exists: its base (which must be a modular base), its links, and
    // its entry in the base's modules. False (logged) when the record names no modular base.
    bool finalizeSavegameLoad(const ModularEntityModuleData& record);

    // Null until the module attaches.
    ModularEntityBase* baseEntity = nullptr;
    // The base a loaded module's record names (0 for a new module).
    uint64_t savedBaseId = 0;
    ModularEntityData modularEntityData;
    PartPtr<PowerConsumerHolder> powerConsumerManager;
};

extern const RecordOps MODULAR_ENTITY_MODULE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MODULAR_ENTITY_MODULE_KIND = kindRow<ModularEntityModule>({
    .record = &MODULAR_ENTITY_MODULE_RECORD,
    .sectionKey = {"vec_modularEntityModules", SectionPart::MAIN, 28},
    .loadRank = 64,
    .afterLoad = &ModularEntityModule::afterLoad,
});
