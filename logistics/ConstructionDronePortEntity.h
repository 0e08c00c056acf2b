#pragma once
#include <cstdint>

#include "buildings/ManagedRenderingSystem.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "power/PowerConsumerManager.h"

// A construction drone port: its drone ship builds modular buildings from delivered
// material. So far it keeps the site it serves and the flag that has the event-level pass
// finish that site's construction; its ship and tick come later.
class ConstructionDronePortEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>,
                                    public ConstructionDronePortLink {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONSTRUCTION_DRONE_PORT;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // Serves the site: enters the site's ports and keeps it as the target (a link with
    // another site is broken first).
    void assignConstructionSite(ModularEntityBase* site);
    void breakLinkWithConstructionSite(ModularEntityBase* site) override;
    // Leaves its site before the common steps.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;

    // The site it serves, or null.
    ModularEntityBase* constructionTarget = nullptr;

    struct ConstructionShipData {
        Float3 position;
        Quaternion orientation;
        bool isDockedAtHome = true;
        uint8_t uiState = 0;
    };

    // The bits of managedGO_additionalData01; not saved.
    uint16_t managedGOFlag_1 = 1;
    uint16_t managedGOFlag_2 = 2;
    uint16_t managedGOFlag_4 = 4;
    uint16_t managedGOFlag_8 = 8;
    // The height of its ship's take-off area; -1 until reserved.
    int32_t reservedAreaHeight = -1;
    int32_t reserveTakeOffPathTimer = 0;
    int32_t ticksWithoutProgress = 0;
    uint8_t triggerFinishOnNextEventLevelActions = 0;
    int32_t idleTimerTicks = 0;
    fpm energySpentOnConstruction_kj_fpm = 0;
    uint16_t managedGO_additionalData01 = 8;
    ConstructionShipData constructionShipData;
    // Unassigned; not saved (registered again by initializeNew and the restore).
    ManagedGameObjectOwnershipData managedObject;
};
