#pragma once
// One placed conveyor piece: a building of one block (a slope runs over two along its
// travel and rises or falls by one) that owns one belt piece and one belt side for
// loaders. Its conveyor type decides the piece's shape: straight, a curve fed from the
// local -z or +z side, or a slope. A flat conveyor takes its type from its neighbours (fed
// from exactly one side and not from behind: a curve; a loader attached: straight); a
// slope's type comes from its item mode and never changes. Its segment is made when the
// building manager links it, not by the factory.
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "belts/LoaderInterfaces.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

namespace ConveyorType {
constexpr uint8_t STRAIGHT = 0;
constexpr uint8_t CURVE_FROM_NEGATIVE_Z = 1;
constexpr uint8_t CURVE_FROM_POSITIVE_Z = 2;
constexpr uint8_t SLOPE_RISING = 3;
constexpr uint8_t SLOPE_FALLING = 4;
constexpr uint8_t BALANCER_OUTPUT = 5;
constexpr uint8_t BALANCER_INPUT = 6;
// The belt length of a piece of the type: 90, 71 or 201 slot units.
int32_t slotLengthOf(uint8_t type);
}  // namespace ConveyorType

// What a conveyor's record holds in a form of its own: the type in another width, the
// belt piece and its segment by id.
struct ConveyorRecordOwn {
    int32_t conveyorType = 0;
    BeltLineTemplateData beltLineTemplateData;
    uint64_t relatedSegmentId = 0;
};

// A conveyor's members saved as they stand, among the record's keys in their order.
struct ConveyorSaved {
    // Slopes: 1 while nothing stands under the high end.
    uint8_t slopeModelType = 0;

    using Fields = SavedFields<RecordField<"conveyorType", &ConveyorRecordOwn::conveyorType, int32_t>,
                               RecordField<"beltLineTemplateData", &ConveyorRecordOwn::beltLineTemplateData,
                                           BeltLineTemplateData>,
                               RecordField<"relatedSegmentId", &ConveyorRecordOwn::relatedSegmentId, uint64_t>,
                               Field<"slopeModelType", &ConveyorSaved::slopeModelType, uint8_t>>;
};

// The savegame record of a conveyor (an entry of the conveyors' list).
struct ConveyorEntityData : BuildableEntityData, ConveyorRecordOwn, ConveyorSaved {};

// What conveyorEntity_queryNativeData fills (40 bytes).
struct ConveyorNativeData {
    Int3 outputOrigin;
    Int3 outputTarget;
    Int3 inputOrigin;
    bool hasLoader = false;
};
static_assert(sizeof(ConveyorNativeData) == 40, "the host reads 40-byte records");

class ConveyorEntity : public InertBuildableEntity, public ConveyorSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONVEYOR;
    using InertBuildableEntity::InertBuildableEntity;

    // The one belt side, whatever the index.
    ILoaderInterface_Belt* getLI_B(int32_t) override { return &beltLoaderInterface; }
    // The piece's connection blocks and, for a slope, its type.
    void initializeNew(uint64_t additionalData01) override;
    // Reads a ConveyorEntityData; a bare common record leaves the conveyor unlinked.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The base refund and the items on this piece.
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    // Slopes: whether the high end stands on terrain.
    void onSurroundingsChanged() override;

    // The type from the neighbours, the piece, the segment (queued for merging).
    void initBeltLineTemplate();
    uint8_t getDesiredConveyorType() const;
    // Whether a belt leaving origin into target enters this conveyor straight along its
    // belt rather than from the side.
    bool matchesInputConnection(const Int3& origin, const Int3& target) const;
    // The type again after the surroundings changed; the belt follows the new length.
    void refreshConveyorType();
    // What conveyorEntity_queryNativeData answers.
    void queryNativeData(ConveyorNativeData& data) const;
    // The template fixes the type (slopes).
    bool hasFixedConveyorType() const;
    void fillSavegameRecord(ConveyorEntityData& record);

    BeltLineTemplate beltLineTemplate{this};
    // 0 straight, 1 and 2 curves, 3 and 4 slopes. Beside the slope's model it saves as it
    // stands (ConveyorSaved).
    uint8_t conveyorType = 0;
    LoaderInterface_Belt<ConveyorEntity> beltLoaderInterface{this, 0};

private:
    void pushBeltLineEventIfVisible() const;
};

// The type of a flat conveyor at position p with orientation o from its neighbours:
// 0 unless it is fed from exactly one side and not from behind (1 from local -z, 2 from
// local +z); types 3 and 4 stay, and a belt side with a loader gives 0.
uint8_t getDesiredConveyorType(uint8_t currentType, const ILoaderInterface_Belt& beltInterface, const Int3& position,
                               uint8_t orientationY);
// The same for a flat conveyor without a loader at its belt: from the neighbours alone.
uint8_t getDesiredFlatConveyorType(const Int3& position, uint8_t orientationY);

extern const RecordOps CONVEYOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs CONVEYOR_KIND = kindRow<ConveyorEntity>({
    .record = &CONVEYOR_RECORD,
    .sectionKey = {"vec_conveyors", SectionPart::MAIN, 6},
    .loadRank = 3,
});
