#pragma once
#include <array>
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

class IOFluidBox;
struct ElementTemplate;
struct Reservoir;
struct ReservedArea;
struct chunk_t;

// What a pumpjack's record holds in a form of its own: its drill point as three numbers
// (x, y, z, not a position record), and its reservoir's chunk, its element and its drill
// column by id.
struct PumpjackRecordOwn {
    std::array<int32_t, 3> drillPos{};
    uint64_t relatedReservoirChunkId = 0;
    uint64_t elementTemplate_reservoirOutputId = 0;
    uint64_t reservedDrillPipeAreaId = 0;
};

// A pumpjack's members saved as they stand, among the record's keys in their order.
struct PumpjackSaved {
    int32_t drillDepth = 0;
    uint64_t relatedReservoirId = 0;
    // STATE_NO_POWER until its first tick.
    int32_t currentState = -1;

    using Fields = SavedFields<
        Field<"drillDepth", &PumpjackSaved::drillDepth, int32_t>,
        RecordField<"drillPos", &PumpjackRecordOwn::drillPos, std::array<int32_t, 3>>,
        Field<"relatedReservoirId", &PumpjackSaved::relatedReservoirId, uint64_t>,
        RecordField<"relatedReservoirChunkId", &PumpjackRecordOwn::relatedReservoirChunkId, uint64_t>,
        Field<"currentState", &PumpjackSaved::currentState, int32_t>,
        RecordField<"elementTemplate_reservoirOutputId", &PumpjackRecordOwn::elementTemplate_reservoirOutputId,
                    uint64_t>,
        RecordField<"reservedDrillPipeAreaId", &PumpjackRecordOwn::reservedDrillPipeAreaId, uint64_t>>;
};

// A pumpjack's record (an entry of vec_pumpjacks); its consumer is in vec_pgm.
struct PumpjackEntityData : BuildableEntityData, PumpjackRecordOwn, PumpjackSaved {};

#pragma pack(push, 1)
// What pumpjackEntity_queryPollingData hands the host: 30 bytes.
struct PumpjackPollingData {
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    int32_t drillDepth = 0;
    int32_t currentState = 0;
    uint64_t outputElementId = 0;
    float outputContent_l = 0.0f;
    uint16_t outputFilterRunningIdx = 0xffff;
};
#pragma pack(pop)
static_assert(sizeof(PumpjackPollingData) == 30, "the host reads a 30-byte pumpjack record");

// A pumpjack: drills from its drill point down to the first reservoir block, links to that
// block's reservoir and, while its pole grid has power and its output box room, pumps the
// reservoir's element out of the reservoir's amount into its output box (IO box 0). Its
// power is a permanent demand, set while pumping and withdrawn when full or dry; the
// endless pumpjack-yield research adds a tenth per level.
class PumpjackEntity : public InertLockstepEntity, public PumpjackSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PUMPJACK;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    using InertLockstepEntity::InertLockstepEntity;

    // currentState values.
    static constexpr int32_t STATE_NO_POWER = -1;
    static constexpr int32_t STATE_PUMPING = 0;
    static constexpr int32_t STATE_OUTPUT_FULL = 1;
    static constexpr int32_t STATE_RESERVOIR_EMPTY = 2;
    static_assert(PumpjackSaved{}.currentState == STATE_NO_POWER, "a new pumpjack has no power yet");

    PoleGridManager* getPGM() override { return &poleGridManager; }
    void initializeNew(uint64_t) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    // Frees the drill column first.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    // The tick reads its grid's satisfaction, which lies with the grid, apart from the
    // pumpjack: asked for ahead.
    void prefetchTick() const override;
    bool asksAheadForTick() const override { return true; }

    // Walks down from the drill point of a pumpjack placed at p: true, with the depth and
    // the reservoir block, at the first terrain block with the reservoir flag before
    // anything else (a building, a power line, a reserved area, a building part, other
    // terrain, the template's depth or height 1) stops it.
    static bool findDrillDepth(const Int3& p, const BuildableObjectTemplate& tmpl, uint8_t orientation,
                               int32_t* depth, Int3* reservoirBlock);

    // The linked reservoir, or null when unlinked, gone or of an unknown kind.
    Reservoir* linkedReservoir() const;
    IOFluidBox* outputBox();
    void populatePollingData(PumpjackPollingData* record);
    void fillSavegameRecord(PumpjackEntityData& record);

    // Beside its depth, reservoir and state, saved as they stand (PumpjackSaved).
    Int3 drillPos;
    chunk_t* reservoirChunk = nullptr;
    ElementTemplate* reservoirOutputElement = nullptr;
    ReservedArea* drillPipeArea = nullptr;
    PoleGridManager poleGridManager;

private:
    // Logs a template whose IO box 0 is not an ordinary output.
    void checkConfiguration() const;
};

extern const RecordOps PUMPJACK_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs PUMPJACK_KIND = kindRow<PumpjackEntity>({
    .record = &PUMPJACK_RECORD,
    .sectionKey = {"vec_pumpjacks", SectionPart::MAIN, 15},
    .loadRank = 19,
    .validatePlacement = &PumpjackEntity::validatePlacement,
});
