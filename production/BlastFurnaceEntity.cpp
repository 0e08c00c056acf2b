/*
 * Runs a blast furnace that belts feed with items and pipes feed with hot air. A tick moves a
 * finished hopper load into the furnace content, takes new items from the belts, adjusts the
 * temperature, converts content into buffered elements and pushes those into the fluid boxes. The
 * mode decides inputs, outputs and waste gas; the number of towers decides how much content fits,
 * the hopper's load size and the speed bonus. Switching off starts a shutdown that turns hopper,
 * content and buffers into slag, and ticks then do nothing but drain it until the furnace disables
 * itself. Fixed-point values (fpm) count 10000 as 1, while content and box litres are floats, so
 * amounts are converted where the two meet.
 */
#include "production/BlastFurnaceEntity.h"

#include <algorithm>
#include <cmath>

#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderInterfaces.h"
#include "fluids/IOFluidBox.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

const BuildingTypeSpecificData::BlastFurnace& furnaceData(const BuildableEntity& furnace) {
    return furnace.buildableObjectTemplate->typeSpecificData.blastFurnaceData;
}

void refuseFurnace(uint16_t* code, uint16_t value) {
    if (code != nullptr) {
        *code = value;
    }
}

// Fills the two numbers that go with a refusal: slot 0 what the mode needs, slot 1 what is there.
// Either pointer may be null.
void tellNumbers(const ModularEnableOuts& outs, int32_t needed, int32_t present) {
    if (outs.values[0] != nullptr) {
        *outs.values[0] = needed;
    }
    if (outs.values[1] != nullptr) {
        *outs.values[1] = present;
    }
}

// The cast is unchecked, so pass only points from the pipe module maps; a conveyor point would be
// read as a fluid box.
IOFluidBox& furnaceBox(ModuleConnectionPoint* point) {
    return *static_cast<IOFluidBox*>(point);
}

// Capped at the hopper's slot count, so a mode with more inputs cannot index past the hopper
// arrays; the inputs beyond the cap are ignored everywhere, including in the enable check.
int32_t furnaceItemInputs(const BlastFurnaceMode& mode) {
    return static_cast<int32_t>(std::min<size_t>(mode.vec_itemInputs.size(), BlastFurnaceHopper::SLOTS));
}

int32_t furnaceElementOutputs(const BlastFurnaceMode& mode) {
    return static_cast<int32_t>(
        std::min<size_t>(mode.vec_elementOutputs.size(), BlastFurnaceEntity::OUTPUT_SLOTS));
}

// Offers litres (fixed point) of the element to the boxes whose filter holds it, in key
// order; answers what they took, in fixed point.
fpm offerToBoxes(const ModulePointList& boxes, ElementTemplate* element, fpm litres) {
    fpm taken = 0;
    for (const auto& [boxId, point] : boxes) {
        // Boxes earlier in key order fill first, and the rest is offered onward until nothing is
        // left.
        if (litres - taken <= 0) {
            break;
        }
        IOFluidBox& box = furnaceBox(point);
        // The null test matters because a box without a filter element would otherwise match a
        // null element.
        if (box.filter.element != element || element == nullptr) {
            continue;
        }
        const float added = box.addContent(element, static_cast<float>(litres - taken) / 10000.0f);
        // The cast cuts off fractions below 1/10000 litre: 1.23456 litres added count as 12345.
        taken += static_cast<fpm>(added * 10000.0f);
    }
    return taken;
}

}  // namespace

BlastFurnaceEntity::BlastFurnaceEntity(uint64_t id, const Int3& position, uint8_t orientationY,
                                       const Quaternion& orientationUnlocked, const Int3& size,
                                       BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                                       int32_t managedCreationData)
    : ModularEntityBase(id, position, orientationY, orientationUnlocked, size, buildableObjectTemplate, itemMode,
                        managedCreationData) {
    hopper.parent = this;
}

BlastFurnaceEntity::BlastFurnaceEntity(const BuildableEntityData& record) : ModularEntityBase(record) {
    hopper.parent = this;
}

// A box counts as a drain by the template of the module it belongs to, not by its filter. Without
// a drain template in the furnace data no box matches.
bool BlastFurnaceEntity::isDrainBox(const IOFluidBox& box) const {
    const BuildableObjectTemplate* drain = furnaceData(*this).gasExhaustDrainModuleBOT;
    return drain != nullptr && box.parentEntity != nullptr && box.parentEntity->buildableObjectTemplate == drain;
}

// Setting the filter also empties the box, even when the element stays the same, so gas still
// waiting in a drain box is dropped on every call.
void BlastFurnaceEntity::filterDrainBoxes(ElementTemplate* element) {
    for (const auto& [boxId, point] : map_pipeModuleOutputs) {
        IOFluidBox& box = furnaceBox(point);
        if (isDrainBox(box)) {
            box.filter.setFilter(element, false);
            box.content_l = 0.0f;
        }
    }
}

// --- mode, hopper, towers ---

void BlastFurnaceEntity::setModeTemplate(BlastFurnaceMode* mode) {
    // A running furnace keeps its mode, because the tick relies on hopper slots and output buffers
    // that match it. Choosing the current mode again changes nothing, so the hopper keeps its
    // items.
    if (isEnabled != 0 || mode == craftingMode) {
        return;
    }
    if (craftingMode != nullptr) {
        outputBuffer_elements.fill(nullptr);
        outputBuffer_content.fill(0.0f);
        outputBuffer_contentMax.fill(0.0f);
        outputBuffer_slotCount = 0;
        // Cleared before resetHopper, which reads craftingMode and would otherwise set the slots
        // up again for the old mode. Items in the hopper and buffered output are discarded here.
        craftingMode = nullptr;
        resetHopper();
        filterDrainBoxes(nullptr);
    }
    if (mode == nullptr) {
        return;
    }
    craftingMode = mode;
    resetHopper();
    outputBuffer_slotCount = furnaceElementOutputs(*mode);
    // A buffer holds the output of this many units: an amount of 25000 (2.5 litres per unit) with
    // a factor of 100000 (10) gives a maximum of 25 litres.
    const float factor = static_cast<float>(static_cast<int64_t>(furnaceData(*this).outputBufferFactor_fpm)) / 10000.0f;
    for (int32_t i = 0; i < outputBuffer_slotCount; ++i) {
        const ElementAmount& output = mode->vec_elementOutputs[static_cast<size_t>(i)];
        outputBuffer_elements[static_cast<size_t>(i)] = output.elementTemplate;
        outputBuffer_content[static_cast<size_t>(i)] = 0.0f;
        outputBuffer_contentMax[static_cast<size_t>(i)] =
            (static_cast<float>(static_cast<int64_t>(output.amount)) / 10000.0f) * factor;
    }
    filterDrainBoxes(mode->wasteGasData.first);
}

// Empties the hopper and sizes it again from amountContentMax and the mode, so it has to run after
// either changes. Without towers or without a mode the slot count stays 0, and the hopper then
// takes nothing from the belts.
void BlastFurnaceEntity::resetHopper() {
    for (int32_t i = 0; i < BlastFurnaceHopper::SLOTS; ++i) {
        hopper.itemTemplates[static_cast<size_t>(i)] = nullptr;
        hopper.itemCounts[static_cast<size_t>(i)] = 0;
        hopper.maxItemCounts[static_cast<size_t>(i)] = 0;
        hopper.sufficientItemsStates[static_cast<size_t>(i)] = false;
    }
    hopper.sufficientItemsTotal = false;
    hopper.slotCount = 0;
    hopper.amountToAddToBlastFurnacePerHopperLoad = 0;
    if (amountContentMax <= 0.0f) {
        return;
    }
    // One load is half of the furnace's capacity, rounded up: a maximum of 25 gives ceil(12.5) =
    // 13 units.
    const float x = std::ceil(amountContentMax / 2.0f);
    const auto load = static_cast<int32_t>(std::lround(x));
    if (std::fabs(x - static_cast<float>(load)) >= 1e-6f) {
        logError("bf hp01");
    }
    if (load < 1) {
        logError("bf hp02");
    }
    if (craftingMode == nullptr) {
        return;
    }
    hopper.slotCount = furnaceItemInputs(*craftingMode);
    hopper.amountToAddToBlastFurnacePerHopperLoad = load;
    for (int32_t i = 0; i < hopper.slotCount; ++i) {
        const ItemAmount& input = craftingMode->vec_itemInputs[static_cast<size_t>(i)];
        hopper.itemTemplates[static_cast<size_t>(i)] = input.itemTemplate;
        // Room for two loads, so belts can go on filling while one load waits: 13 units of an
        // input with count 3 give 13 * 3 * 2 = 78 items.
        hopper.maxItemCounts[static_cast<size_t>(i)] = load * input.count * 2;
    }
}

// Tower figures are recomputed from the count in map_connectedModules, not from the attached flag,
// so that map must already contain the change. Drain modules are counted up and down here instead.
void BlastFurnaceEntity::onModulesChanged(const BuildableObjectTemplate& module, bool attached) {
    const BuildingTypeSpecificData::BlastFurnace& data = furnaceData(*this);
    if (&module == data.towerModuleBOT) {
        const auto found = map_connectedModules.find(module.id);
        const int32_t towers = found != map_connectedModules.end() ? found->second : 0;
        amountContentMax =
            (static_cast<float>(static_cast<int64_t>(data.contentPerTower_fpm)) / 10000.0f) * static_cast<float>(towers);
        speedBonusFromTowers = 0;
        hotAirConsumptionIncreaseFromTowers = 0;
        // The first tower gives no bonus. Three towers give twice the speed bonus per extra tower,
        // and twice the extra hot air demand.
        if (towers > 1) {
            speedBonusFromTowers = (towers - 1) * static_cast<fpm>(data.speedBonusPerExtraTower_fpm);
            hotAirConsumptionIncreaseFromTowers = (towers - 1) * static_cast<fpm>(data.hotAirIncreasePerExtraTower_fpm);
        }
        resetHopper();
    } else if (&module == data.gasExhaustDrainModuleBOT) {
        if (attached) {
            exhaustDrainModuleCount += 1;
            // A drain attached before a mode is chosen gets its filter later, from
            // setModeTemplate.
            if (craftingMode != nullptr) {
                filterDrainBoxes(craftingMode->wasteGasData.first);
            }
        } else {
            exhaustDrainModuleCount -= 1;
        }
        if (exhaustDrainModuleCount < 0) {
            logError("quor_assert failed: exhaustDrainModuleCount >= 0");
            exhaustDrainModuleCount = 0;
        }
    }
    updateMissingModuleConnectionFlag();
}

// --- switching ---

bool BlastFurnaceEntity::validateEnable(uint16_t* code, const ModularEnableOuts& outs, bool reportToPlayer) {
    // The order matters: the base checks come first, and the mode must be known before its inputs
    // and outputs can be counted.
    if (!ModularEntityBase::validateEnable(code, outs, reportToPlayer)) {
        return false;
    }
    if (craftingMode == nullptr) {
        refuseFurnace(code, BlastFurnaceCode::NO_MODE);
        return false;
    }
    // Counts connection points, not attached belts: a furnace whose points have no belt yet can
    // still be enabled.
    const int32_t beltInputs = static_cast<int32_t>(map_conveyorModuleInputs.size());
    if (beltInputs < furnaceItemInputs(*craftingMode)) {
        refuseFurnace(code, BlastFurnaceCode::TOO_FEW_BELT_INPUTS);
        tellNumbers(outs, furnaceItemInputs(*craftingMode), beltInputs);
        return false;
    }
    const int32_t boxOutputs = static_cast<int32_t>(map_pipeModuleOutputs.size());
    if (boxOutputs < furnaceElementOutputs(*craftingMode)) {
        refuseFurnace(code, BlastFurnaceCode::TOO_FEW_FLUID_OUTPUTS);
        tellNumbers(outs, furnaceElementOutputs(*craftingMode), boxOutputs);
        return false;
    }
    if (map_pipeModuleInputs.empty()) {
        refuseFurnace(code, BlastFurnaceCode::NO_HOT_AIR_INPUT);
        return false;
    }
    return true;
}

bool BlastFurnaceEntity::validateDisable(uint16_t* code, const ModularEnableOuts&) {
    if (isEnabled == 0) {
        refuseFurnace(code, ModularCode::ALREADY_IN_STATE);
        return false;
    }
    // The furnace stays enabled while it shuts down, so a second request gets past the check above
    // and has to be refused here.
    if (shutdownProcedureActive) {
        refuseFurnace(code, BlastFurnaceCode::SHUTDOWN_RUNNING);
        return false;
    }
    return true;
}

// Leaves isEnabled set, because the slag drains in tickUpdate, which needs an enabled furnace.
// drainSlag switches it off at the end.
void BlastFurnaceEntity::disableModularEntity() {
    startShutdown();
}

void BlastFurnaceEntity::startShutdown() {
    if (shutdownProcedureActive) {
        logError("bf shutdown error (disable)");
    }
    const BuildingTypeSpecificData::BlastFurnace& data = furnaceData(*this);
    shutdownProcedureActive = true;
    // A maximum temperature of 0, or a mode without item inputs, would divide by zero out
    // of the player's event: that part counts as 0 instead.
    const auto maximum = static_cast<fpm>(data.maximumTemperature_fpm);
    fpm heatTicks = 0;
    if (maximum == 0) {
        logError("bf shutdown: maximum temperature is 0, the cooling time counts from the base seconds");
    } else {
        // Cooling time grows with the share of the maximum temperature. With 60 seconds at maximum
        // and half the heat, 36000000 * 0.5 / 10000 gives 1800 ticks; 10 base seconds add 600, so
        // the timer starts at 2400.
        heatTicks = fpm_mul(static_cast<fpm>(data.shutdownSecondsAtMaximumTemperature) * 60 * 10000,
                            (10000 * temperature) / maximum) /
                    10000;
    }
    shutdownTimer_ticksLeft = static_cast<int32_t>(static_cast<fpm>(data.shutdownBaseSeconds) * 60 + heatTicks);
    shutdownTimer_ticksTotal = shutdownTimer_ticksLeft;

    // What one unit of content is made of and what it yields, both in fixed point. They turn the
    // hopper's items into units and the units into litres of slag.
    fpm itemsPerUnit = 0;
    fpm litresPerUnit = 0;
    if (craftingMode != nullptr) {
        for (int32_t i = 0; i < furnaceItemInputs(*craftingMode); ++i) {
            itemsPerUnit += static_cast<fpm>(craftingMode->vec_itemInputs[static_cast<size_t>(i)].count) * 10000;
        }
        for (int32_t i = 0; i < furnaceElementOutputs(*craftingMode); ++i) {
            litresPerUnit += static_cast<fpm>(craftingMode->vec_elementOutputs[static_cast<size_t>(i)].amount);
        }
    }
    fpm hopperItems = 0;
    for (int32_t i = 0; i < BlastFurnaceHopper::SLOTS; ++i) {
        hopperItems += hopper.itemCounts[static_cast<size_t>(i)];
        hopper.itemCounts[static_cast<size_t>(i)] = 0;
        hopper.sufficientItemsStates[static_cast<size_t>(i)] = false;
    }
    hopper.sufficientItemsTotal = false;
    fpm hopperUnits = 0;
    // Guards the division below: a mode without item inputs has no items per unit.
    if (itemsPerUnit == 0) {
        if (hopperItems != 0) {
            logError("bf shutdown: the mode has no item inputs, the hopper's items make no slag");
        }
    } else {
        // With 5 items per unit, 20 items in the hopper are 200000 / 50000 = 4 units, stored as
        // 40000.
        hopperUnits = fpm_div(hopperItems * 10000, itemsPerUnit);
    }
    // Slag has the volume the material would have given as normal output: 4 hopper units and 10
    // units of content at 2.5 litres make 35 litres, stored as 350000.
    shutdown_slagBuffer = fpm_mul(hopperUnits + static_cast<fpm>(amountContent * 10000.0f), litresPerUnit);
    amountContent = 0.0f;
    // Output already made but not yet pushed joins the slag litre for litre, so the buffers are
    // empty when the drain begins.
    for (int32_t i = 0; i < outputBuffer_slotCount; ++i) {
        float& content = outputBuffer_content[static_cast<size_t>(i)];
        if (content > 0.0f) {
            shutdown_slagBuffer += static_cast<fpm>(content * 10000.0f);
            content = 0.0f;
        }
    }
    shutdown_slagBufferTotal = shutdown_slagBuffer;
}

// --- the tick ---

void BlastFurnaceEntity::drainSlag() {
    // Slag goes only into output boxes whose filter holds the slag element; the others are passed
    // over. The mode is not null here because tickUpdate has checked it.
    if (shutdown_slagBuffer > 0) {
        shutdown_slagBuffer -= offerToBoxes(map_pipeModuleOutputs, craftingMode->slagTemplateForShutdown,
                                            shutdown_slagBuffer);
    }
    // Both conditions must be met: the timer has run out and the slag is gone. If no box accepts
    // the slag, the furnace stays in shutdown after the timer reaches 0.
    if (shutdownTimer_ticksLeft > 0) {
        shutdownTimer_ticksLeft -= 1;
    } else if (shutdown_slagBuffer <= 0) {
        temperature = 0;
        shutdownProcedureActive = false;
        setEnabled(false);
    }
}

// Moves one whole load or nothing. With a load of 13 and a maximum of 25, content of 12 leaves
// room, while content of 12.5 has to be converted further first. A furnace below working
// temperature keeps its items in the hopper.
void BlastFurnaceEntity::releaseIntoFurnace() {
    const int32_t load = hopper.amountToAddToBlastFurnacePerHopperLoad;
    if (!hopper.sufficientItemsTotal || amountContentMax - amountContent < static_cast<float>(load) ||
        temperature < static_cast<fpm>(furnaceData(*this).minimumWorkingTemperature_fpm)) {
        return;
    }
    for (int32_t i = 0; i < hopper.slotCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        const int32_t need = load * craftingMode->vec_itemInputs[slot].count;
        hopper.itemCounts[slot] -= need;
        if (hopper.itemCounts[slot] < 0) {
            logError("BlastFurnaceHopper::releaseItemsIntoBlastFurnace negative item count");
        }
        // The flag falls only when less than another load remains: with 39 items needed, 78 drop
        // to 39 and stay sufficient, and the next release leaves 0 and clears it.
        if (hopper.itemCounts[slot] < need) {
            hopper.sufficientItemsStates[slot] = false;
            hopper.sufficientItemsTotal = false;
        }
    }
    amountContent += static_cast<float>(load);
    if (amountContent > amountContentMax) {
        logError("bf amount overflow");
    }
}

// Takes at most one item per belt connection in a tick, and only the front one.
void BlastFurnaceEntity::takeFromBelts() {
    const int32_t load = hopper.amountToAddToBlastFurnacePerHopperLoad;
    for (const auto& [pointId, point] : map_conveyorModuleInputs) {
        auto& connection = *static_cast<ConveyorConnectionData*>(point);
        if (connection.relatedBeltLI == nullptr) {
            continue;
        }
        int32_t distance = 0;
        int32_t speed = 0;
        const ConveyorItemNode* front = connection.relatedBeltLI->getMostForwardConveyorNodeForPickUp(distance, speed);
        if (front == nullptr) {
            continue;
        }
        ItemTemplate* item = front->itemTemplate;
        int32_t slot = -1;
        for (int32_t i = 0; i < hopper.slotCount; ++i) {
            if (hopper.itemTemplates[static_cast<size_t>(i)] == item) {
                slot = i;
                break;
            }
        }
        // An item that no slot wants, or whose slot is full, stays on the belt and holds up those
        // behind it.
        if (slot < 0 || hopper.itemCounts[static_cast<size_t>(slot)] >= hopper.maxItemCounts[static_cast<size_t>(slot)]) {
            continue;
        }
        const auto s = static_cast<size_t>(slot);
        hopper.itemCounts[s] += 1;
        // The total has to be worked out again only when a slot first reaches a full load; further
        // items cannot change it.
        if (!hopper.sufficientItemsStates[s] &&
            hopper.itemCounts[s] >= load * craftingMode->vec_itemInputs[s].count) {
            hopper.sufficientItemsStates[s] = true;
            bool all = true;
            for (int32_t i = 0; i < hopper.slotCount; ++i) {
                all = all && hopper.sufficientItemsStates[static_cast<size_t>(i)];
            }
            hopper.sufficientItemsTotal = all;
        }
        // Template, distance and speed were read before this removal, because the animation needs
        // them after the node has left the belt.
        connection.relatedBeltLI->removeItemByIdx(0);
        BlastFurnaceHopper::animateIfVisible(connection, distance, item, speed);
    }
}

void BlastFurnaceEntity::heatWithHotAir() {
    const BuildingTypeSpecificData::BlastFurnace& data = furnaceData(*this);
    // Extra towers raise the demand: 50000 per tick with an increase of 2000 becomes 50000 * 1.2 =
    // 60000.
    const fpm need = fpm_mul(static_cast<fpm>(data.hotAirPerTick_l_fpm), hotAirConsumptionIncreaseFromTowers + 10000);
    fpm taken = 0;
    fpm remaining = need;
    hotAirTaken_l = 0;
    for (const auto& [boxId, point] : map_pipeModuleInputs) {
        if (remaining <= 0) {
            break;
        }
        IOFluidBox& box = furnaceBox(point);
        if (box.filter.element != data.elementTemplate_hotAir || data.elementTemplate_hotAir == nullptr) {
            continue;
        }
        const float removed = box.removeContent(
            data.elementTemplate_hotAir, std::min(box.content_l, static_cast<float>(remaining) / 10000.0f));
        auto litres = static_cast<fpm>(removed * 10000.0f);
        // What the float lost of the last litre fraction.
        if (litres > 0 && litres < remaining) {
            // The condition above holds the added 1 within the remaining demand, so it cannot push
            // remaining below 0 and trip the error below.
            litres += 1;
        }
        remaining -= litres;
        taken += litres;
        if (remaining < 0) {
            logError("bf air intake error 01");
            break;
        }
    }
    hotAirTaken_l = taken;
    const auto maximum = static_cast<fpm>(data.maximumTemperature_fpm);
    if (remaining > 0) {
        // The share of the demand that was not met, rounded: 45000 of 60000 taken gives 10000 -
        // 7500 = 2500, so a quarter of the full loss applies. need cannot be 0 here, since
        // remaining starts from it and is still positive.
        const fpm shortShare = 10000 - (taken * 10000 + need / 2) / need;
        if (shortShare < 0 || shortShare > 10000) {
            logError("bf hl err01");
        }
        temperature = std::max<fpm>(
            0, temperature - fpm_mulRounded(shortShare, static_cast<fpm>(data.temperatureLossWithoutHotAir_fpm)));
        tickStatusBits |= BlastFurnaceStatus::SHORT_OF_HOT_AIR;
    } else if (temperature < maximum) {
        // Heat rises only when the whole demand was met; a partial supply slows the cooling but
        // does not warm the furnace.
        temperature = std::min(maximum, temperature + static_cast<fpm>(data.temperatureGainPerTick_fpm));
    }
}

// Turns content into buffered output for one tick and returns the waste gas in fixed-point litres,
// 0 when nothing was converted.
fpm BlastFurnaceEntity::convert() {
    const BuildingTypeSpecificData::BlastFurnace& data = furnaceData(*this);
    wasteGasLost_l = 0;
    wasteGasDrained_l = 0;
    const auto minimum = static_cast<fpm>(data.minimumWorkingTemperature_fpm);
    const auto maximum = static_cast<fpm>(data.maximumTemperature_fpm);
    if (amountContent <= 0.0f || temperature < minimum) {
        return 0;
    }
    fpm speed = static_cast<fpm>(data.baseConversionSpeed_fpm) + speedBonusFromTowers;
    if (temperature < maximum) {
        const auto minimumSpeed = static_cast<fpm>(data.minimumConversionSpeed_fpm);
        // Speed rises linearly from the minimum speed to full speed between the two temperatures:
        // halfway, with 20000 and 60000, it is 5000 * 40000 / 10000 + 20000 = 40000. The divisor
        // is above 0, because the temperature is at least the minimum and below the maximum.
        speed = fpm_mulRounded(fpm_div(temperature - minimum, maximum - minimum), speed - minimumSpeed) + minimumSpeed;
    }
    currentConversionSpeed = speed;
    // Speed is in units per minute, at 60 ticks a second: 40 units a minute are about 0.011 per
    // tick.
    const float perTick = (static_cast<float>(speed) / 10000.0f) / (60.0f * 60.0f);
    if (!(perTick > 0.0f)) {
        logError("bf conversion w01");
    }
    const float units = std::min(amountContent, perTick);
    // Amounts are worked out and checked for every output before any is added. One full buffer
    // therefore stops the whole conversion, and content and buffers stay as they were.
    std::array<float, OUTPUT_SLOTS> produced{};
    for (int32_t i = 0; i < outputBuffer_slotCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        produced[slot] =
            (static_cast<float>(static_cast<int64_t>(craftingMode->vec_elementOutputs[slot].amount)) / 10000.0f) * units;
        if (produced[slot] > outputBuffer_contentMax[slot] - outputBuffer_content[slot]) {
            return 0;
        }
    }
    for (int32_t i = 0; i < outputBuffer_slotCount; ++i) {
        outputBuffer_content[static_cast<size_t>(i)] += produced[static_cast<size_t>(i)];
    }
    amountContent -= units;
    if (amountContent < 0.0f) {
        logError("bf content underflow");
    }
    tickStatusBits |= BlastFurnaceStatus::CONVERTED;
    // Whole units per second only: a slow furnace emits no waste gas.
    const auto wholeUnits = static_cast<fpm>(units * 60.0f);
    // At 150 units a minute a tick converts about 0.0417 units, 2.5 per second, which is cut to 2;
    // a gas amount of 3000 then gives 6000. At 40 units a minute the 0.67 is cut to 0.
    return fpm_mulRounded(static_cast<fpm>(craftingMode->wasteGasData.second), wholeUnits * 10000);
}

void BlastFurnaceEntity::pushOutputs(fpm wasteGas_l) {
    for (int32_t i = 0; i < outputBuffer_slotCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        for (const auto& [boxId, point] : map_pipeModuleOutputs) {
            if (outputBuffer_content[slot] <= 0.0f) {
                break;
            }
            IOFluidBox& box = furnaceBox(point);
            if (box.filter.element != outputBuffer_elements[slot] || box.filter.element == nullptr) {
                continue;
            }
            // Subtracts only what the box took. The rest stays in the buffer for the next tick,
            // and a buffer that stays full makes convert stop.
            outputBuffer_content[slot] -= box.addContent(outputBuffer_elements[slot], outputBuffer_content[slot]);
        }
    }
    // Waste gas has no buffer: what the drain boxes do not take in this tick is counted as lost,
    // and the furnace runs on regardless.
    if (wasteGas_l > 0 && exhaustDrainModuleCount > 0) {
        ElementTemplate* gas = craftingMode->wasteGasData.first;
        for (const auto& [boxId, point] : map_pipeModuleOutputs) {
            if (wasteGas_l <= 0) {
                break;
            }
            IOFluidBox& box = furnaceBox(point);
            if (!isDrainBox(box)) {
                continue;
            }
            const float added = box.addContent(gas, static_cast<float>(wasteGas_l) / 10000.0f);
            const auto litres = static_cast<fpm>(added * 10000.0f);
            wasteGas_l -= litres;
            wasteGasDrained_l += litres;
        }
    }
    wasteGasLost_l = std::max<fpm>(wasteGas_l, 0);
}

void BlastFurnaceEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (isEnabled == 0) {
        logError("BlastFurnaceEntity::tickUpdate: not enabled!");
        return;
    }
    if (craftingMode == nullptr) {
        logError("BlastFurnaceEntity::tickUpdate: no crafting mode set!");
        return;
    }
    // Cleared before the shutdown branch, so a shutting down furnace reports no status from its
    // last working tick.
    tickStatusBits = 0;
    if (shutdownProcedureActive) {
        drainSlag();
        return;
    }
    // Release runs before the belts, so an item taken now enters the furnace next tick at the
    // earliest. Heating comes before conversion, which uses the new temperature, and pushing comes
    // last so that fresh output can leave in the same tick.
    releaseIntoFurnace();
    takeFromBelts();
    heatWithHotAir();
    const fpm wasteGas = convert();
    pushOutputs(wasteGas);
}

// --- hash, polling, savegame ---

uint64_t BlastFurnaceEntity::calculateHash_entitySpecific() {
    uint64_t h = calculateModularBaseHash();
    for (const uint64_t value :
         {craftingMode != nullptr ? craftingMode->id : 0, floatHashBits(amountContent), floatHashBits(amountContentMax),
          signExtended(speedBonusFromTowers), signExtended(hotAirConsumptionIncreaseFromTowers),
          signExtended(temperature)}) {
        h = hashFold(h, value);
    }
    // The hopper is folded by itself, with only its used slots, and then joined with the rest; the
    // output buffers below fold every slot, used or not.
    uint64_t p = hashFold(0, signExtended(hopper.slotCount));
    for (int32_t i = 0; i < hopper.slotCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        const ItemTemplate* item = hopper.itemTemplates[slot];
        p = hashFold(p, item != nullptr ? item->id : 0);
        p = hashFold(p, signExtended(hopper.itemCounts[slot]));
        p = hashFold(p, signExtended(hopper.maxItemCounts[slot]));
        p = hashFold(p, hopper.sufficientItemsStates[slot] ? 1 : 0);
    }
    p = hashFold(hashFold(p, hopper.sufficientItemsTotal ? 1 : 0), id);
    uint64_t result = hashFold(p + signExtended(outputBuffer_slotCount), h);
    for (int32_t i = 0; i < OUTPUT_SLOTS; ++i) {
        const auto slot = static_cast<size_t>(i);
        result = hashFold(result, outputBuffer_elements[slot] != nullptr ? outputBuffer_elements[slot]->id : 0);
        result = hashFold(result, floatHashBits(outputBuffer_content[slot]));
        result = hashFold(result, floatHashBits(outputBuffer_contentMax[slot]));
    }
    for (const uint64_t value : {static_cast<uint64_t>(shutdownProcedureActive ? 1 : 0),
                                 signExtended(shutdownTimer_ticksLeft), signExtended(shutdown_slagBuffer),
                                 signExtended(shutdown_slagBufferTotal)}) {
        result = hashFold(result, value);
    }
    return result;
}

void BlastFurnaceEntity::populatePollingData(BlastFurnacePollingData* record) const {
    record->isEnabled = isEnabled;
    record->isMissingFoundation = isMissingFoundation;
    record->clearedPowerStates[0] = 0;
    record->clearedPowerStates[1] = 0;
    record->modeId = craftingMode != nullptr ? craftingMode->id : 0;
    record->speedBonusFromTowers = speedBonusFromTowers;
    record->hotAirConsumptionIncreaseFromTowers = hotAirConsumptionIncreaseFromTowers;
    record->temperature = temperature;
    record->amountContent = amountContent;
    record->amountContentMax = amountContentMax;
    // Only the slots in use are written; entries beyond them keep what the caller's record held.
    for (int32_t i = 0; i < hopper.slotCount; ++i) {
        record->itemCounts[i] = hopper.itemCounts[static_cast<size_t>(i)];
        record->maxItemCounts[i] = hopper.maxItemCounts[static_cast<size_t>(i)];
    }
    for (int32_t i = 0; i < outputBuffer_slotCount; ++i) {
        record->outputBufferContent[i] = outputBuffer_content[static_cast<size_t>(i)];
        record->outputBufferContentMax[i] = outputBuffer_contentMax[static_cast<size_t>(i)];
    }
    record->hotAirTaken = hotAirTaken_l;
    record->conversionSpeed = currentConversionSpeed;
    record->wasteGasLost = wasteGasLost_l;
    record->wasteGasDrained = wasteGasDrained_l;
    record->shutdown_slagBuffer = shutdown_slagBuffer;
    record->shutdown_slagBufferTotal = shutdown_slagBufferTotal;
    record->shutdownTimer_ticksLeft = shutdownTimer_ticksLeft;
    record->shutdownTimer_ticksTotal = shutdownTimer_ticksTotal;
    record->shutdownProcedureActive = shutdownProcedureActive ? 1 : 0;
    record->baseEntityFlags = baseEntityFlags;
    record->tickStatusBits = tickStatusBits;
}

// Templates are stored as ids, with 0 for none, because pointers do not outlive the session.
void BlastFurnaceEntity::fillSavegameRecord(BlastFurnaceEntityData& record) {
    populateModularEntityBaseData(record);
    record.craftingModeTemplateId = craftingMode != nullptr ? craftingMode->id : 0;
    BlastFurnaceSaved::Fields::save(record, *this);
    BlastFurnaceHopperData& saved = record.hopperData;
    saved.amountToAddToBlastFurnacePerHopperLoad = hopper.amountToAddToBlastFurnacePerHopperLoad;
    for (size_t i = 0; i < BlastFurnaceHopper::SLOTS; ++i) {
        saved.itemTemplateIds[i] = hopper.itemTemplates[i] != nullptr ? hopper.itemTemplates[i]->id : 0;
        saved.itemCounts[i] = hopper.itemCounts[i];
        saved.maxItemCounts[i] = hopper.maxItemCounts[i];
        saved.sufficientItemsStates[i] = hopper.sufficientItemsStates[i];
    }
    saved.slotCount = hopper.slotCount;
    saved.sufficientItemsTotal = hopper.sufficientItemsTotal;
    for (size_t i = 0; i < OUTPUT_SLOTS; ++i) {
        record.outputBuffer_elementTemplateIds[i] =
            outputBuffer_elements[i] != nullptr ? outputBuffer_elements[i]->id : 0;
    }
    record.outputBuffer_content = outputBuffer_content;
    record.outputBuffer_contentMax = outputBuffer_contentMax;
    record.outputBuffer_slotCount = outputBuffer_slotCount;
    record.exhaustDrainModuleCount = exhaustDrainModuleCount;
}

void BlastFurnaceEntity::initFromSavegame(const BuildableEntityData& data) {
    initModularBaseFromSavegame(data);
    // A record of another type leaves the furnace with only its base data restored.
    const auto* record = dynamic_cast<const BlastFurnaceEntityData*>(&data);
    if (record == nullptr) {
        return;
    }
    craftingMode = nullptr;
    if (record->craftingModeTemplateId != 0) {
        craftingMode = templateManager_getBlastFurnaceMode(record->craftingModeTemplateId);
        // A mode that is gone leaves the furnace without one: the slot counts below become 0, and
        // the saved items and buffered output are dropped.
        if (craftingMode == nullptr) {
            logError("BlastFurnaceEntity::initFromSavegame: missing mode {}", record->craftingModeTemplateId);
        }
    }
    BlastFurnaceSaved::Fields::restore(*this, *record, id);
    const BlastFurnaceHopperData& saved = record->hopperData;
    hopper.amountToAddToBlastFurnacePerHopperLoad = saved.amountToAddToBlastFurnacePerHopperLoad;
    // Slots past the mode's inputs would be read as inputs the mode does not have.
    const int32_t modeSlots = craftingMode != nullptr ? furnaceItemInputs(*craftingMode) : 0;
    // A saved count of 3 for a mode that now has 2 inputs becomes 2, and a negative count becomes
    // 0.
    hopper.slotCount = std::clamp(saved.slotCount, 0, modeSlots);
    for (size_t i = 0; i < BlastFurnaceHopper::SLOTS; ++i) {
        const bool used = static_cast<int32_t>(i) < hopper.slotCount;
        // Templates come from the mode rather than from the saved ids, so the slots match the
        // inputs that releaseIntoFurnace reads by the same index.
        hopper.itemTemplates[i] = used ? craftingMode->vec_itemInputs[i].itemTemplate : nullptr;
        hopper.itemCounts[i] = used ? saved.itemCounts[i] : 0;
        hopper.maxItemCounts[i] = used ? saved.maxItemCounts[i] : 0;
        hopper.sufficientItemsStates[i] = used && saved.sufficientItemsStates[i];
    }
    hopper.sufficientItemsTotal = saved.sufficientItemsTotal;
    const int32_t modeOutputs = craftingMode != nullptr ? furnaceElementOutputs(*craftingMode) : 0;
    // The same clamp as for the hopper, since convert reads the mode's outputs by slot index.
    outputBuffer_slotCount = std::clamp(record->outputBuffer_slotCount, 0, modeOutputs);
    for (size_t i = 0; i < OUTPUT_SLOTS; ++i) {
        const bool used = static_cast<int32_t>(i) < outputBuffer_slotCount;
        outputBuffer_elements[i] = used ? craftingMode->vec_elementOutputs[i].elementTemplate : nullptr;
        outputBuffer_content[i] = used ? record->outputBuffer_content[i] : 0.0f;
        outputBuffer_contentMax[i] = used ? record->outputBuffer_contentMax[i] : 0.0f;
    }
    exhaustDrainModuleCount = std::max(record->exhaustDrainModuleCount, 0);
}
