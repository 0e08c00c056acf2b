/*
 * Runs a crafting building that turns a recipe's items and fluids into its outputs. changeTask
 * binds the slots and fluid boxes to a recipe; tickUpdate then adds the power satisfaction to
 * tickProgress until it reaches tickProgressTotal, stores the outputs and tries to start the next
 * craft in the same tick. Inputs leave the buffers when a craft starts, outputs enter them when it
 * finishes. A producer that cannot go on clears its work flag, and whatever changes a buffer, a
 * fluid box or the recipe sets it again. The loader methods move single items between belts and
 * slots and keep the two loader states in step with the counts.
 */
#include "production/ProducerEntity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "belts/LoaderEntity.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/Callbacks.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/QuorInventory.h"
#include "power/PowerConsumers.h"
#include "entities/parts/ItemBufferMap.h"
#include "production/RecipeFluidBoxes.h"
#include "progression/StatManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/BuildingComponentTemplates.h"
#include "templates/CraftingRecipe.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// The hash's stand-in for the id of a producer without recipe.
constexpr uint64_t NO_RECIPE_HASH_VALUE = 1269628;
// The slot state of a slot no recipe uses: one stack, no lock, no player access, not in use.
constexpr uint8_t UNUSED_SLOT_FLAGS = 0x83;
// tryStartProduction starts no recipe that has more element inputs than this.
constexpr size_t ELEMENT_SET_LIMIT = 8;

// Boxes with a fuel role belong to the power supply. Leaving them out here keeps a recipe change
// from emptying them or replacing their filters.
bool isRecipeFluidBox(const IOFluidBox& box) {
    return box.type == IOFluidBoxFuelRole::NONE;
}

// A slot's maximum for a recipe amount, cut to what the slot's count holds (logged).
uint16_t recipeSlotMaximum(int64_t amount, const ItemTemplate& item) {
    // The larger of amount and stack size wins: an amount of 120 with a stack size of 100 gives
    // 120, with a stack size of 500 it gives 500. An amount of 70000 is cut to 65535, the most a
    // 16-bit count holds.
    return static_cast<uint16_t>(std::clamp<int64_t>(std::max<int64_t>(amount, item.stackSize), 0, 0xFFFF));
}

// changeTask dereferences the item templates when it sizes the slots and hands the element
// templates to the box filters, so a recipe with a null entry has to be turned down before that.
bool recipeTemplatesComplete(const CraftingRecipe& recipe) {
    for (const auto* items : {&recipe.vec_itemInputs, &recipe.vec_itemOutputs}) {
        for (const ItemAmount& amount : *items) {
            if (amount.itemTemplate == nullptr) {
                return false;
            }
        }
    }
    for (const auto* elements : {&recipe.vec_elementInputs, &recipe.vec_elementOutputs}) {
        for (const ElementAmount& amount : *elements) {
            if (amount.elementTemplate == nullptr) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// --- the consumer ---

FuelManagerSolid* ProducerEntity::solidFuel() {
    // Callers test the result for null before they touch the fuel or residual slot, since a
    // producer may run on another power source.
    return solidFuelOf(powerConsumerManager);
}

FuelManagerElemental* ProducerEntity::elementalFuel() {
    return elementalFuelOf(powerConsumerManager);
}

fpm ProducerEntity::powerSatisfaction() {
    return linkedSatisfaction(satisfactionLink, powerConsumerManager);
}

void ProducerEntity::setPermanentDemand(fpm kjPerTick) {
    setPermanentDemandOf(powerConsumerManager, kjPerTick);
}

// tickUpdate clears this when a craft lacks input, output room or solid fuel. Every path that may
// remove such an obstacle has to set it again, or the producer stays idle with a craft it could
// run.
void ProducerEntity::setHasWork(bool hasWork) {
    setHasWorkWhereSleeping(*this, hasWork);
}

// Visits the boxes in the order of the manager's list, inputs and outputs mixed, and does nothing
// without a manager. changeTask relies on that order: the first input element gets the first input
// box, and likewise for outputs.
template <typename Visit>
void ProducerEntity::forEachRecipeFluidBox(Visit&& visit) {
    if (FluidBoxManager* boxes = fbm.get()) {
        for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
            if (isRecipeFluidBox(box)) {
                visit(box);
            }
        }
    }
}

// --- life cycle ---

void ProducerEntity::resetSlots() {
    // Puts both buffers back to the unused state, so that slots beyond the next recipe's item
    // lists stay unused when changeTask sets up the others. Whoever wants to keep the contents
    // must collect them first.
    for (auto* buffer : {&itemBuffer_input, &itemBuffer_output}) {
        for (ItemBufferSlot& slot : *buffer) {
            slot.setLockState(-1, nullptr, 0, UNUSED_SLOT_FLAGS, 0);
        }
    }
}

// The slots are reset here because changeTask resets them only when it replaces an earlier recipe.
// The loader states are set before the fixed recipe, since changeTask switches the input loader
// on.
void ProducerEntity::initializeNew(uint64_t) {
    resetSlots();
    setIOBoxesNotifyingOwner(*this);
    loaderInterface.setInputLoaderState(false);
    loaderInterface.setOutputLoaderState(false);
    const auto& producerData = buildableObjectTemplate->typeSpecificData.producerData;
    if (producerData.usesFixedRecipe == 1 && producerData.fixedRecipe != nullptr) {
        // The fixed recipe's refusal is for later changes only.
        const int32_t result = changeTask(producerData.fixedRecipe, nullptr);
        if (result != SetTaskResult::DONE) {
            logError("ProducerEntity::initializeNew: the fixed recipe of {} is refused ({})", identifier(), result);
        }
    }
}

// A record of another type than ProducerEntityData leaves the producer as it was constructed.
void ProducerEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const ProducerEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    for (auto [buffer, saved] : {std::pair{&itemBuffer_input, &own->itemBuffer_input},
                                 std::pair{&itemBuffer_output, &own->itemBuffer_output}}) {
        // Saved slots beyond SLOT_COUNT are ignored, and slots the record lacks keep their present
        // state.
        const size_t count = std::min<size_t>(saved->vec_slots.size(), SLOT_COUNT);
        for (size_t i = 0; i < count; ++i) {
            (*buffer)[i].initFromSavegame(saved->vec_slots[i]);
        }
    }
    // Id 0 stands for no recipe. The recipe is assigned directly because changeTask would empty
    // the recipe's fluid boxes and set the slots up anew, losing what was just loaded.
    craftingRecipe = own->craftingReceiptId != 0 ? templateManager_getCraftingRecipe(own->craftingReceiptId) : nullptr;
    ProducerSaved::Fields::copy(*this, *own);
    restoreLoaderStates(record, "ProducerEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    setIOBoxesNotifyingOwner(*this);
}

void ProducerEntity::fillSavegameRecord(ProducerEntityData& record) {
    populateBuildableEntityData(record);
    // Both lists get their full length first, so the loop can write each slot by index, empty ones
    // included.
    record.itemBuffer_input.vec_slots.resize(SLOT_COUNT);
    record.itemBuffer_output.vec_slots.resize(SLOT_COUNT);
    for (size_t i = 0; i < SLOT_COUNT; ++i) {
        itemBuffer_input[i].toSavegame(record.itemBuffer_input.vec_slots[i]);
        itemBuffer_output[i].toSavegame(record.itemBuffer_output.vec_slots[i]);
    }
    // Matches initFromSavegame, which reads 0 as no recipe.
    record.craftingReceiptId = craftingRecipe != nullptr ? craftingRecipe->id : 0;
    ProducerSaved::Fields::copy(record, *this);
    // The input state comes first, then the output state. A state other than 1 is saved as false.
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// --- item buffers ---

ItemBufferMap ProducerEntity::itemBufferMap() {
    const char* const missing = "ProducerEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    // The host's records skip kind-0 positions past the 16 slots without a word.
    return {.kinds = buildableObjectTemplate->vec_itemBufferMap,
            .runs = {itemBuffer_input, itemBuffer_output},
            .fuelSlots = fuelSlotsOf(solidFuel()),
            .fillText = missing,
            .lookupText = missing,
            .surplusInFill = ItemBufferMap::Missing::SILENT};
}

void ProducerEntity::itemBufferManualModificationCallback() {
    if (craftingRecipe == nullptr) {
        logError("ProducerEntity::itemBufferManualModificationCallback called while recipe not set?");
    }
    // The change may have supplied a missing input or freed a full output slot, so the producer
    // gets another try, and both loader states are worked out again from the new counts.
    setHasWork(true);
    setInputLoaderStateBasedOnInventoryCounts();
    setOutputLoaderStateBasedOnInventoryCounts();
}

// Which box changed does not matter: more input may let a craft start and less output may let one
// finish, and the next tick checks both.
void ProducerEntity::iofbModificationCallback(int32_t, ElementTemplate*, float) {
    setHasWork(true);
}

float ProducerEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    return transmissionShareOf(*this, powerConsumerManager);
}

// Fills the fuel slot first, then the recipe's input slots, and returns true when at least one of
// them took something.
bool ProducerEntity::eventHandler_quickInsert(Character* character) {
    if (character == nullptr) {
        return false;
    }
    bool moved = false;
    if (FuelManagerSolid* fuel = solidFuel()) {
        moved = fuel->itemBuffer_fuel.takeItemsFromInventory(*character);
    }
    if (craftingRecipe != nullptr) {
        for (ItemBufferSlot& slot : itemBuffer_input) {
            // The call stands left of the || on purpose. With moved first, short-circuiting would
            // skip the remaining slots after the first success.
            moved = slot.takeItemsFromInventory(*character) || moved;
        }
    }
    return moved;
}

bool ProducerEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    if (character == nullptr) {
        return false;
    }
    // Shared by all the slots below, so one that finds the inventory full is still reported after
    // others were emptied.
    uint8_t full = 0;
    bool moved = false;
    if (FuelManagerSolid* fuel = solidFuel()) {
        moved = fuel->itemBuffer_residual.moveItemsToInventory(*character, &full);
    }
    if (craftingRecipe != nullptr) {
        for (ItemBufferSlot& slot : itemBuffer_output) {
            moved = slot.moveItemsToInventory(*character, &full) || moved;
        }
    }
    // The flag is only raised here and never cleared, so the caller has to set it to false
    // beforehand.
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    return moved;
}

// The rotation and the order of the folds are part of the result: changing either gives an
// unchanged producer another hash.
uint64_t ProducerEntity::calculateHash_entitySpecific() {
    uint64_t hash = 0;
    for (const ItemBufferSlot& slot : itemBuffer_input) {
        hash += slot.calculateHash();
    }
    for (const ItemBufferSlot& slot : itemBuffer_output) {
        hash += slot.calculateHash();
    }
    hash += craftingRecipe != nullptr ? craftingRecipe->id : NO_RECIPE_HASH_VALUE;
    hash = std::rotr(hash, 7);
    hash = hashFold(hash, static_cast<uint64_t>(tickProgressTotal));
    hash = hashFold(hash, static_cast<uint64_t>(tickProgress));
    hash = hashFold(hash, isInternallyProducing ? 1 : 0);
    // currentState is signed, as changeTask sets it to -1, hence the sign extension.
    return hashFold(hash, signExtended(currentState));
}

// --- the craft ---

int64_t ProducerEntity::craftProgressTotal(const CraftingRecipe& recipe) const {
    // tryStartProduction turns a crafting speed of 0 away before it asks for this total.
    const auto speed = static_cast<fpm>(buildableObjectTemplate->typeSpecificData.producerData.craftingSpeed_fpm);
    return craftProgressTotalFor(static_cast<int64_t>(recipe.craftingTime), speed);
}

// Decides whether an output with a chance in ten-thousandths appears. It uses no random generator:
// the same arguments give the same answer on every machine and on every retry. For entity 2, tick
// 34 and output 0, x is (68 + 0 + 2) ^ 34 = 100, so a chance of 5000 yields the full amount and a
// chance of 50 yields nothing.
int32_t ProducerEntity::rollOutputCount(uint64_t entityId, uint64_t tick, uint64_t outputIdx, int32_t amount,
                                        uint32_t chance) {
    // 10000 means certain, so the roll is skipped.
    if (chance == 10000) {
        return amount;
    }
    const uint64_t x = ((entityId * tick) + outputIdx * 9990010391ull + tick / 17) ^ tick;
    const int64_t roll = static_cast<int64_t>(x % 10000);
    return roll <= static_cast<int64_t>(static_cast<int32_t>(chance)) ? amount : 0;
}

// Sets currentState to 0 while crafting, 1 without enough power, 2 when a finished craft finds no
// room for its outputs and 3 when no new craft can start. States 2 and 3 also clear the work flag;
// state 1 does so only when a solid fuel manager reports no power.
void ProducerEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    if (craftingRecipe == nullptr) {
        logWarning("ProducerEntity::tickUpdate called without recipe set.");
        return;
    }
    if (isInternallyProducing) {
        // Progress already at the total means an earlier tick completed the craft but could not
        // store it. Such a craft gains no more progress and goes straight to another attempt at
        // finishing.
        if (tickProgress < tickProgressTotal) {
            const fpm satisfaction = powerSatisfaction();
            tickProgress += satisfaction;
            // The demand ends with the last bit of progress, so a craft that waits for output room
            // draws no power for it.
            if (tickProgress >= tickProgressTotal) {
                setPermanentDemand(0);
            }
            if (satisfaction < 1) {
                bool notFull = false;
                // Without fuel, further ticks achieve nothing until some is added, and
                // loader_tryAddItem sets the work flag when that happens. Other power sources keep
                // the producer ticking, so it notices when satisfaction returns.
                if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && !fuel->isPowered(&notFull)) {
                    setHasWork(false);
                }
                setCurrentState(1);
                return;
            }
            setCurrentState(0);
            if (tickProgress < tickProgressTotal) {
                return;
            }
        }
        if (!tryFinishProduction()) {
            setCurrentState(2);
            setHasWork(false);
            return;
        }
    }
    // Reached after a craft finished in this tick or when none was running, so back-to-back crafts
    // lose no tick in between.
    tryStartProduction(tick);
    if (!isInternallyProducing) {
        setCurrentState(3);
        setHasWork(false);
    }
}

// Checks everything before it takes anything: if one item or element is short, it returns with all
// buffers untouched and isInternallyProducing still false, which tickUpdate reads as state 3.
void ProducerEntity::tryStartProduction(uint64_t tick) {
    const CraftingRecipe* recipe = craftingRecipe;
    if (recipe == nullptr) {
        return;
    }
    // Content with speed 0 cannot craft: refused before anything is taken.
    if (buildableObjectTemplate->typeSpecificData.producerData.craftingSpeed_fpm == 0) {
        logError("ProducerEntity::tryStartProduction: {} has crafting speed 0", identifier());
        return;
    }
    // Input i of the recipe lives in slot i, an assignment changeTask makes. The minimum keeps the
    // index inside the slot array.
    const size_t inputs = std::min<size_t>(recipe->vec_itemInputs.size(), SLOT_COUNT);
    for (size_t i = 0; i < inputs; ++i) {
        const ItemAmount& input = recipe->vec_itemInputs[i];
        if (static_cast<int64_t>(itemBuffer_input[i].itemCount) < input.count) {
            return;
        }
    }
    FluidBoxManager* boxes = fbm.get();
    if (!recipe->vec_elementInputs.empty()) {
        // A recipe that needs elements cannot start without a fluid box manager. This check is
        // also what makes the unguarded use of boxes further down valid.
        if (boxes == nullptr || recipe->vec_elementInputs.size() > ELEMENT_SET_LIMIT ||
            !boxes->validateRemoveElementalItemSet(recipe->vec_elementInputs)) {
            return;
        }
    }
    if (inputs > 0) {
        for (size_t i = 0; i < inputs; ++i) {
            const ItemAmount& input = recipe->vec_itemInputs[i];
            ItemBufferSlot& slot = itemBuffer_input[i];
            if (input.itemTemplate != nullptr && input.count > 0 && slot.itemTemplate == input.itemTemplate) {
                slot.removeItems(static_cast<uint32_t>(input.count));
            }
        }
        // Taking the inputs may have dropped a slot below three crafts' worth, so the input loader
        // may have to ask for items again.
        setInputLoaderStateBasedOnInventoryCounts();
    }
    if (!recipe->vec_elementInputs.empty()) {
        boxes->removeElementalItemSet(recipe->vec_elementInputs);
    }
    // tickProgress is left alone, because it may hold the surplus of the craft before.
    // tickIdActionStarted feeds the output rolls at the end, so it must stay fixed for the whole
    // craft.
    isInternallyProducing = true;
    tickProgressTotal = craftProgressTotal(*recipe);
    tickIdActionStarted = tick;
    setPermanentDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
}

// Checks the room for all outputs before it stores the first one. A false result therefore leaves
// the buffers and the progress unchanged, and the call can simply be repeated. The caller makes
// sure a recipe is set.
bool ProducerEntity::tryFinishProduction() {
    const CraftingRecipe* recipe = craftingRecipe;
    const size_t outputs = std::min<size_t>(recipe->vec_itemOutputs.size(), SLOT_COUNT);
    // Keeps the rolled counts, so the second loop stores exactly the amounts the first one found
    // room for.
    std::array<int32_t, SLOT_COUNT> produced{};
    for (size_t i = 0; i < outputs; ++i) {
        const ItemAmount& output = recipe->vec_itemOutputs[i];
        // An output without a chance entry of its own counts as certain.
        const uint32_t chance = i < recipe->vec_outputValues.size() ? recipe->vec_outputValues[i] : 10000;
        // Rolled with the start tick instead of the current one, so a craft blocked by a full slot
        // gets the same result on each retry and waiting cannot change its luck.
        produced[i] = rollOutputCount(id, tickIdActionStarted, i, output.count, chance);
        // An output whose roll came out as 0 needs no room and cannot block the craft.
        if (produced[i] > 0 && static_cast<int64_t>(itemBuffer_output[i].roomFor(output.itemTemplate)) < produced[i]) {
            return false;
        }
    }
    FluidBoxManager* boxes = fbm.get();
    if (!recipe->vec_elementOutputs.empty() &&
        (boxes == nullptr || !boxes->validateAddElementalItemSet(recipe->vec_elementOutputs))) {
        return false;
    }
    if (outputs > 0) {
        for (size_t i = 0; i < outputs; ++i) {
            if (produced[i] <= 0) {
                continue;
            }
            ItemTemplate* item = recipe->vec_itemOutputs[i].itemTemplate;
            itemBuffer_output[i].addItems(item, static_cast<uint32_t>(produced[i]), true);
            if (statManager != nullptr) {
                statManager->producerCreatedItemCB(item, static_cast<uint32_t>(produced[i]));
            }
        }
        loaderInterface.setOutputLoaderState(true);
    }
    for (const ElementAmount& output : recipe->vec_elementOutputs) {
        // Element amounts are stored in ten-thousandths of a litre: 25000 becomes 2.5 litres.
        float litres = static_cast<float>(output.amount) / 10000.0f;
        forEachRecipeFluidBox([&](IOFluidBox& box) {
            if (!box.isInput) {
                // What one box does not take is offered to the next: of 2.5 litres, a first box
                // that accepts 1.5 leaves 1.0 for the others.
                litres -= box.addContent(output.elementTemplate, litres);
            }
        });
    }
    playFinishSound(*this, buildableObjectTemplate->typeSpecificData.producerData.finishSoundClip);
    isInternallyProducing = false;
    // Subtracting instead of zeroing carries the surplus over: with a total of 100 and a progress
    // of 130, the next craft begins at 30. Over many crafts the average speed thus stays exact.
    tickProgress -= tickProgressTotal;
    if (tickProgress < 0) {
        logError("ProducerEntity::tryFinishProduction: tickProgress is negative");
    }
    return true;
}

// --- loaders ---

void ProducerEntity::setInputLoaderStateBasedOnInventoryCounts() {
    // Asks for items while any input holds less than three crafts' worth. An input of 5 per craft
    // is wanted up to a count of 14 and no longer at 15. Solid fuel is wanted below 3 items.
    bool wants = false;
    if (craftingRecipe != nullptr) {
        const size_t inputs = std::min<size_t>(craftingRecipe->vec_itemInputs.size(), SLOT_COUNT);
        for (size_t i = 0; i < inputs && !wants; ++i) {
            wants = static_cast<int64_t>(itemBuffer_input[i].itemCount) <
                    3 * static_cast<int64_t>(craftingRecipe->vec_itemInputs[i].count);
        }
    }
    if (FuelManagerSolid* fuel = solidFuel(); !wants && fuel != nullptr) {
        wants = fuel->itemBuffer_fuel.itemCount < 3;
    }
    loaderInterface.setInputLoaderState(wants);
}

// Residue from burnt fuel counts like an output, so it can be carried off even when no recipe is
// set.
void ProducerEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    bool offers = false;
    if (FuelManagerSolid* fuel = solidFuel()) {
        offers = fuel->itemBuffer_residual.itemCount > 0;
    }
    for (const ItemBufferSlot& slot : itemBuffer_output) {
        offers = offers || slot.itemCount > 0;
    }
    loaderInterface.setOutputLoaderState(offers);
}

// Looks at the fuel residue first, then at the recipe's outputs. The first output with this
// template decides, as it does in loader_removeItem.
bool ProducerEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && fuel->itemBuffer_residual.itemTemplate == itemTemplate &&
                                              itemTemplate != nullptr && fuel->itemBuffer_residual.itemCount > 0) {
        return true;
    }
    if (craftingRecipe == nullptr) {
        return false;
    }
    const size_t outputs = std::min<size_t>(craftingRecipe->vec_itemOutputs.size(), SLOT_COUNT);
    for (size_t i = 0; i < outputs; ++i) {
        if (craftingRecipe->vec_itemOutputs[i].itemTemplate == itemTemplate) {
            return itemBuffer_output[i].itemCount > 0;
        }
    }
    return false;
}

// Offers the fuel residue before any product, so leftovers do not pile up behind a steady flow of
// outputs. Null means there is nothing to take.
ItemTemplate* ProducerEntity::loader_getRemovableItem() {
    if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && fuel->itemBuffer_residual.itemCount > 0) {
        return fuel->itemBuffer_residual.itemTemplate;
    }
    if (craftingRecipe == nullptr) {
        return nullptr;
    }
    const size_t outputs = std::min<size_t>(craftingRecipe->vec_itemOutputs.size(), SLOT_COUNT);
    for (size_t i = 0; i < outputs; ++i) {
        if (itemBuffer_output[i].itemCount > 0) {
            return itemBuffer_output[i].itemTemplate;
        }
    }
    return nullptr;
}

// Searches in the same order as loader_canRemoveItem, so an item that is both residue and product
// is taken from the residue first.
void ProducerEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && itemTemplate != nullptr &&
                                              fuel->itemBuffer_residual.itemTemplate == itemTemplate &&
                                              fuel->itemBuffer_residual.itemCount > 0) {
        fuel->removeResidualItems(itemTemplate);
        setOutputLoaderStateBasedOnInventoryCounts();
        setHasWork(true);
        return;
    }
    bool taken = false;
    if (craftingRecipe != nullptr) {
        const size_t outputs = std::min<size_t>(craftingRecipe->vec_itemOutputs.size(), SLOT_COUNT);
        for (size_t i = 0; i < outputs; ++i) {
            if (craftingRecipe->vec_itemOutputs[i].itemTemplate != itemTemplate) {
                continue;
            }
            ItemBufferSlot& slot = itemBuffer_output[i];
            if (slot.itemTemplate == itemTemplate && slot.itemCount > 0) {
                slot.removeItems(1);
                taken = true;
            }
            break;
        }
    }
    // The freed room may let a finished craft in state 2 store its outputs, so the producer is set
    // to work again. A call that took nothing does this too and is then logged, as the caller gets
    // no result.
    setOutputLoaderStateBasedOnInventoryCounts();
    setHasWork(true);
    if (!taken) {
        logError("ProducerEntity::loader_removeItem: tryRemoveItem failed.");
    }
}

bool ProducerEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return false;
    }
    // Fuel has precedence. When the fuel slot does not take the item, the search goes on below, so
    // an item that is both fuel and ingredient can still reach an input slot.
    if (FuelManagerSolid* fuel = solidFuel();
        fuel != nullptr && itemTemplate->hasFlag(ItemFlag::SOLID_FUEL) &&
        fuel->itemBuffer_fuel.addItems(itemTemplate, 1, false) == 1) {
        setHasWork(true);
        setInputLoaderStateBasedOnInventoryCounts();
        return true;
    }
    if (craftingRecipe == nullptr) {
        return false;
    }
    const size_t inputs = std::min<size_t>(craftingRecipe->vec_itemInputs.size(), SLOT_COUNT);
    size_t i = 0;
    while (i < inputs && (craftingRecipe->vec_itemInputs[i].itemTemplate == nullptr ||
                          craftingRecipe->vec_itemInputs[i].itemTemplate->id != itemTemplate->id)) {
        ++i;
    }
    if (i == inputs) {
        return false;
    }
    ItemBufferSlot& slot = itemBuffer_input[i];
    // The same limit as in setInputLoaderStateBasedOnInventoryCounts, and often lower than the
    // slot's own maximum. For an input of 2 with a stack size of 100 the slot holds 100, yet belts
    // fill it only to 6; a player can add more by hand.
    if (static_cast<int64_t>(slot.itemCount) >= 3 * static_cast<int64_t>(craftingRecipe->vec_itemInputs[i].count)) {
        return false;
    }
    if (slot.addItems(itemTemplate, 1, false) == 1) {
        setInputLoaderStateBasedOnInventoryCounts();
        setHasWork(true);
        return true;
    }
    logError("ProducerEntity::loader_tryAddItem, couldn't add but checks were valid?");
    setInputLoaderStateBasedOnInventoryCounts();
    setHasWork(true);
    return false;
}

// --- the recipe ---

int32_t ProducerEntity::setTask(CraftingRecipe* recipe, Character* character) {
    // A building with a fixed recipe refuses every request, even one for that same recipe.
    // initializeNew gets around this by calling changeTask itself.
    if (buildableObjectTemplate->typeSpecificData.producerData.fixedRecipe != nullptr) {
        return SetTaskResult::FIXED_RECIPE;
    }
    return changeTask(recipe, character);
}

// Works in three stages: refuse, clear, set up. All refusals come before the first change, so any
// result other than DONE leaves the old recipe, its contents and its progress as they were. A null
// recipe skips the checks and the set-up and just clears the building.
int32_t ProducerEntity::changeTask(CraftingRecipe* recipe, Character* character) {
    const auto& producerData = buildableObjectTemplate->typeSpecificData.producerData;
    if (recipe != nullptr) {
        const std::vector<uint64_t>& allowed = producerData.vec_acceptedTagHashes;
        // One shared tag is enough. A recipe without tags matches nothing and is refused.
        const bool tagAllowed = std::any_of(recipe->vec_tagHashes.begin(), recipe->vec_tagHashes.end(), [&](uint64_t tag) {
            return std::find(allowed.begin(), allowed.end(), tag) != allowed.end();
        });
        if (!tagAllowed) {
            return SetTaskResult::TAG_NOT_ALLOWED;
        }
        if (recipe->vec_itemInputs.size() > SLOT_COUNT || recipe->vec_itemOutputs.size() > SLOT_COUNT) {
            logError("ProducerEntity::setTask: recipe {} has more item inputs or outputs than {} has slots",
                     recipe->identifier, identifier());
            return SetTaskResult::NOT_SUPPORTED;
        }
        // Content whose recipe lost an item or element at registration: no slot or box to lock.
        if (!recipeTemplatesComplete(*recipe)) {
            logError("ProducerEntity::setTask: recipe {} names a missing item or element", recipe->identifier);
            return SetTaskResult::NOT_SUPPORTED;
        }
        if (!recipe->vec_elementInputs.empty() || !recipe->vec_elementOutputs.empty()) {
            size_t inputBoxes = 0;
            size_t outputBoxes = 0;
            // Counting the boxes here guarantees that the set-up below finds one for each element.
            // Surplus boxes are allowed and get no filter.
            forEachRecipeFluidBox([&](IOFluidBox& box) { ++(box.isInput ? inputBoxes : outputBoxes); });
            if (!buildableObjectTemplate->hasFluidBoxManager || inputBoxes < recipe->vec_elementInputs.size() ||
                outputBoxes < recipe->vec_elementOutputs.size()) {
                return SetTaskResult::NOT_SUPPORTED;
            }
        }
    }
    // Choosing the current recipe again must not reset a running craft or hand back its items.
    if (recipe == craftingRecipe) {
        return SetTaskResult::DONE;
    }
    if (craftingRecipe != nullptr) {
        ItemSet buffered;
        addSlotContentsToItemSet(buffered, itemBuffer_input);
        addSlotContentsToItemSet(buffered, itemBuffer_output);
        // With a character, the buffered items go to the inventory all together or the change is
        // refused. Without one, as from initializeNew or applyUpgradeData, they are dropped by the
        // reset below.
        if (character != nullptr) {
            if (!character->inventory.validateAddItemSet(buffered)) {
                if (character->isClientCharacter) {
                    character->sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
                }
                return SetTaskResult::INVENTORY_FULL;
            }
            ItemSets::addToInventory(buffered, character->inventory);
            ItemSets::sendItemsGainedCallbacks(buffered, character);
        }
        resetSlots();
        // Fluids cannot go to an inventory, so the old recipe's contents are discarded.
        forEachRecipeFluidBox([](IOFluidBox& box) {
            box.content_l = 0.0f;
            box.filter.setFilter(nullptr, false);
        });
        // Surplus progress belongs to the old recipe and must not speed up the new one. Inputs of
        // a craft under way have already left the slots, so they are not handed back.
        tickProgress = 0;
        tickProgressTotal = 0;
        isInternallyProducing = false;
        currentState = -1;
        setPermanentDemand(0);
        loaderInterface.setInputLoaderState(false);
        loaderInterface.setOutputLoaderState(false);
        setHasWork(false);
    }
    craftingRecipe = recipe;
    if (recipe == nullptr) {
        return SetTaskResult::DONE;
    }
    for (size_t i = 0; i < SLOT_COUNT; ++i) {
        if (i < recipe->vec_itemInputs.size()) {
            const ItemAmount& input = recipe->vec_itemInputs[i];
            // An input slot holds at least three crafts' worth, the amount the input loader aims
            // for; an output slot holds at least one craft's worth, without which
            // tryFinishProduction could never store it.
            itemBuffer_input[i].setSlotStateWithFixedMaxItemCount(
                recipeSlotMaximum(3 * static_cast<int64_t>(input.count), *input.itemTemplate), input.itemTemplate, 0, 0);
        }
        if (i < recipe->vec_itemOutputs.size()) {
            const ItemAmount& output = recipe->vec_itemOutputs[i];
            itemBuffer_output[i].setSlotStateWithFixedMaxItemCount(
                recipeSlotMaximum(output.count, *output.itemTemplate), output.itemTemplate, 0, 0);
        }
    }
    // A recipe of 0 ms crafts every tick: its boxes move as for one tick's craft.
    const float seconds = std::max(static_cast<float>(recipe->craftingTime) / 1000.0f, 1.0f / 60.0f);
    size_t nextInput = 0;
    size_t nextOutput = 0;
    // Sorted into two lists because the manager's list may mix inputs and outputs, while the
    // recipe's elements are matched to each side by position.
    std::vector<IOFluidBox*> inputBoxes;
    std::vector<IOFluidBox*> outputBoxes;
    forEachRecipeFluidBox([&](IOFluidBox& box) { (box.isInput ? inputBoxes : outputBoxes).push_back(&box); });
    // Ties a box to one element, empties it and sizes it for three crafts. For 50000 units (5
    // litres) and a craft of 2 seconds, the capacity is 15 litres and the base rate 2.5 litres per
    // second; the factor 2 makes that 5 for an input, the factor 10 makes it 25 for an output.
    const auto lockBox = [&](IOFluidBox& box, const ElementAmount& amount, float rateFactor) {
        const float litres = static_cast<float>(amount.amount) / 10000.0f;
        box.filter.setFilter(amount.elementTemplate, false);
        box.content_l = 0.0f;
        box.capacity_l = litres * 3.0f;
        box.transferRatePerSecond_l = litres / seconds * rateFactor;
    };
    for (const ElementAmount& input : recipe->vec_elementInputs) {
        lockBox(*inputBoxes[nextInput++], input, 2.0f);
    }
    for (const ElementAmount& output : recipe->vec_elementOutputs) {
        lockBox(*outputBoxes[nextOutput++], output, 10.0f);
    }
    // The slots have just been set up and hold nothing yet, so the loaders start with input wanted
    // and nothing to offer.
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
    setHasWork(true);
    return SetTaskResult::DONE;
}

int32_t ProducerEntity::populatePollingData(ProducerPollingData* record, ItemBufferPollingData* entries,
                                            int32_t entryCount, ProducerFluidBoxPollingData* ioEntries,
                                            int32_t ioEntryCount) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    populateFuelPollingBlock(powerConsumerManager, record->fuelBlock);
    record->recipeId = craftingRecipe != nullptr ? craftingRecipe->id : 0;
    // The test for 0 avoids a division by zero. While a finished craft waits for room the value
    // can pass 1: a progress of 130 of 100 gives 1.3.
    record->progress = craftingRecipe != nullptr && isInternallyProducing && tickProgressTotal != 0
                           ? static_cast<float>(tickProgress) / static_cast<float>(tickProgressTotal)
                           : 0.0f;
    if (entries != nullptr && entryCount > 0) {
        // A wrong size is logged but still served as far as the array reaches.
        if (entryCount != 2 * SLOT_COUNT) {
            logError("ProducerEntity::populatePollingData: invalid item buffer array size, needs to be {}!",
                     2 * SLOT_COUNT);
        }
        // Only the entries the caller's array holds.
        const int32_t written = std::min<int32_t>(entryCount, 2 * SLOT_COUNT);
        // The input slots come first, so entry SLOT_COUNT is the first output slot.
        for (int32_t i = 0; i < written; ++i) {
            entries[i] = (i < SLOT_COUNT ? itemBuffer_input[static_cast<size_t>(i)]
                                         : itemBuffer_output[static_cast<size_t>(i - SLOT_COUNT)])
                             .toPollingData();
        }
    }
    populateRecipeFluidBoxPolling(*this, ioEntries, ioEntryCount, "ProducerEntity::populatePollingData: iofbDataArray too small.");
    record->currentState = currentState;
    return currentState;
}

// --- upgrades ---

ProducerEntity::UpgradeData::UpgradeData(ProducerEntity& old)
    : isEnabled(old.isEnabled == 1), recipe(old.craftingRecipe) {
    // Inputs and outputs are kept apart, so that applyUpgradeData can put each item back on the
    // side it came from. The progress of a running craft is not collected.
    addSlotContentsToItemSet(inputItems, old.itemBuffer_input);
    addSlotContentsToItemSet(outputItems, old.itemBuffer_output);
    if (FluidBoxManager* boxes = old.fbm.get()) {
        if (!boxes->vec_fluidBoxes.empty()) {
            logWarning(
                "ProducerEntity::UpgradeData: this entity has regular fluid boxes, its content will be discarded, "
                "this is currently not supported.");
        }
        old.forEachRecipeFluidBox([&](IOFluidBox& box) {
            // Boxes without a filter or content add no entry. Litres are turned back into
            // ten-thousandths, with any finer fraction cut off.
            if (box.filter.element != nullptr && box.content_l > 0.0f) {
                (box.isInput ? inputFluids : outputFluids)
                    .push_back({box.filter.element, static_cast<uint64_t>(box.content_l * 10000.0f)});
            }
        });
    }
    captureFuelUpgradeData(old.powerConsumerManager, fuel);
}

// The recipe has to come first, because it gives the slots their items and the boxes their filters
// and empties them. Contents filled in earlier would be lost.
void ProducerEntity::applyUpgradeData(UpgradeData& data) {
    setEnabled(data.isEnabled);
    // The result is not checked. A building with a fixed recipe refuses here and keeps the one it
    // has, which is why the code below goes by craftingRecipe and not by data.recipe.
    setTask(data.recipe, nullptr);
    if (craftingRecipe != nullptr) {
        const size_t inputs = std::min<size_t>(craftingRecipe->vec_itemInputs.size(), SLOT_COUNT);
        for (size_t i = 0; i < inputs; ++i) {
            ItemTemplate* item = craftingRecipe->vec_itemInputs[i].itemTemplate;
            // Items are matched by id, and those the current recipe has no slot for are not
            // restored.
            const int32_t entry = item != nullptr ? data.inputItems.findEntry(item->id) : -1;
            if (entry >= 0 && data.inputItems.counts[static_cast<size_t>(entry)] > 0) {
                itemBuffer_input[i].addItems(item, static_cast<uint32_t>(data.inputItems.counts[static_cast<size_t>(entry)]),
                                             true);
            }
        }
        const size_t outputs = std::min<size_t>(craftingRecipe->vec_itemOutputs.size(), SLOT_COUNT);
        for (size_t i = 0; i < outputs; ++i) {
            ItemTemplate* item = craftingRecipe->vec_itemOutputs[i].itemTemplate;
            const int32_t entry = item != nullptr ? data.outputItems.findEntry(item->id) : -1;
            if (entry >= 0 && data.outputItems.counts[static_cast<size_t>(entry)] > 0) {
                itemBuffer_output[i].addItems(
                    item, static_cast<uint32_t>(data.outputItems.counts[static_cast<size_t>(entry)]), true);
            }
        }
    }
    if (FluidBoxManager* boxes = fbm.get()) {
        if (!boxes->vec_fluidBoxes.empty()) {
            logWarning(
                "ProducerEntity::applyUpgradeData: this entity has regular fluid boxes, its content will be "
                "discarded, this is currently not supported.");
        }
        forEachRecipeFluidBox([&](IOFluidBox& box) {
            ElementTemplate* element = box.filter.element;
            if (element == nullptr) {
                return;
            }
            for (ElementAmount& entry : box.isInput ? data.inputFluids : data.outputFluids) {
                if (entry.elementTemplate == element && entry.amount > 0) {
                    const float added = box.addContent(element, static_cast<float>(entry.amount) / 10000.0f);
                    // Subtracting what this box took leaves the rest for the next box with the
                    // same element: of 40000 units, a box that takes 3 litres leaves 10000. The
                    // minimum keeps the unsigned amount from wrapping below 0 when the float
                    // result is rounded up.
                    entry.amount -= std::min<uint64_t>(entry.amount, static_cast<uint64_t>(added * 10000.0f));
                }
            }
        });
    }
    applyFuelUpgradeData(powerConsumerManager, data.fuel);
    // Comes after the fuel was restored, since fuel and residue count towards the loader states.
    // changeTask assumed empty slots, which no longer holds.
    if (data.recipe != nullptr) {
        setInputLoaderStateBasedOnInventoryCounts();
        setOutputLoaderStateBasedOnInventoryCounts();
    }
}
