#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumers.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

class IOFluidBox;

// A pump's members saved as they stand: the count toward releasing its lock.
struct PumpSaved {
    uint8_t ticksWithoutContent = 0;

    using Fields = SavedFields<Field<"ticksWithoutContent", &PumpSaved::ticksWithoutContent, uint8_t>>;
};

struct PumpEntityData : BuildableEntityData, PumpSaved {};

// What pumpEntity_queryPollingData hands the host: the powered building's header.
struct PumpPollingData {
    uint8_t header[6] = {};
};

// A pump: moves fluid from its input box (IO box 0) to its output box (IO box 1) on its
// tick, after the fluid-box passes, drawing power for its load. The boxes lock to the
// element first seen at the input and are released after 30 ticks without content. The
// IO transfers with the pipes on both sides happen in the IO pass, as for any machine.
class PumpEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public PumpSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PUMP;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // Ticks without content release the lock after this many.
    static constexpr uint8_t UNLOCK_AFTER_EMPTY_TICKS = 30;

    void initializeNew(uint64_t) override { checkConfiguration(); }
    void initFromSavegame(const BuildableEntityData& record) override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // Locks both boxes to the element reaching the input, or releases an idle lock.
    void refreshTemplateLock();
    void populatePollingData(PumpPollingData* record);
    void fillSavegameRecord(PumpEntityData& record);

private:
    // Logs a template whose boxes are not an ordinary input 0 and output 1; the pump is
    // built either way.
    void checkConfiguration();
    fpm powerSatisfaction();
    IOFluidBox* inputBox();
    IOFluidBox* outputBox();
};

extern const RecordOps PUMP_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs PUMP_KIND = kindRow<PumpEntity>({
    .record = &PUMP_RECORD,
    .sectionKey = {"vec_pumps", SectionPart::MAIN, 42},
    .loadRank = 43,
});
