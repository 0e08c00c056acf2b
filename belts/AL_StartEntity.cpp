#include "belts/AL_StartEntity.h"

#include <algorithm>

#include "belts/AL_Segment.h"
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

const char* const MISSING_BUFFER_KIND = "AL_StartEntity::populateItemBufferData: MISSING IMPLEMENTATION";

}  // namespace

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
    preChargedPower_kj = startRecord->preChargedPower_kj;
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
    record.preChargedPower_kj = preChargedPower_kj;
    record.itemBufferData_input.resize(1);
    itemBufferSlot.toSavegame(record.itemBufferData_input.front());
}

bool AL_StartEntity::eventHandler_quickInsert(Character* character) {
    return configuredAlot != nullptr && character != nullptr && itemBufferSlot.takeItemsFromInventory(*character);
}

bool AL_StartEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = BuildableEntity::populateDemolitionItems(items);
    if (railLineTemplate.relatedSegment != nullptr) {
        allListed = railLineTemplate.relatedSegment->addItemPartsInTemplateToItemSet(&railLineTemplate, items) &&
                    allListed;
    }
    if (itemBufferSlot.itemTemplate != nullptr && itemBufferSlot.itemCount > 0) {
        allListed = ItemSets::addItem(items, itemBufferSlot.itemTemplate, itemBufferSlot.itemCount) && allListed;
    }
    return allListed;
}

void AL_StartEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    demolishRailPiece(railLineTemplate, "railLineTemplate.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    BuildableEntity::demolish(character, inventory, followUp);
}

void AL_StartEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    uint32_t plainBuffers = 0;
    for (size_t j = 0; j < kinds.size() && static_cast<int64_t>(j) < capacity; ++j) {
        if (kinds[j] != 0) {
            logError("{}", MISSING_BUFFER_KIND);
            continue;
        }
        // The station has one slot: a second plain buffer has none to show.
        if (plainBuffers++ == 0) {
            records[j] = itemBufferSlot.toPollingData();
        }
    }
}

ItemBufferSlot* AL_StartEntity::getItemBufferSlotById(uint32_t bufferId) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    if (bufferId >= kinds.size() || kinds[bufferId] != 0) {
        logError("{}", MISSING_BUFFER_KIND);
        return nullptr;
    }
    const auto plainBefore = std::count(kinds.begin(), kinds.begin() + bufferId, uint8_t{0});
    return plainBefore == 0 ? &itemBufferSlot : nullptr;
}

uint64_t AL_StartEntity::calculateHash_entitySpecific() {
    uint64_t slotHash = 0;
    for (const uint64_t value :
         {itemBufferSlot.lockedTemplate != nullptr ? itemBufferSlot.lockedTemplate->id : 0,
          itemBufferSlot.itemTemplate != nullptr ? itemBufferSlot.itemTemplate->id : 0,
          static_cast<uint64_t>(static_cast<int64_t>(itemBufferSlot.maxItemCount)), uint64_t{itemBufferSlot.itemCount},
          uint64_t{itemBufferSlot.lockedCategory}, uint64_t{itemBufferSlot.flags},
          static_cast<uint64_t>(preChargedPower_kj)}) {
        slotHash = hashFold(slotHash, value);
    }
    return railLineTemplate.calculateHash() + slotHash;
}

void AL_StartEntity::setAlot(Character& character, AssemblyLineObjectTemplate* alot) {
    if (itemBufferSlot.itemTemplate != nullptr && itemBufferSlot.itemCount > 0) {
        ItemSet held;
        ItemSets::addItem(held, itemBufferSlot.itemTemplate, itemBufferSlot.itemCount);
        if (!character.inventory.validateAddItemSet(held)) {
            character.sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
            return;
        }
        ItemSets::addToInventory(held, character.inventory);
        ItemSets::sendItemsGainedCallbacks(held, &character);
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
    for (const auto& connection : ccm->vec_connectionData) {
        if (room == 0 || held >= BELT_INTAKE_LIMIT) {
            return;
        }
        if (connection->isInput == 0 || connection->relatedBeltLI == nullptr) {
            continue;
        }
        int32_t emptySlotsInFront = 0;
        int32_t speed = 0;
        const ConveyorItemNode* front =
            connection->relatedBeltLI->getMostForwardConveyorNodeForPickUp(emptySlotsInFront, speed);
        // Anything but the start item stays at the end of its belt.
        if (front == nullptr || front->itemTemplate != startItem || itemBufferSlot.roomFor(startItem) == 0) {
            continue;
        }
        itemBufferSlot.addItems(startItem, 1, false);
        ++held;
        --room;
        connection->relatedBeltLI->removeItemByIdx(0);
    }
}

void AL_StartEntity::preCharge() {
    const fpm perItem = energyPerItem();
    if (preChargedPower_kj >= 2 * perItem) {
        return;
    }
    const int64_t speed = railLineTemplate.railSpeed_slotsPerTick;
    // The content must give a speed of 1 to 1125: the charge per tick divides by
    // 1125 / speed. Outside it the station charges nothing.
    if (speed < 1 || speed > AlSlots::ITEM_LENGTH) {
        if (!speedErrorLogged) {
            speedErrorLogged = true;
            logError("AL_StartEntity: rail speed {} of {} outside 1 to 1125, no energy is charged", speed,
                     identifier());
        }
        return;
    }
    const fpm request = std::min(2 * perItem - preChargedPower_kj, (perItem / (AlSlots::ITEM_LENGTH / speed)) * 2);
    PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get();
    if (consumer == nullptr) {
        return;
    }
    consumer->consumeEnergy(request);
    const fpm satisfaction = consumer->getPowerSatisfactionFPM();
    fpm gained = fpm_mulRounded(request, satisfaction);
    if (gained == 0 && satisfaction > 0) {
        gained = 1;
    }
    preChargedPower_kj += gained;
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
    if (railLineTemplate.relatedSegment->loader_tryAddItemAtEnd(&railLineTemplate, itemBufferSlot.itemTemplate)) {
        itemBufferSlot.removeItems(1);
        preChargedPower_kj -= energyPerItem();
    }
}

void AL_StartEntity::queryPollingData(AL_StartEntityPollingData& data) {
    data = AL_StartEntityPollingData{};
    data.header[0] = isEnabled;
    data.header[1] = isMissingFoundation;
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        const uint8_t type = consumer->getPowerConsumerType();
        if (type == PowerConsumerType::ENERGY_GRID || type == PowerConsumerType::POLE_GRID) {
            bool notFull = false;
            const bool powered = consumer->isPowered(&notFull);
            const size_t connected = type == PowerConsumerType::ENERGY_GRID ? 2 : 3;
            data.header[connected] = powered ? 1 : 0;
            data.header[connected + 2] = powered ? (notFull ? 1 : 2) : 0;
        }
    }
    data.configuredAlotId = configuredAlot != nullptr ? configuredAlot->id : 0;
    data.preChargedPower_kj = preChargedPower_kj;
    data.slot = itemBufferSlot.toPollingData();
}
