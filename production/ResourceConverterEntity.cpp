/*
 * Runs a modular building that turns input fluids into output fluids, as fast as its buffers and
 * its power module allow. A tick loads solid fuel, fills the input buffers from the pipes, works
 * out the share of a full tick that is possible, asks for that much energy, converts, and pushes
 * the output into the pipes. Connected modules raise the speed, and equal converters in a row
 * lower the power draw. Per-tick amounts and buffer sizes follow from the template and
 * speedBonus_modules, so a new bonus has to pass through recomputeRates. The slot counts bound the
 * loops over the buffers and must be set before the amounts are computed.
 */
#include "production/ResourceConverterEntity.h"

#include <algorithm>
#include <map>

#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderInterfaces.h"
#include "buildings/BuildingManager.h"
#include "entities/ModularEntityModule.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "fluids/IOFluidBox.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/SavedValues.h"
#include "power/PowerConsumers.h"
#include "production/BlastFurnaceHopper.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"

namespace {

// The number of items feedFuel tries to keep in the fuel slot.
constexpr int32_t CONVERTER_FUEL_ITEMS = 3;

const BuildingTypeSpecificData::ResourceConverter& converterData(const BuildableEntity& converter) {
    return converter.buildableObjectTemplate->typeSpecificData.resourceConverterData;
}

// The buffers are fixed arrays of SLOTS entries, so elements beyond that number are ignored. A
// count made here is a valid loop bound for both the arrays and the template's element list.
int32_t converterSlots(const std::vector<ElementAmount>& elements) {
    return static_cast<int32_t>(std::min<size_t>(elements.size(), ResourceConverterEntity::SLOTS));
}

// One side's amounts from its litres per second: per tick, two ticks of buffer, and the
// content cut to the buffer.
void converterAmounts(const std::vector<ElementAmount>& elements, int32_t slots, fpm speedBonus,
                      std::array<fpm, ResourceConverterEntity::SLOTS>& perTick,
                      std::array<fpm, ResourceConverterEntity::SLOTS>& contentMax,
                      std::array<fpm, ResourceConverterEntity::SLOTS>& content) {
    for (int32_t i = 0; i < slots; ++i) {
        const auto slot = static_cast<size_t>(i);
        // 60 ticks make a second. An amount of 600000 (60 litres per second) with a bonus of 5000
        // gives 900000 a second, so 15000 per tick and a buffer of 30000. The division cuts, so an
        // amount below 60 without a bonus becomes 0 per tick.
        perTick[slot] = fpm_mulRounded(speedBonus + 10000, static_cast<fpm>(elements[slot].amount)) / 60;
        contentMax[slot] = 2 * perTick[slot];
        // A falling bonus shrinks the buffer, and content above the new size is dropped, so room
        // never comes out negative.
        content[slot] = std::min(content[slot], contentMax[slot]);
    }
}

// The share of a tick the buffers allow: what a side holds (or has room for) over its
// per-tick amount, at most one. A per-tick amount of 0 does not limit.
fpm converterShare(const std::array<fpm, ResourceConverterEntity::SLOTS>& available,
                   const std::array<fpm, ResourceConverterEntity::SLOTS>& perTick, int32_t slots) {
    fpm share = 10000;
    for (int32_t i = 0; i < slots; ++i) {
        const auto slot = static_cast<size_t>(i);
        if (perTick[slot] <= 0) {
            continue;
        }
        const auto ratio = static_cast<__int128>(QZ_FPM_BASE) * available[slot] / perTick[slot];
        // Cut to 10000 while still in 128 bits, since a tiny per-tick amount can make the ratio
        // too large for fpm. Holding 5000 of 20000 per tick gives 2500, a quarter tick. The
        // scarcest slot decides, which keeps the elements in their fixed proportion.
        share = std::min<fpm>(share, static_cast<fpm>(std::min<__int128>(ratio, 10000)));
    }
    return share;
}

}  // namespace

void ResourceConverterEntity::initializeNew(uint64_t) {
    initializeNewModularBase();
    const BuildingTypeSpecificData::ResourceConverter& data = converterData(*this);
    // The counts come before recomputeRates, which computes only the slots they cover.
    inputBuffer_slotCount = converterSlots(data.vec_elementInputs);
    outputBuffer_slotCount = converterSlots(data.vec_elementOutputs);
    // Amounts computed only when a speed module comes would leave a converter without one
    // at zero rates: it starts with those of no bonus.
    recomputeRates();
}

PowerConsumerInterface* ResourceConverterEntity::powerModuleConsumer() const {
    return powerModuleConsumerOf(*this);
}

// Every box gets the same share whatever its index, so low power also slows the flow through the
// pipes.
float ResourceConverterEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    return powerModuleTransmissionShare(*this);
}

// --- modules, neighbours ---

void ResourceConverterEntity::recomputeRates() {
    const BuildingTypeSpecificData::ResourceConverter& data = converterData(*this);
    constexpr size_t COUNTED_ENTRIES = 32;
    const size_t entries = std::min(data.vec_speedBonusModules.size(), COUNTED_ENTRIES);
    fpm bonus = 0;
    // The bonus is counted afresh from the connected modules instead of being adjusted, so
    // repeated calls give the same bonus. A module type counts once it exceeds its free number: 5
    // modules with 2 free and 1000 each add 3000, for a speed of 13000, or 1.3 times. For each
    // type the first matching entry is used, and entries past COUNTED_ENTRIES are not looked at.
    for (const auto& [moduleTemplateId, count] : map_connectedModules) {
        for (size_t i = 0; i < entries; ++i) {
            const BuildingTypeSpecificData::SpeedBonusModule& entry = data.vec_speedBonusModules[i];
            if (entry.moduleTemplateId == moduleTemplateId) {
                bonus += std::max(count - entry.freeCount, 0) * static_cast<fpm>(entry.bonus_fpm);
                break;
            }
        }
    }
    speedBonus_modules = bonus;
    converterAmounts(data.vec_elementInputs, inputBuffer_slotCount, bonus, inputBuffer_conversionPerTick,
                     inputBuffer_contentMax, inputBuffer_content);
    converterAmounts(data.vec_elementOutputs, outputBuffer_slotCount, bonus, outputBuffer_conversionPerTick,
                     outputBuffer_contentMax, outputBuffer_content);
}

// Only modules with a speed entry change the rates, and one recount covers them all, hence the
// break. The recount reads map_connectedModules, so the map must already hold the change when this
// is called. The missing-module flag is updated for every kind of module.
void ResourceConverterEntity::onModulesChanged(const BuildableObjectTemplate& module, bool) {
    for (const BuildingTypeSpecificData::SpeedBonusModule& entry : converterData(*this).vec_speedBonusModules) {
        if (entry.moduleTemplateId == module.id) {
            recomputeRates();
            break;
        }
    }
    updateMissingModuleConnectionFlag();
}

void ResourceConverterEntity::refreshAdjacencyBonus() {
    const BuildingTypeSpecificData::ResourceConverter& data = converterData(*this);
    powerReductionBonus_adjacency = 0;
    const Int3& size = buildableObjectTemplate->size;
    const bool alongZ = data.converterAdjacencyAlongZ != 0;
    // The blocks just outside both ends of the row axis, in local coordinates: with a size of 4
    // along it, -1 and 4. They are turned into world positions below, so the probes follow the
    // building's orientation.
    const Int3 probes[2] = {alongZ ? Int3{0, 0, -1} : Int3{-1, 0, 0},
                            alongZ ? Int3{0, 0, size.z} : Int3{size.x, 0, 0}};
    // Tells which world coordinate neighbours in a row share. A row along local Z runs along world
    // Z at orientations 0 and 2, so its members have the same x; a quarter turn swaps the axes.
    // For a row along local X it is the other way round.
    const bool rowByX = alongZ ? (orientationY == 0 || orientationY == 2) : (orientationY == 1 || orientationY == 3);
    fpm bonus = 0;
    for (const Int3& probe : probes) {
        BuildableEntity* found = buildingAtBlock(transformLocalToWorldPos(probe));
        // Only an enabled converter of the same template and orientation counts. As isEnabled
        // matters here, switching a converter on or off changes its neighbours' bonus.
        if (found == nullptr || found == this || entityIdTag(found->id) != TYPE_TAG ||
            found->buildableObjectTemplate != buildableObjectTemplate || found->orientationY != orientationY ||
            found->isEnabled == 0) {
            continue;
        }
        // The probe may hit a neighbour that is shifted sideways; equal box corners ensure the two
        // stand exactly in line.
        if (rowByX ? found->aabb.x == aabb.x : found->aabb.z == aabb.z) {
            bonus += static_cast<fpm>(data.converterAdjacencyBonus_fpm);
        }
    }
    // Limited to a whole, so the factor 10000 - bonus in powerDraw cannot go negative.
    powerReductionBonus_adjacency = std::min<fpm>(bonus, 10000);
}

void ResourceConverterEntity::refreshNeighbourAdjacency() {
    if (!converterData(*this).converterAdjacencyEnabled || buildingManager == nullptr) {
        return;
    }
    // Growing the box by one block catches the buildings that touch this one. The map is ordered
    // by entity id, so neighbours are refreshed in the same order wherever the ids agree.
    std::map<uint64_t, BuildableEntity*> around;
    buildingManager->quadTree_buildings.query(aabb.grownBy(1), &around);
    for (const auto& [entityId, entity] : around) {
        // The tag in the id proves the type, which makes the static_cast below valid.
        if (entity != this && entityIdTag(entityId) == TYPE_TAG) {
            static_cast<ResourceConverterEntity*>(entity)->refreshAdjacencyBonus();
        }
    }
}

// The enabled state is set first because the neighbours read it while they recompute their bonus;
// the same order holds when disabling.
void ResourceConverterEntity::enableModularEntity() {
    setEnabled(true);
    refreshNeighbourAdjacency();
}

void ResourceConverterEntity::disableModularEntity() {
    setEnabled(false);
    refreshNeighbourAdjacency();
    // tickUpdate sets the rate and is not meant to run while disabled, so without this reset
    // polling would go on showing the last one.
    conversionRate = 0;
}

// --- the tick ---

fpm ResourceConverterEntity::powerDraw(fpm share) const {
    return fpm_mul(fpm_mul(fpm_mul(static_cast<fpm>(converterData(*this).converterPowerPerTick_fpm),
                                   speedBonus_modules + 10000),
                           share),
                   10000 - powerReductionBonus_adjacency);
}

void ResourceConverterEntity::feedFuel(FuelManagerSolid& fuel) {
    ItemBufferSlot& residual = fuel.itemBuffer_residual;
    // Residue leaves first, at most one item per output belt and tick. The slot is tested before
    // each belt because the previous removal may have emptied it.
    for (const auto& [pointId, point] : map_conveyorModuleOutputs) {
        if (residual.itemTemplate == nullptr || residual.itemCount == 0) {
            break;
        }
        auto& connection = *static_cast<ConveyorConnectionData*>(point);
        if (connection.tryAddItemAtEnd(residual.itemTemplate)) {
            fuel.removeResidualItems(residual.itemTemplate);
        }
    }
    ItemBufferSlot& slot = fuel.itemBuffer_fuel;
    // The count is made signed before the subtraction, so a slot holding more than the target
    // gives 0 instead of wrapping round. With one item in the slot 2 are wanted, and the first two
    // belts offering suitable fuel give one each.
    int32_t wanted = slot.itemTemplate == nullptr ? CONVERTER_FUEL_ITEMS
                                                  : std::max(CONVERTER_FUEL_ITEMS - static_cast<int32_t>(slot.itemCount), 0);
    for (const auto& [pointId, point] : map_conveyorModuleInputs) {
        if (wanted <= 0) {
            break;
        }
        auto& connection = *static_cast<ConveyorConnectionData*>(point);
        if (connection.relatedBeltLI == nullptr) {
            continue;
        }
        int32_t distance = 0;
        int32_t speed = 0;
        const ConveyorItemNode* front = connection.relatedBeltLI->getMostForwardConveyorNodeForPickUp(distance, speed);
        // Only fuel goes into the fuel slot; anything else stays on its belt.
        if (front == nullptr || front->itemTemplate == nullptr ||
            (front->itemTemplate->flags & ItemFlag::SOLID_FUEL) == 0) {
            continue;
        }
        ItemTemplate* item = front->itemTemplate;
        // The slot takes the item before the belt loses it: if the slot refuses, for instance
        // because it holds another fuel, the item stays where it is.
        if (slot.addItems(item, 1, false) != 1) {
            continue;
        }
        connection.relatedBeltLI->removeItemByIdx(0);
        BlastFurnaceHopper::animateIfVisible(connection, distance, item, speed);
        wanted -= 1;
    }
}

void ResourceConverterEntity::fillInputs() {
    const BuildingTypeSpecificData::ResourceConverter& data = converterData(*this);
    for (int32_t i = 0; i < inputBuffer_slotCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        ElementTemplate* element = data.vec_elementInputs[slot].elementTemplate;
        fpm need = inputBuffer_contentMax[slot] - inputBuffer_content[slot];
        for (const auto& [boxId, point] : map_pipeModuleInputs) {
            if (need <= 0) {
                break;
            }
            auto& box = *static_cast<IOFluidBox*>(point);
            // The null test matters because a box without a filter would otherwise match a slot
            // without an element.
            if (box.filter.element != element || element == nullptr) {
                continue;
            }
            const float taken =
                box.removeContent(element, std::min(box.content_l, static_cast<float>(need) / 10000.0f));
            // Only what the box really gave is booked. With 20000 needed and a box holding half a
            // litre, 5000 is added and the next box is asked for the remaining 15000.
            const auto litres = static_cast<fpm>(taken * 10000.0f);
            inputBuffer_content[slot] += litres;
            need -= litres;
        }
    }
}

void ResourceConverterEntity::emptyOutputs() {
    const BuildingTypeSpecificData::ResourceConverter& data = converterData(*this);
    for (int32_t j = 0; j < outputBuffer_slotCount; ++j) {
        const auto slot = static_cast<size_t>(j);
        ElementTemplate* element = data.vec_elementOutputs[slot].elementTemplate;
        for (const auto& [boxId, point] : map_pipeModuleOutputs) {
            if (outputBuffer_content[slot] <= 0) {
                break;
            }
            auto& box = *static_cast<IOFluidBox*>(point);
            if (box.filter.element != element || element == nullptr) {
                continue;
            }
            // addContent returns how much the box took, so the rest stays in the buffer and is
            // offered to the next matching box.
            const float added = box.addContent(element, static_cast<float>(outputBuffer_content[slot]) / 10000.0f);
            outputBuffer_content[slot] -= static_cast<fpm>(added * 10000.0f);
        }
    }
}

void ResourceConverterEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (isEnabled == 0) {
        logError("ResourceConverterEntity::tickUpdate error01");
    }
    // The module may be missing or run on something else, and getFMS is asked only where the
    // template says there is a solid fuel manager.
    if (pcmModule != nullptr && pcmModule->buildableObjectTemplate->hasFuelManagerSolid) {
        if (FuelManagerSolid* fuel = static_cast<FuelManagerSolid*>(pcmModule->getFMS())) {
            feedFuel(*fuel);
        }
    }
    // Filling comes before the share is computed, so fluid arriving in this tick can be converted
    // in it.
    fillInputs();
    // Only the slots in use: the rest would pull in lines the tick has no use for.
    std::array<fpm, SLOTS> room{};
    for (int32_t j = 0; j < outputBuffer_slotCount; ++j) {
        const auto slot = static_cast<size_t>(j);
        room[slot] = outputBuffer_contentMax[slot] - outputBuffer_content[slot];
    }
    // Output room and input content limit the tick alike: room for 8000 and input for 3000 give a
    // share of 3000.
    const fpm share = std::min(converterShare(room, outputBuffer_conversionPerTick, outputBuffer_slotCount),
                               converterShare(inputBuffer_content, inputBuffer_conversionPerTick, inputBuffer_slotCount));
    conversionRate = share;
    if (share <= 0) {
        return;
    }
    // Stays 0 without a consumer, so a converter whose power module is missing converts nothing.
    fpm satisfaction = 0;
    if (PowerConsumerInterface* consumer = powerModuleConsumer()) {
        // The energy asked for follows the share, so a converter held back by its buffers draws
        // less. pcmModule cannot be null here, since powerModuleConsumer returns null without it.
        consumer->consumeEnergy(powerDraw(share), pcmModule->buildableObjectTemplate);
        satisfaction = consumer->getPowerSatisfactionFPM();
    }
    if (satisfaction > 0) {
        for (int32_t i = 0; i < inputBuffer_slotCount; ++i) {
            // Both sides use the same share and satisfaction: 20000 per tick at a full share and a
            // satisfaction of 5000 moves 10000, one litre. As the share was cut down and not
            // rounded up, a satisfaction of at most 10000 takes no more than the input holds.
            const auto slot = static_cast<size_t>(i);
            inputBuffer_content[slot] -=
                fpm_mulRounded(share, fpm_mulRounded(inputBuffer_conversionPerTick[slot], satisfaction));
        }
        for (int32_t j = 0; j < outputBuffer_slotCount; ++j) {
            const auto slot = static_cast<size_t>(j);
            outputBuffer_content[slot] +=
                fpm_mulRounded(share, fpm_mulRounded(outputBuffer_conversionPerTick[slot], satisfaction));
        }
    }
    // The rate shown to the player includes the power: half satisfaction on a half share gives
    // 2500.
    conversionRate = fpm_mul(satisfaction, share);
    emptyOutputs();
}

// --- hash, polling, savegame ---

uint64_t ResourceConverterEntity::calculateHash_entitySpecific() {
    uint64_t h = calculateModularBaseHash();
    h = hashFold(h, signExtended(powerReductionBonus_adjacency));
    h = hashFold(h, signExtended(speedBonus_modules));
    h = hashFold(h, signExtended(inputBuffer_slotCount));
    h = hashFold(h, signExtended(outputBuffer_slotCount));
    for (int32_t i = 0; i < inputBuffer_slotCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        h = hashFold(h, signExtended(inputBuffer_content[slot]));
        h = hashFold(h, signExtended(inputBuffer_contentMax[slot]));
        h = hashFold(h, signExtended(inputBuffer_conversionPerTick[slot]));
    }
    for (int32_t j = 0; j < outputBuffer_slotCount; ++j) {
        const auto slot = static_cast<size_t>(j);
        h = hashFold(h, signExtended(outputBuffer_content[slot]));
        h = hashFold(h, signExtended(outputBuffer_contentMax[slot]));
        h = hashFold(h, signExtended(outputBuffer_conversionPerTick[slot]));
    }
    return h;
}

void ResourceConverterEntity::populatePollingData(ResourceConverterPollingData* record) const {
    populateBuildingPollingHeader(*this, powerModuleConsumer(), record->header);
    record->speedBonus_modules = speedBonus_modules;
    record->powerReductionBonus_adjacency = powerReductionBonus_adjacency;
    record->conversionRate = conversionRate;
    // 0 stands for no power module. The fuel block below is written only with a solid fuel manager
    // and otherwise keeps what the caller put there.
    record->powerModuleId = pcmModule != nullptr ? pcmModule->id : 0;
    if (pcmModule != nullptr && pcmModule->buildableObjectTemplate->hasFuelManagerSolid) {
        if (const auto* fuel = static_cast<const FuelManagerSolid*>(pcmModule->getFMS())) {
            fuel->populatePollingData(&record->fuelBlock);
        }
    }
    record->baseEntityFlags = baseEntityFlags;
}

// The slot counts are copied apart from the field list, matching the load, which checks them
// against the template.
void ResourceConverterEntity::fillSavegameRecord(ResourceConverterEntityData& record) {
    populateModularEntityBaseData(record);
    ResourceConverterSaved::Fields::save(record, *this);
    record.inputBuffer_slotCount = inputBuffer_slotCount;
    record.outputBuffer_slotCount = outputBuffer_slotCount;
}

// The order matters: the saved fields bring back the bonus, the slot counts are limited next, the
// amounts are computed from both, and the contents are checked last against the new buffer sizes.
// A record of another type restores only the modular base.
void ResourceConverterEntity::initFromSavegame(const BuildableEntityData& data) {
    initModularBaseFromSavegame(data);
    const auto* record = dynamic_cast<const ResourceConverterEntityData*>(&data);
    if (record == nullptr) {
        return;
    }
    ResourceConverterSaved::Fields::restore(*this, *record, id);
    // The template decides how many elements there are; a record claiming more is cut.
    const BuildingTypeSpecificData::ResourceConverter& converter = converterData(*this);
    // A record claiming 5 inputs for a template with 2 is cut to 2, and a negative count becomes
    // 0, so the loops stay inside the element lists.
    inputBuffer_slotCount = std::clamp(record->inputBuffer_slotCount, 0, converterSlots(converter.vec_elementInputs));
    outputBuffer_slotCount =
        std::clamp(record->outputBuffer_slotCount, 0, converterSlots(converter.vec_elementOutputs));
    // The amounts of the slots in use follow from the template and the bonus, as they were
    // made; a saved content must lie within its buffer.
    converterAmounts(converter.vec_elementInputs, inputBuffer_slotCount, speedBonus_modules,
                     inputBuffer_conversionPerTick, inputBuffer_contentMax, inputBuffer_content);
    converterAmounts(converter.vec_elementOutputs, outputBuffer_slotCount, speedBonus_modules,
                     outputBuffer_conversionPerTick, outputBuffer_contentMax, outputBuffer_content);
    const auto checkContents = [this](const std::array<int64_t, SLOTS>& saved, int32_t slots,
                                      const std::array<fpm, SLOTS>& contentMax, std::array<fpm, SLOTS>& content,
                                      const char* field) {
        for (size_t slot = 0; slot < static_cast<size_t>(slots); ++slot) {
            // Cleared first, so a saved value that is not taken leaves the slot empty instead of
            // holding what the restore put there. The check reads the record's own number, not the
            // one converterAmounts has already cut.
            content[slot] = 0;
            takeSavedValue<fpm>(content[slot], saved[slot], 0, contentMax[slot], field, id);
        }
    };
    checkContents(record->inputBuffer_content, inputBuffer_slotCount, inputBuffer_contentMax, inputBuffer_content,
                  "inputBuffer_content");
    checkContents(record->outputBuffer_content, outputBuffer_slotCount, outputBuffer_contentMax, outputBuffer_content,
                  "outputBuffer_content");
}
