#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "belts/BeltLineTemplates.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "power/PowerConsumers.h"

class AL_Item;
class IOFluidBox;
struct AssemblyLineObjectTemplate;
struct AssemblyLineProducerActionTemplate;
struct ElementTemplate;

// The machine types of the building template.
namespace AlMachineType {
constexpr uint32_t PRODUCER = 0;
constexpr uint32_t PAINTER = 1;
}  // namespace AlMachineType

// One paint fluid a painter takes per item, from its own input box.
struct AL_PainterRequirement {
    ElementTemplate* element = nullptr;
    // Litres fixed point.
    fpm requiredAmount = 0;
    IOFluidBox* relatedIOFB = nullptr;
};

struct AL_PainterRequirementData {
    // 0 for none.
    uint64_t elementTemplateId = 0;
    int64_t requiredAmount = 0;
    // The box's index in the machine's fluid-box manager; NO_IO_FLUID_BOX for none.
    static constexpr uint32_t NO_IO_FLUID_BOX = 0xFFFFFFFFu;
    uint32_t relatedIOFBIdx = NO_IO_FLUID_BOX;
};

// What a producer's record holds in a form of its own: the rail pieces, the templates by
// id, the slots and the paint requirements with their boxes by index.
struct AL_ProducerRecordOwn {
    RailLineTemplateData railLineTemplateData_input;
    RailLineTemplateData railLineTemplateData_output;
    // 0 for none.
    uint64_t actionTemplateId = 0;
    // Eight entries.
    std::vector<ItemBufferSlotData> itemBufferData_input;
    // 0 for none.
    uint64_t painterAlotId = 0;
    // Eight entries.
    std::vector<AL_PainterRequirementData> vec_painterRequirementData;
};

// A producer's members saved as they stand, among the record's keys in their order from
// the pre-charge on; the rail pieces, the action and the slots (written as an item
// buffer) stand before them (belts/BeltRecords.h).
struct AL_ProducerSaved {
    std::map<uint64_t, uint64_t> map_painter_colorVariantByObjectPartIdx;
    fpm requiredPowerForPainting_kj_fpm = 0;
    fpm preChargedPower_kj = 0;

    using Fields = SavedFields<
        Field<"preChargedPower_kj", &AL_ProducerSaved::preChargedPower_kj, int64_t>,
        RecordField<"painterAlotId", &AL_ProducerRecordOwn::painterAlotId, uint64_t>,
        Field<"map_painter_colorVariantByObjectPartIdx", &AL_ProducerSaved::map_painter_colorVariantByObjectPartIdx,
              std::map<uint64_t, uint64_t>>,
        Field<"requiredPowerForPainting_kj_fpm", &AL_ProducerSaved::requiredPowerForPainting_kj_fpm, int64_t>,
        RecordField<"vec_painterRequirementData", &AL_ProducerRecordOwn::vec_painterRequirementData,
                    std::vector<AL_PainterRequirementData>>>;
};

// The savegame record of a producer or painter ("vec_assemblyLines_producerEntities").
struct AL_ProducerEntityData : BuildableEntityData, AL_ProducerRecordOwn, AL_ProducerSaved {};

#pragma pack(push, 1)
// What alProducerEntity_queryPollingData writes into its record (49 bytes).
struct AL_ProducerEntityPollingData {
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    uint64_t actionTemplateId = 0;
    int64_t preChargedPower_kj = 0;
    uint64_t painterAlotId = 0;
    int64_t requiredPowerForPainting_kj_fpm = 0;
    // How far the output's last item has come onto it, 0 to 1.
    float progress = 0.0f;
    float referencePointShare = 0.0f;
    // The output's last item's newest part is still hidden.
    uint8_t isHidden = 0;
};
// One input fluid box of the machine in the polling data (8 bytes).
struct AL_ProducerIOFluidBoxPollingData {
    float content_l = 0.0f;
    // 0xFFFF for none.
    uint16_t elementRunningIdx = 0xFFFF;
    uint8_t unused[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(AL_ProducerEntityPollingData) == 49, "the host reads 49-byte records");
static_assert(sizeof(AL_ProducerIOFluidBoxPollingData) == 8, "the host reads 8-byte box records");

// An assembly-line machine with an input and an output piece, the input's segment leading
// into the output's. A producer (machine type 0) lets an item pass only when the item's
// stage offers its action and its slots, input boxes and stored energy hold what the
// action needs; it then adds the action's part (hidden until the item is wholly on the
// output). A painter (machine type 1) repaints every finished, unpainted item of its
// object template in the configured colours, paying paint fluids and energy; the new
// colours show once the item has nearly left the input. Both pull their energy ahead, a
// producer also its items from its belt inputs (up to three actions' worth).
class AL_ProducerEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>, public AL_ProducerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_PRODUCER;
    static constexpr size_t SLOTS = 8;
    static constexpr size_t PAINT_ELEMENTS = 8;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // A producer: the player's items into the slots that take them. A painter takes none.
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character*, bool*) override { return false; }
    // Both pieces and their segments, the input's leading into the output's; slots closed.
    void initializeNew(uint64_t additionalData01) override;
    // Reads an AL_ProducerEntityData; its segments must be restored already.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The building, the parts of the items on both pieces, then the slots' items.
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t bufferId) override;
    // Full speed while configured and powered, else none.
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    bool isPainter() const;
    // The rail advance's test of the input's front item, its error code written on it:
    // whether the machine takes it now.
    bool acceptsItem(AL_Item& item);
    // The item went onto the output: pay for it and work it.
    void processItem(AL_Item& item);
    bool isReadyForNextOperation();
    void consumeOperationRequirements();
    // The producer's action (null: none). The slots go back to the character (message 1005
    // and nothing changes when they do not fit); an action needing more fluids than the
    // machine has input boxes is refused with message 4001.
    void setAction(AssemblyLineProducerActionTemplate* action, Character* character);
    // The painter's object template (null: none), clearing the costs first; unknown ids are
    // the export's to refuse.
    void setPaintingAction(AssemblyLineObjectTemplate* alot);
    void setPaintingStep(uint64_t partId, uint64_t colorVariantId);
    // The painter's energy and paint per item from its colour map, each paint element on an
    // input box of its own (at most eight).
    void recalculatePainterCosts();
    // The colour of the part (0 with an error when the map has none).
    uint64_t getColorVariantByObjectPartId(uint64_t partId);
    void fillSavegameRecord(AL_ProducerEntityData& record);
    // The record and both arrays; null arrays are the export's to refuse.
    void queryPollingData(AL_ProducerEntityPollingData& data, ItemBufferPollingData* slots, uint32_t slotCount,
                          AL_ProducerIOFluidBoxPollingData* boxes, uint32_t boxCount);

    RailLineTemplate railLineTemplate_input{this};
    RailLineTemplate railLineTemplate_output{this};
    std::array<ItemBufferSlot, SLOTS> itemBuffer_input{};
    AssemblyLineProducerActionTemplate* actionTemplate = nullptr;
    // Beside the colours, the paint's power and the pre-charge it saves as they stand
    // (AL_ProducerSaved).
    AssemblyLineObjectTemplate* painterAlot = nullptr;
    // Ends at the first entry without element.
    std::array<AL_PainterRequirement, PAINT_ELEMENTS> painterRequirementData{};

private:
    bool speedErrorLogged = false;
    void closeSlots();
    // Every input box (input, no fuel role) emptied and its filter cleared.
    void resetInputBoxes();
    std::vector<IOFluidBox*> inputBoxes();
    void takeFromBelts();
    void revealOutput();
};

extern const RecordOps AL_PRODUCER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AL_PRODUCER_KIND = kindRow<AL_ProducerEntity>({
    .record = &AL_PRODUCER_RECORD,
    .sectionKey = {"vec_assemblyLines_producerEntities", SectionPart::MAIN, 37},
    .loadRank = 38,
});
