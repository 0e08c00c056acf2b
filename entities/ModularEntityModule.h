#pragma once
#include <cstdint>

#include "entities/BuildingParts.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/ModularEntityData.h"

class ModularEntityBase;

// A module of a modular building: carried at a connection node of its base or of another
// module, with its link data and its own power consumer manager (the power subsystem makes
// and frees it), through which a module may carry the power consumer its base uses.
class ModularEntityModule : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MODULAR_ENTITY_MODULE;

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
    // The base's modifier once the module is attached.
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;

    // Null until the module attaches.
    ModularEntityBase* baseEntity = nullptr;
    ModularEntityData modularEntityData;
    PartPtr<PowerConsumerHolder> powerConsumerManager;
};
