/*
 * Feeds an assembly line: items gather in one slot, energy is stored, and each is spent to put a
 * new item at the back of the station's rail piece. The tick runs these steps in that order, so an
 * item taken from a belt can start in the same tick. configuredAlot steers it all: without it the
 * tick does nothing, and lockSlot must follow a change of it so that the slot accepts the right
 * item. The slot, the stored energy and the rail piece carry over from tick to tick and are saved
 * and hashed.
 */
#include "belts/AL_StartEntity.h"

#include <algorithm>

#include "belts/AL_Segment.h"
#include "belts/AL_StationParts.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorItemNode.h"
#include "belts/LoaderInterfaces.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Without object template the slot takes nothing: no player insert or take (bits 0 and
// 1) and bit 7.
constexpr uint8_t CLOSED_SLOT_FLAGS = 0x83;
// The belts fill the slot up to this many items; a player may fill it further.
constexpr uint32_t BELT_INTAKE_LIMIT = 3;

// Handed over by both populateItemBufferData and getItemBufferSlotById, so the text alone does not
// tell which of them was called.
const char* const MISSING_BUFFER_KIND = "AL_StartEntity::populateItemBufferData: MISSING IMPLEMENTATION";

}  // namespace

// Serves as both the threshold and the amount deducted in tickUpdate, which keeps the stored
// energy from going below zero there.
fpm AL_StartEntity::energyPerItem() const {
    return static_cast<fpm>(buildableObjectTemplate->typeSpecificData.alStartData.alStartParam);
}

void AL_StartEntity::lockSlot() {
    if (configuredAlot == nullptr) {
        itemBufferSlot.setLockState(-1, nullptr, 0, CLOSED_SLOT_FLAGS, 0);
    } else {
        itemBufferSlot.setLockState(-1, configuredAlot->itemTemplate, 0, 0, 0);
    }
}

void AL_StartEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.alStartData;
    railLineTemplate.initializeNew(data.alValue1, data.alValue2, 0, orientationY, railBottomCenterOf(*this),
                                   anchoredChunk, data.sdc);
    railLineTemplate.connectionData_outputOriginPos = transformLocalToWorldPos(data.output.pointA);
    railLineTemplate.connectionData_outputTargetPos = transformLocalToWorldPos(data.output.pointB);
    // The head of a line has no rail leading into it; its items arrive through the slot.
    railLineTemplate.connectionData_inputOriginPos = ABSENT_RAIL_SIDE;
    railLineTemplate.connectionData_inputTargetPos = ABSENT_RAIL_SIDE;
    new AL_Segment(&railLineTemplate);
    lockSlot();
}

void AL_StartEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* startRecord = dynamic_cast<const AL_StartEntityData*>(&record);
    if (startRecord == nullptr) {
        return;
    }
    restoreRailPiece(railLineTemplate, startRecord->railLineTemplateData,
                     buildableObjectTemplate->typeSpecificData.alStartData.sdc);
    configuredAlot = startRecord->configuredAlotId != 0
                         ? templateManager->umap_assemblyLineObjectTemplates.find(startRecord->configuredAlotId)
                         : nullptr;
    // The target comes first: here the record is copied into the station, in fillSavegameRecord
    // the other way round.
    AL_StartSaved::Fields::copy(*this, *startRecord);
    // Extra entries are logged and ignored; the first one is still used. An empty list leaves the
    // slot untouched.
    if (startRecord->itemBufferData_input.size() > 1) {
        logError("AL_StartEntity::initFromSavegame: {} slots saved for one", startRecord->itemBufferData_input.size());
    }
    if (!startRecord->itemBufferData_input.empty()) {
        itemBufferSlot.initFromSavegame(startRecord->itemBufferData_input.front());
    }
}

void AL_StartEntity::fillSavegameRecord(AL_StartEntityData& record) {
    populateBuildableEntityData(record);
    record.railLineTemplateData = railLineTemplate.toSavegame();
    record.configuredAlotId = configuredAlot != nullptr ? configuredAlot->id : 0;
    AL_StartSaved::Fields::copy(record, *this);
    // One entry is written even for an empty slot, which is the count initFromSavegame expects.
    record.itemBufferData_input.resize(1);
    itemBufferSlot.toSavegame(record.itemBufferData_input.front());
}

bool AL_StartEntity::eventHandler_quickInsert(Character* character) {
    return configuredAlot != nullptr && character != nullptr && itemBufferSlot.takeItemsFromInventory(*character);
}

bool AL_StartEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = BuildableEntity::populateDemolitionItems(items);
    if (railLineTemplate.relatedSegment != nullptr) {
        // The segment may carry other pieces too, so the piece is passed along to limit the
        // listing to its own items. The call comes before allListed so that an earlier false does
        // not skip it.
        allListed = railLineTemplate.relatedSegment->addItemPartsInTemplateToItemSet(&railLineTemplate, items) &&
                    allListed;
    }
    if (itemBufferSlot.itemTemplate != nullptr && itemBufferSlot.itemCount > 0) {
        allListed = ItemSets::addItem(items, itemBufferSlot.itemTemplate, itemBufferSlot.itemCount) && allListed;
    }
    return allListed;
}

// populateDemolitionItems reads the segment, so it can list the rail's items only before this has
// run.
void AL_StartEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    demolishRailPiece(railLineTemplate, "railLineTemplate.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    BuildableEntity::demolish(character, inventory, followUp);
}

void AL_StartEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    // The single slot is passed as a list of one, the form the shared station helper takes.
    populateAlItemBufferData(*this, {&itemBufferSlot, 1}, records, capacity, MISSING_BUFFER_KIND);
}

ItemBufferSlot* AL_StartEntity::getItemBufferSlotById(uint32_t bufferId) {
    return alItemBufferSlotById(*this, {&itemBufferSlot, 1}, bufferId, MISSING_BUFFER_KIND);
}

uint64_t AL_StartEntity::calculateHash_entitySpecific() {
    // speedErrorLogged stays out of the hash and the record, since it only limits logging.
    const uint64_t slotHash = hashFold(foldItemBufferSlot(0, itemBufferSlot), static_cast<uint64_t>(preChargedPower_kj));
    return railLineTemplate.calculateHash() + slotHash;
}

void AL_StartEntity::setAlot(Character& character, AssemblyLineObjectTemplate* alot) {
    // The slot is emptied before the template changes; otherwise items of the old template would
    // sit under the new lock. The stored energy is kept through the change.
    if (!returnAlSlotsToCharacter(character, {&itemBufferSlot, 1})) {
        return;
    }
    configuredAlot = alot;
    lockSlot();
}

void AL_StartEntity::takeFromBelts(ItemTemplate* startItem) {
    uint32_t room = itemBufferSlot.roomFor(startItem);
    uint32_t held = itemBufferSlot.itemCount;
    if (!ccm) {
        return;
    }
    // Each connection gives at most one item per tick, and earlier ones in the list go first. With
    // 1 item held and enough room, the first two belts with a start item in front bring it to 3
    // and the rest wait. A slot that a player filled to 10 takes nothing from belts.
    for (const auto& connection : ccm->vec_connectionData) {
        if (room == 0 || held >= BELT_INTAKE_LIMIT) {
            return;
        }
        const ConveyorItemNode* front = beltInputFront(*connection);
        // Anything but the start item stays at the end of its belt.
        if (front == nullptr || front->itemTemplate != startItem || itemBufferSlot.roomFor(startItem) == 0) {
            continue;
        }
        itemBufferSlot.addItems(startItem, 1, false);
        // Both counters follow the slot by hand so that the check at the top of the loop sees this
        // item; that check also keeps the unsigned room from wrapping below 0.
        ++held;
        --room;
        connection->relatedBeltLI->removeItemByIdx(0);
    }
}

void AL_StartEntity::preCharge() {
    // The helper raises the stored energy. It runs before the tick looks at the item count, so an
    // empty station charges as well.
    preChargeAlStation(preChargedPower_kj, energyPerItem(), railLineTemplate.railSpeed_slotsPerTick,
                       powerConsumerManager.powerConsumer.get(), *this, "AL_StartEntity", speedErrorLogged);
}

void AL_StartEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (configuredAlot == nullptr) {
        return;
    }
    ItemTemplate* startItem = configuredAlot->itemTemplate;
    takeFromBelts(startItem);
    preCharge();
    if (itemBufferSlot.itemCount == 0 || preChargedPower_kj < energyPerItem() ||
        railLineTemplate.relatedSegment == nullptr) {
        return;
    }
    // The item and its energy are taken only once the rail has accepted it; when it is full, both
    // stay for the next tick. With 100 per item and 180 stored, a start leaves 80, and the next
    // one waits until 20 more are charged.
    if (railLineTemplate.relatedSegment->loader_tryAddItemAtEnd(&railLineTemplate, itemBufferSlot.itemTemplate)) {
        itemBufferSlot.removeItems(1);
        preChargedPower_kj -= energyPerItem();
    }
}

void AL_StartEntity::queryPollingData(AL_StartEntityPollingData& data) {
    // Cleared first so that the unused bytes, which nothing below writes, reach the reader as
    // zeros.
    data = AL_StartEntityPollingData{};
    fillAlPollingHeader(*this, powerConsumerManager.powerConsumer.get(), data.header);
    data.configuredAlotId = configuredAlot != nullptr ? configuredAlot->id : 0;
    data.preChargedPower_kj = preChargedPower_kj;
    data.slot = itemBufferSlot.toPollingData();
}
