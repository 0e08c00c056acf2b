/*
 * Runs a belt station with an input and an output segment that either performs one configured
 * assembly action on an item or, as a painter, colours a finished object. acceptsItem checks the
 * item and the station's supplies and leaves an error code on refusal; processItem spends power,
 * parts and fluids without checking again, so it has to follow a successful acceptsItem. The tick
 * builds up those supplies by pulling parts from belts and charging power ahead of need, and
 * uncovers the result on the output. Configuration ties item slots and input fluid boxes by index
 * to the requirements, and the later checks rely on that pairing.
 */
#include "belts/AL_ProducerEntity.h"

#include <algorithm>
#include <cmath>

#include "belts/AL_Item.h"
#include "belts/AL_Segment.h"
#include "belts/AL_StationParts.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorItemNode.h"
#include "belts/LoaderInterfaces.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemSet.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Closed slots: no insert from inventories (bit 0), and bit 7.
constexpr uint8_t PRODUCER_CLOSED_SLOT_FLAGS = 0x81;
// Belts fill a slot up to this many actions' worth of its requirement.
constexpr int32_t PRODUCER_BELT_ACTIONS = 3;
// A painter shows the new colours once the item's back overhangs the output by at most this.
constexpr int32_t PAINTER_REVEAL_OVERHANG = 271;
constexpr int32_t PRODUCER_MESSAGE_TOO_FEW_INPUT_BOXES = 4001;
const char* const PRODUCER_MISSING_BUFFER_KIND = "ProducerEntity::populateItemBufferData: MISSING IMPLEMENTATION";

// The fluids of an action, one entry per element.
ElementalItemSet producerElementSet(const AssemblyLineProducerActionTemplate& action) {
    // Amounts of a repeated element are added up, so the fluid box manager is asked for the total:
    // entries A 5, B 2, A 3 become A 8, B 2.
    ElementalItemSet set;
    for (const ElementAmount& requirement : action.vec_elementRequirements) {
        auto same = std::find_if(set.begin(), set.end(), [&](const ElementAmount& entry) {
            return entry.elementTemplate == requirement.elementTemplate;
        });
        if (same != set.end()) {
            same->amount += requirement.amount;
        } else {
            set.push_back(requirement);
        }
    }
    return set;
}

// The requirement's litres as the boxes count them.
float producerLitres(fpm amount) {
    // Both sides become float before the division so that fractions survive: half of QZ_FPM_BASE
    // gives 0.5.
    return static_cast<float>(amount) / static_cast<float>(QZ_FPM_BASE);
}

// The local player hears of a refusal: the acting character when given, else the client.
void producerMessage(Character* character, int32_t code) {
    // Without a character and without a client character there is nobody to tell, and the message
    // is dropped.
    Character* to = character != nullptr ? character : characterManager->clientCharacter;
    if (to != nullptr) {
        to->sendPlayerMessage(code);
    }
}

}  // namespace

bool AL_ProducerEntity::isPainter() const {
    // The building's template decides the mode, not which of actionTemplate and painterAlot
    // happens to be set, so the answer holds for an unconfigured station too.
    return buildableObjectTemplate->typeSpecificData.alProducerData.machineType == AlMachineType::PAINTER;
}

void AL_ProducerEntity::closeSlots() {
    // Used for a new station and whenever an action is cleared. setAction then gives a new state
    // to the slots its requirements use; the slots beyond them stay closed.
    for (ItemBufferSlot& slot : itemBuffer_input) {
        slot.setLockState(-1, nullptr, 0, PRODUCER_CLOSED_SLOT_FLAGS, 0);
    }
}

std::vector<IOFluidBox*> AL_ProducerEntity::inputBoxes() {
    std::vector<IOFluidBox*> boxes;
    if (!fbm) {
        return boxes;
    }
    // The boxes come in the order of the manager's vector, and callers pair them by index with the
    // fluids they need. The pointers lead into that vector, so they hold only as long as it is not
    // reallocated.
    for (IOFluidBox& box : fbm->vec_ioFluidBoxes) {
        if (box.isInput && box.type == 0) {
            boxes.push_back(&box);
        }
    }
    return boxes;
}

void AL_ProducerEntity::resetInputBoxes() {
    // The fluid in the input boxes is discarded along with the filter, so that a box can be given
    // to another element.
    for (IOFluidBox* box : inputBoxes()) {
        box->content_l = 0.0f;
        box->filter.setFilter(nullptr, false);
    }
}

void AL_ProducerEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.alProducerData;
    const Float3 bottomCenter = railBottomCenterOf(*this);
    // Both pieces are given alValue3 as their speed, so an item crosses from input to output
    // without a change of pace.
    railLineTemplate_input.initializeNew(data.alValue1, data.alValue3, 1, orientationY, bottomCenter, anchoredChunk,
                                         data.sdc_input);
    railLineTemplate_input.connectionData_inputOriginPos = transformLocalToWorldPos(data.input.pointA);
    railLineTemplate_input.connectionData_inputTargetPos = transformLocalToWorldPos(data.input.pointB);
    railLineTemplate_output.initializeNew(data.alValue2, data.alValue3, 0, orientationY, bottomCenter, anchoredChunk,
                                          data.sdc_output);
    railLineTemplate_output.connectionData_outputOriginPos = transformLocalToWorldPos(data.output.pointA);
    railLineTemplate_output.connectionData_outputTargetPos = transformLocalToWorldPos(data.output.pointB);
    // Lets code that holds only the output piece find its way back to this station.
    railLineTemplate_output.ownerProducer = this;
    AL_Segment* input = new AL_Segment(&railLineTemplate_input);
    AL_Segment* output = new AL_Segment(&railLineTemplate_output);
    // The connection needs both segments, so they are created first.
    input->setOutputConnection(output, AL_SegmentConnection::PRODUCER_INPUT_TO_OUTPUT);
    closeSlots();
}

void AL_ProducerEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const AL_ProducerEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.alProducerData;
    restoreRailPiece(railLineTemplate_input, own->railLineTemplateData_input, data.sdc_input);
    restoreRailPiece(railLineTemplate_output, own->railLineTemplateData_output, data.sdc_output);
    // The back pointer is set here just as for a new station, after the piece has been restored.
    railLineTemplate_output.ownerProducer = this;
    // Id 0 stands for no action; fillSavegameRecord writes it that way.
    actionTemplate = own->actionTemplateId != 0
                         ? templateManager->umap_assemblyLineProducerActionTemplates.find(own->actionTemplateId)
                         : nullptr;
    // Surplus saved slots are reported and dropped; if fewer were saved, the remaining slots keep
    // their present state.
    if (own->itemBufferData_input.size() > SLOTS) {
        logError("AL_ProducerEntity::initFromSavegame: {} slots saved for {}", own->itemBufferData_input.size(),
                 SLOTS);
    }
    for (size_t i = 0; i < SLOTS && i < own->itemBufferData_input.size(); ++i) {
        itemBuffer_input[i].initFromSavegame(own->itemBufferData_input[i]);
    }
    // The plain fields are listed in one place for both directions; the first argument is the one
    // written to, so fillSavegameRecord passes the same two the other way round.
    AL_ProducerSaved::Fields::copy(*this, *own);
    painterAlot = own->painterAlotId != 0 ? templateManager->umap_assemblyLineObjectTemplates.find(own->painterAlotId)
                                          : nullptr;
    // Cleared first, so that entries absent from the save end up empty.
    painterRequirementData = {};
    for (size_t e = 0; e < PAINT_ELEMENTS && e < own->vec_painterRequirementData.size(); ++e) {
        const AL_PainterRequirementData& saved = own->vec_painterRequirementData[e];
        AL_PainterRequirement& entry = painterRequirementData[e];
        entry.element = saved.elementTemplateId != 0 ? templateManager->umap_elementTemplates.find(saved.elementTemplateId)
                                                     : nullptr;
        entry.requiredAmount = saved.requiredAmount;
        // The save holds an index instead of a pointer, so the fluid box manager must be in place
        // before this runs. An entry left without a box keeps a painter from getting ready.
        entry.relatedIOFB = saved.relatedIOFBIdx != AL_PainterRequirementData::NO_IO_FLUID_BOX && fbm
                                ? fbm->getIOFluidBox(saved.relatedIOFBIdx)
                                : nullptr;
    }
}

void AL_ProducerEntity::fillSavegameRecord(AL_ProducerEntityData& record) {
    populateBuildableEntityData(record);
    record.railLineTemplateData_input = railLineTemplate_input.toSavegame();
    record.railLineTemplateData_output = railLineTemplate_output.toSavegame();
    record.actionTemplateId = actionTemplate != nullptr ? actionTemplate->id : 0;
    record.itemBufferData_input.resize(SLOTS);
    for (size_t i = 0; i < SLOTS; ++i) {
        itemBuffer_input[i].toSavegame(record.itemBufferData_input[i]);
    }
    AL_ProducerSaved::Fields::copy(record, *this);
    record.painterAlotId = painterAlot != nullptr ? painterAlot->id : 0;
    record.vec_painterRequirementData.clear();
    // Unused entries are written too, with id 0, so that each entry returns to the same position
    // on loading.
    for (const AL_PainterRequirement& entry : painterRequirementData) {
        uint32_t boxIdx = AL_PainterRequirementData::NO_IO_FLUID_BOX;
        if (entry.relatedIOFB != nullptr && fbm) {
            // Pointer subtraction yields the index, which is valid only because relatedIOFB points
            // into this same vector: the third box gives 2.
            boxIdx = static_cast<uint32_t>(entry.relatedIOFB - fbm->vec_ioFluidBoxes.data());
        }
        record.vec_painterRequirementData.push_back(
            {entry.element != nullptr ? entry.element->id : 0, entry.requiredAmount, boxIdx});
    }
}

bool AL_ProducerEntity::eventHandler_quickInsert(Character* character) {
    if (isPainter() || character == nullptr) {
        return false;
    }
    bool took = false;
    for (ItemBufferSlot& slot : itemBuffer_input) {
        // The call stands before the || so that the later slots are still filled after one has
        // taken something.
        took = slot.takeItemsFromInventory(*character) || took;
    }
    return took;
}

bool AL_ProducerEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = BuildableEntity::populateDemolitionItems(items);
    // Here and in the loop below the listing call comes first in the &&, so one failure does not
    // keep the remaining parts from being listed.
    allListed = addItemPartsOnPieces({&railLineTemplate_input, &railLineTemplate_output}, items) && allListed;
    for (const ItemBufferSlot& slot : itemBuffer_input) {
        if (slot.itemTemplate != nullptr && slot.itemCount > 0) {
            allListed = ItemSets::addItem(items, slot.itemTemplate, slot.itemCount) && allListed;
        }
    }
    return allListed;
}

void AL_ProducerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // Both rail pieces are taken down before the base class demolishes the building itself.
    demolishRailPiece(railLineTemplate_input,
                      "railLineTemplate_input.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    demolishRailPiece(railLineTemplate_output,
                      "railLineTemplate_output.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    BuildableEntity::demolish(character, inventory, followUp);
}

void AL_ProducerEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    populateAlItemBufferData(*this, itemBuffer_input, records, capacity, PRODUCER_MISSING_BUFFER_KIND);
}

ItemBufferSlot* AL_ProducerEntity::getItemBufferSlotById(uint32_t bufferId) {
    return alItemBufferSlotById(*this, itemBuffer_input, bufferId, PRODUCER_MISSING_BUFFER_KIND);
}

float AL_ProducerEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    // Without a configuration, or without power, the factor is 0; otherwise it is 1. What
    // isPowered reports through notFull has no influence on it.
    if (actionTemplate == nullptr && painterAlot == nullptr) {
        return 0.0f;
    }
    PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get();
    bool notFull = false;
    return consumer != nullptr && consumer->isPowered(&notFull) ? 1.0f : 0.0f;
}

uint64_t AL_ProducerEntity::calculateHash_entitySpecific() {
    uint64_t slotsHash = 0;
    for (const ItemBufferSlot& slot : itemBuffer_input) {
        // Each slot is folded from 0 and the results are added, so the order in which the slots
        // are visited does not matter.
        slotsHash += foldItemBufferSlot(0, slot);
    }
    const uint64_t pieces = railLineTemplate_input.calculateHash() + railLineTemplate_output.calculateHash() +
                            (actionTemplate != nullptr ? actionTemplate->id : 0);
    uint64_t hash = hashFold(pieces, 0);
    hash = hashFold(hash, (painterAlot != nullptr ? painterAlot->id : 0) + slotsHash);
    // Unlike the slots, these entries are folded one after another, so the hash depends on the
    // map's iteration order, which has to be the same on each machine in lockstep.
    for (const auto& [partId, variantId] : map_painter_colorVariantByObjectPartIdx) {
        hash = hashFold(hashFold(hash, partId), variantId);
    }
    hash = hashFold(hash, static_cast<uint64_t>(requiredPowerForPainting_kj_fpm));
    hash = hashFold(hash, static_cast<uint64_t>(preChargedPower_kj));
    for (const AL_PainterRequirement& entry : painterRequirementData) {
        // Templates and boxes enter the hash by id, since pointer values differ from one process
        // to the next.
        uint64_t entryHash = hashFold(0, entry.element != nullptr ? entry.element->id : 0);
        entryHash = hashFold(entryHash, static_cast<uint64_t>(entry.requiredAmount));
        hash += hashFold(entryHash, entry.relatedIOFB != nullptr ? entry.relatedIOFB->id : 0);
    }
    return hash;
}

// --- working the items ---

bool AL_ProducerEntity::acceptsItem(AL_Item& item) {
    // The first check that fails decides the code: 6 not enabled, 4 nothing configured, 3 another
    // object template, 2 the item does not accept the action, 5 not ready for paint or already
    // painted, 1 supplies missing. Success leaves the old code in place; processItem resets it.
    if (isEnabled != 1) {
        item.errorCode = 6;
        return false;
    }
    if (!isPainter()) {
        if (actionTemplate == nullptr) {
            item.errorCode = 4;
            return false;
        }
        if (actionTemplate->parentAlot != item.al_objectTemplate) {
            item.errorCode = 3;
            return false;
        }
        if (!item.acceptsAction(actionTemplate->id)) {
            item.errorCode = 2;
            return false;
        }
    } else {
        if (painterAlot == nullptr) {
            item.errorCode = 4;
            return false;
        }
        if (painterAlot != item.al_objectTemplate) {
            item.errorCode = 3;
            return false;
        }
        // Painting requires the stage index to have moved past the last stage: an object with 4
        // stages must stand at index 4.
        if (static_cast<size_t>(item.currentStageIdx) != painterAlot->vec_assemblyStages.size() ||
            item.paintingDone) {
            item.errorCode = 5;
            return false;
        }
    }
    // Comes last because isReadyForNextOperation logs an error when nothing is configured, a case
    // the checks above have already turned away.
    if (!isReadyForNextOperation()) {
        item.errorCode = 1;
        return false;
    }
    return true;
}

void AL_ProducerEntity::processItem(AL_Item& item) {
    // Nothing is verified at this point, and a shortfall is merely logged while the item is still
    // worked. The caller must have had a yes from acceptsItem with the supplies unchanged since.
    consumeOperationRequirements();
    if (!isPainter()) {
        if (actionTemplate != nullptr) {
            item.completeAction(*actionTemplate);
        }
    } else {
        item.processPainting(map_painter_colorVariantByObjectPartIdx);
    }
    item.errorCode = 0;
}

bool AL_ProducerEntity::isReadyForNextOperation() {
    if (actionTemplate == nullptr && painterAlot == nullptr) {
        logError("AL_ProducerEntity::isReadyForNextOperation called without action set!");
        return false;
    }
    if (isPainter()) {
        // Only compares and spends nothing, so it can be asked repeatedly while an item waits.
        if (preChargedPower_kj < requiredPowerForPainting_kj_fpm) {
            return false;
        }
        for (const AL_PainterRequirement& entry : painterRequirementData) {
            // Entries are filled from the front, so the first one without an element ends the
            // list.
            if (entry.element == nullptr) {
                break;
            }
            // A paint that got no box blocks the machine for good until it is configured anew. An
            // exact match is enough: 0.5 needed and 0.5 in the box passes.
            if (entry.relatedIOFB == nullptr || producerLitres(entry.requiredAmount) > entry.relatedIOFB->content_l) {
                return false;
            }
        }
        return true;
    }
    if (actionTemplate == nullptr || preChargedPower_kj < static_cast<fpm>(actionTemplate->actionParam)) {
        return false;
    }
    const auto& requirements = actionTemplate->vec_itemRequirements;
    // Slot i belongs to requirement i, as setAction arranged them, so comparing the count is
    // enough here; consumeOperationRequirements compares the template as well.
    for (size_t i = 0; i < requirements.size() && i < SLOTS; ++i) {
        if (static_cast<int32_t>(itemBuffer_input[i].itemCount) < requirements[i].count) {
            return false;
        }
    }
    // An action without fluids must not depend on a fluid box manager, which the station may lack.
    if (actionTemplate->vec_elementRequirements.empty()) {
        return true;
    }
    return fbm && fbm->validateRemoveElementalItemSet(producerElementSet(*actionTemplate));
}

void AL_ProducerEntity::consumeOperationRequirements() {
    if (actionTemplate == nullptr && painterAlot == nullptr) {
        logError("AL_ProducerEntity::consumeOperationRequirements called without action set!");
        return;
    }
    if (isPainter()) {
        // Charge above the requirement stays for the next item: 120 charged and 100 needed leaves
        // 20.
        preChargedPower_kj -= requiredPowerForPainting_kj_fpm;
        for (const AL_PainterRequirement& entry : painterRequirementData) {
            if (entry.element == nullptr || entry.relatedIOFB == nullptr) {
                break;
            }
            const float wanted = producerLitres(entry.requiredAmount);
            // The amounts are floats, so a difference below 0.0001 counts as equal. A larger one
            // is logged, and what was removed stays removed.
            if (std::fabs(entry.relatedIOFB->removeContent(entry.element, wanted) - wanted) >= 0.0001f) {
                logError("AL_ProducerEntity::consumeOperationRequirements element removal mismatch/painter!");
            }
        }
        return;
    }
    if (actionTemplate == nullptr) {
        return;
    }
    preChargedPower_kj -= static_cast<fpm>(actionTemplate->actionParam);
    const auto& requirements = actionTemplate->vec_itemRequirements;
    for (size_t i = 0; i < requirements.size() && i < SLOTS; ++i) {
        ItemBufferSlot& slot = itemBuffer_input[i];
        // A negative count is ruled out before the cast to unsigned, which would turn it into a
        // huge number. On a mismatch this slot is left untouched and the others are still served.
        if (slot.itemTemplate == requirements[i].itemTemplate && requirements[i].count >= 0 &&
            static_cast<int32_t>(slot.itemCount) >= requirements[i].count) {
            slot.removeItems(static_cast<uint32_t>(requirements[i].count));
        } else {
            logError("AL_ProducerEntity::consumeOperationRequirements item removal mismatch!");
        }
    }
    // The removal itself happens inside this condition, using the same merged set that
    // isReadyForNextOperation validated.
    if (!actionTemplate->vec_elementRequirements.empty() &&
        !(fbm && fbm->removeElementalItemSet(producerElementSet(*actionTemplate)))) {
        logError("AL_ProducerEntity::consumeOperationRequirements element removal mismatch!");
    }
}

// --- configuration ---

void AL_ProducerEntity::setAction(AssemblyLineProducerActionTemplate* action, Character* character) {
    if (isPainter()) {
        logError("setAction: al_producer is no producer");
    }
    // Choosing the current action again must not cost the station its parts, fluid and charge.
    if (action == actionTemplate) {
        return;
    }
    // Changing from one action to another clears the old one first; going from none to one skips
    // this, because the slots are closed already.
    if (action == nullptr || actionTemplate != nullptr) {
        // The parts go back before the slots are closed. If that answers false, the change is
        // given up and the old action stays.
        if (character != nullptr && !returnAlSlotsToCharacter(*character, itemBuffer_input)) {
            return;
        }
        closeSlots();
        resetInputBoxes();
        preChargedPower_kj = 0;
        actionTemplate = nullptr;
    }
    if (action != nullptr) {
        std::vector<IOFluidBox*> boxes = inputBoxes();
        // By now an earlier action has been cleared, so a refusal here leaves the station with
        // none.
        if (boxes.size() < action->vec_elementRequirements.size()) {
            producerMessage(character, PRODUCER_MESSAGE_TOO_FEW_INPUT_BOXES);
        } else {
            actionTemplate = action;
            const auto& requirements = action->vec_itemRequirements;
            for (size_t i = 0; i < requirements.size() && i < SLOTS; ++i) {
                ItemTemplate* item = requirements[i].itemTemplate;
                const int32_t stack = item != nullptr ? item->stackSize : 0;
                // A slot holds the larger of three actions' worth and one stack: count 4 with
                // stack 10 gives 12, count 2 with stack 50 gives 50. The clamp bounds the result
                // before it is narrowed to uint16_t.
                const int32_t most = std::clamp(std::max(PRODUCER_BELT_ACTIONS * requirements[i].count, stack), 0,
                                                int32_t{ITEM_BUFFER_SLOT_MAX_FIXED_COUNT});
                itemBuffer_input[i].setSlotStateWithFixedMaxItemCount(static_cast<uint16_t>(most), item, 0, 0);
            }
            for (size_t j = 0; j < action->vec_elementRequirements.size(); ++j) {
                // Box j serves requirement j, which is why at least as many boxes as requirements
                // were demanded above. An element listed twice takes two boxes.
                boxes[j]->filter.setFilter(action->vec_elementRequirements[j].elementTemplate, false);
                boxes[j]->content_l = 0.0f;
            }
        }
    }
    // Also reached after a refused action, since the earlier one may have been cleared. Stations
    // in chunks that are not visible are not reported.
    if (anchoredChunk != nullptr && anchoredChunk->isVisible != 0 && assemblyLineSystem != nullptr) {
        assemblyLineSystem->vec_producersWithDirtyAction.push_back(id);
    }
}

void AL_ProducerEntity::setPaintingAction(AssemblyLineObjectTemplate* alot) {
    // With the template set to null, the recalculation stops after zeroing the costs and emptying
    // the boxes, which wipes the old job. The new job has no costs until the colours are set and
    // recalculatePainterCosts is called again.
    if (painterAlot != nullptr) {
        painterAlot = nullptr;
        recalculatePainterCosts();
    }
    painterAlot = alot;
}

void AL_ProducerEntity::setPaintingStep(uint64_t partId, uint64_t colorVariantId) {
    // Ignored until an object template is chosen. A second colour for the same part replaces the
    // first, and the costs stay as they are until they are recalculated.
    if (painterAlot != nullptr) {
        map_painter_colorVariantByObjectPartIdx[partId] = colorVariantId;
    }
}

void AL_ProducerEntity::recalculatePainterCosts() {
    if (!isPainter()) {
        logError("setPaintingStep: al_producer is no painter");
    }
    // Starts from nothing, so repeated calls do not add up. Each call also discards the paint held
    // in the input boxes.
    requiredPowerForPainting_kj_fpm = 0;
    painterRequirementData = {};
    resetInputBoxes();
    if (painterAlot == nullptr) {
        return;
    }
    size_t filled = 0;
    for (const auto& colour : map_painter_colorVariantByObjectPartIdx) {
        const uint64_t partId = colour.first;
        const uint64_t variantId = colour.second;
        const auto part = std::find_if(painterAlot->vec_parts.begin(), painterAlot->vec_parts.end(),
                                       [&](const AssemblyLineObjectPart& each) { return each.partId == partId; });
        // An entry left from another object template: skipped.
        if (part == painterAlot->vec_parts.end()) {
            logError("AL_ProducerEntity::recalculatePainterCosts: object part is nullptr");
            continue;
        }
        // Counted before the colour is looked up, so a part costs power even if its colour uses no
        // paint or is not found.
        requiredPowerForPainting_kj_fpm += static_cast<fpm>(part->partParam);
        const auto variant =
            std::find_if(part->vec_colorVariants.begin(), part->vec_colorVariants.end(),
                         [&](const ComponentColorVariant& each) { return each.variantId == variantId; });
        if (variant == part->vec_colorVariants.end()) {
            logError("AL_ProducerEntity::recalculatePainterCosts: colorVariant is nullptr");
            continue;
        }
        // A colour without paint costs no fluid.
        if (variant->paintElement == nullptr) {
            continue;
        }
        // Searches only the entries filled so far, so parts sharing a paint share one entry:
        // amounts 3 and 4 of the same element become 7.
        auto entry = std::find_if(painterRequirementData.begin(), painterRequirementData.begin() + filled,
                                  [&](const AL_PainterRequirement& each) { return each.element == variant->paintElement; });
        // When nothing matches, entry points at the first free place. With the array full that is
        // its end, so the limit has to be checked before anything is written there.
        if (entry == painterRequirementData.begin() + filled) {
            // A ninth element is left out: the machine keeps at most eight.
            if (filled == PAINT_ELEMENTS) {
                logError("no support for paint job with more than {} materials.", PAINT_ELEMENTS);
                continue;
            }
            entry->element = variant->paintElement;
            ++filled;
        }
        entry->requiredAmount += static_cast<fpm>(variant->paintParam);
    }
    // Without a manager the entries keep no box, and a job that needs paint never becomes ready.
    if (!fbm) {
        return;
    }
    const std::vector<IOFluidBox*> boxes = inputBoxes();
    // With 3 paints and 2 boxes the third entry keeps a null box, and isReadyForNextOperation
    // refuses because of it.
    if (boxes.size() < filled) {
        logError("Painting machine has not enough input IOFBs to assign this configuration, machine won't work.");
    }
    for (size_t e = 0; e < std::min(boxes.size(), filled); ++e) {
        boxes[e]->filter.setFilter(painterRequirementData[e].element, false);
        boxes[e]->content_l = 0.0f;
        painterRequirementData[e].relatedIOFB = boxes[e];
    }
}

uint64_t AL_ProducerEntity::getColorVariantByObjectPartId(uint64_t partId) {
    if (!isPainter()) {
        logError("AL_ProducerEntity::getColorVariantByObjectPartId: invalid call");
    }
    const auto entry = map_painter_colorVariantByObjectPartIdx.find(partId);
    // A part without a chosen colour is logged and answers 0.
    if (entry == map_painter_colorVariantByObjectPartIdx.end()) {
        logError("AL_ProducerEntity::getColorVariantByObjectPartId: invalid object part idx");
        return 0;
    }
    return entry->second;
}

// --- the tick ---

void AL_ProducerEntity::revealOutput() {
    const AL_Segment* output = railLineTemplate_output.relatedSegment;
    // The tail is the item that entered the output last, the one that may still be partly in the
    // station.
    const AL_ItemData* last = output != nullptr ? output->railLine.cll_itemNodes.tail : nullptr;
    if (last == nullptr || last->alItem == nullptr) {
        return;
    }
    AL_Item& item = *last->alItem;
    if (!isPainter()) {
        // Written once: the item stays on the output for many ticks after.
        if (last->emptySlotsAfterItem >= 0 && !item.vec_renderingObjects.empty() &&
            item.vec_renderingObjects.back().isHidden) {
            item.vec_renderingObjects.back().isHidden = false;
        }
        return;
    }
    // A negative value means the back still overhangs the output: -271 reveals the colours, -272
    // waits another tick.
    if (last->emptySlotsAfterItem >= -PAINTER_REVEAL_OVERHANG && item.paintingDelayed) {
        // Painting has already prepared the new looks; they are switched in here, and clearing the
        // flag keeps this from running again for the same item.
        for (AL_Item::RenderComponentHelper& component : item.vec_renderingObjects) {
            component.meshMaterialCombinationIdx = component.delayedMeshMaterialCombinationRunningIdx;
        }
        item.paintingDelayed = false;
    }
}

void AL_ProducerEntity::takeFromBelts() {
    if (!ccm || actionTemplate == nullptr) {
        return;
    }
    const auto& requirements = actionTemplate->vec_itemRequirements;
    for (const auto& connection : ccm->vec_connectionData) {
        // Only the item at the front of a belt is considered, so an unwanted one holds back what
        // lies behind it.
        const ConveyorItemNode* front = beltInputFront(*connection);
        if (front == nullptr) {
            continue;
        }
        for (size_t i = 0; i < requirements.size() && i < SLOTS; ++i) {
            ItemBufferSlot& slot = itemBuffer_input[i];
            // The limit is lower than the slot's capacity may be: with a count of 4 belts stop at
            // 12, even if the slot holds a stack of 50. Skipping on, instead of stopping, lets a
            // later slot that wants the same item take it.
            if (requirements[i].itemTemplate != front->itemTemplate ||
                static_cast<int32_t>(slot.itemCount) >= PRODUCER_BELT_ACTIONS * requirements[i].count) {
                continue;
            }
            // Each connection hands over at most one item per call, because the loop ends after
            // the first matching slot, whether or not it had room.
            if (slot.roomFor(front->itemTemplate) > 0) {
                slot.addItems(front->itemTemplate, 1, false);
                connection->relatedBeltLI->removeItemByIdx(0);
            }
            break;
        }
    }
}

void AL_ProducerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    // Runs before the configuration check, so an item already on the output is still uncovered
    // after the action has been cleared.
    revealOutput();
    if (actionTemplate == nullptr && painterAlot == nullptr) {
        return;
    }
    if (!isPainter()) {
        takeFromBelts();
    }
    // The power one item costs, in the same amount that consumeOperationRequirements later
    // subtracts.
    const fpm perItem = isPainter() ? requiredPowerForPainting_kj_fpm
                                    : (actionTemplate != nullptr ? static_cast<fpm>(actionTemplate->actionParam) : 0);
    // Charging is geared to the output's speed, so that power for the next item can build up while
    // items pass.
    preChargeAlStation(preChargedPower_kj, perItem, railLineTemplate_output.railSpeed_slotsPerTick,
                       powerConsumerManager.powerConsumer.get(), *this, "AL_ProducerEntity", speedErrorLogged);
}

// --- the host's view ---

void AL_ProducerEntity::queryPollingData(AL_ProducerEntityPollingData& data, ItemBufferPollingData* slots,
                                         uint32_t slotCount, AL_ProducerIOFluidBoxPollingData* boxes,
                                         uint32_t boxCount) {
    // Resets the record first, so fields skipped below, such as the progress of an empty output,
    // carry nothing over from an earlier query.
    data = AL_ProducerEntityPollingData{};
    fillAlPollingHeader(*this, powerConsumerManager.powerConsumer.get(), data.header);
    data.actionTemplateId = actionTemplate != nullptr ? actionTemplate->id : 0;
    data.preChargedPower_kj = preChargedPower_kj;
    data.painterAlotId = painterAlot != nullptr ? painterAlot->id : 0;
    data.requiredPowerForPainting_kj_fpm = requiredPowerForPainting_kj_fpm;
    data.referencePointShare = static_cast<float>(AlSlots::FRONT_TO_REFERENCE) / static_cast<float>(AlSlots::ITEM_LENGTH);
    const AL_Segment* output = railLineTemplate_output.relatedSegment;
    const AL_ItemData* last = output != nullptr ? output->railLine.cll_itemNodes.tail : nullptr;
    if (last != nullptr) {
        // Runs from 0, when emptySlotsAfterItem is -FRONT_TO_REFERENCE, to 1 after ITEM_LENGTH - 1
        // further slots. The clamp holds it at 1 while the item moves on.
        data.progress = std::clamp(static_cast<float>(last->emptySlotsAfterItem + AlSlots::FRONT_TO_REFERENCE) /
                                       static_cast<float>(AlSlots::ITEM_LENGTH - 1),
                                   0.0f, 1.0f);
        if (last->alItem != nullptr && !last->alItem->vec_renderingObjects.empty()) {
            data.isHidden = last->alItem->vec_renderingObjects.back().isHidden ? 1 : 0;
        }
    }
    // A count of 0 means that the caller wants no slots. Another wrong count is logged, and as
    // many slots as fit are still written.
    if (slotCount != 0) {
        if (slotCount != SLOTS) {
            logError("AL_ProducerEntity::populatePollingData: invalid item buffer array size, needs to be {}!", SLOTS);
        }
        for (size_t i = 0; i < SLOTS && i < slotCount; ++i) {
            slots[i] = itemBuffer_input[i].toPollingData();
        }
    }
    if (!fbm || boxCount == 0) {
        return;
    }
    uint32_t written = 0;
    for (const IOFluidBox& box : fbm->vec_ioFluidBoxes) {
        // Unlike inputBoxes, this reports output boxes as well, so positions here need not match
        // the requirement order.
        if (box.type != 0) {
            continue;
        }
        // The loop goes on without writing, so the error is logged once for each box that did not
        // fit.
        if (written == boxCount) {
            logError("AL_ProducerEntity::populatePollingData: iofbDataArray too small.");
            continue;
        }
        boxes[written].content_l = box.content_l;
        // 0xFFFF marks a box without a filter, since a running index of 0 could be a real element.
        boxes[written].elementRunningIdx =
            box.filter.element != nullptr ? static_cast<uint16_t>(box.filter.element->runningIdx) : uint16_t{0xFFFF};
        ++written;
    }
}
