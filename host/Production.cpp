/*
 * Puts a biomass-fuelled furnace between two storages, runs it for the given number of seconds and
 * prints its state and plate rate. The set-up goes straight through line, loader power, ore,
 * recipe and fuel, using the ids of the placed line, so an incomplete line ends the play before a
 * tick runs. Two characters share the work: the player sets the recipe, while the partner fuels
 * both the loaders' generator and the furnace. During the run a callback polls the furnace and
 * passes the stored plates to the rate.
 */
#include "host/Production.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/ItemEvents.h"
#include "host/ItemExportTypes.h"
#include "host/MinuteRate.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// In the air north of the assembly-line machines; the line runs east.
constexpr int32_t FURNACE_LINE_X = -20;
constexpr int32_t FURNACE_LINE_Y = 175;
constexpr int32_t FURNACE_LINE_Z = 40;
constexpr int32_t FURNACE_ORE = 40;
constexpr int32_t FURNACE_BIOMASS = 40;

}  // namespace

uint64_t playProduction(const NativeLibrary& library, uint64_t player, uint64_t partnerInventory, uint64_t firstTick,
                        bool desync, bool paced, uint64_t seconds) {
    const MachineLine line =
        placeMachineLine(library, "_base_furnace_i", {FURNACE_LINE_X, FURNACE_LINE_Y, FURNACE_LINE_Z});
    const uint64_t oreStorage = line.inputStorage;
    const uint64_t furnace = line.machine;
    const uint64_t plateStorage = line.outputStorage;
    const bool placed = line.placed;
    std::printf("host: furnace line at (%d, %d, %d) east: storage, loader, belt, loader, furnace %016llx, loader, "
                "belt, loader, storage: %s\n",
                FURNACE_LINE_X, FURNACE_LINE_Y, FURNACE_LINE_Z, static_cast<unsigned long long>(furnace),
                placed ? "placed" : "not all placed");
    if (!placed) {
        // No tick has run yet, so the caller gets its own first tick back and can go on from
        // there.
        return firstTick;
    }
    // The grid over the four loaders, from the first one east.
    powerFromFloor(library, {FURNACE_LINE_X + 1, FURNACE_LINE_Y + 1, FURNACE_LINE_Z},
                   {FURNACE_LINE_X + 7, FURNACE_LINE_Y + 1, FURNACE_LINE_Z}, PARTNER, partnerInventory);
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    const uint64_t biomass = templateId(TemplateKind::Item, "_base_biomass");
    const bool filled = fillWithItems(library, storageInventory(library, oreStorage), ore, FURNACE_ORE);
    // The player sets the recipe; the partner, who holds no ore, brings the biomass.
    const bool recipeSet = library.get<native::ProducerSetTaskFn>("producerEntity_setTask")(
        furnace, templateId(TemplateKind::CraftingRecipe, "_base_xf_plates_furnace"), player);
    // Has to come before the quick insert, which names only the furnace and the character and so
    // depends on what the partner carries.
    const bool fuelled = fillWithItems(library, partnerInventory, biomass, FURNACE_BIOMASS);
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(furnace, PARTNER);
    std::printf("host: %d ore stored, recipe set: %s, biomass quick-inserted by the partner: %s\n", FURNACE_ORE,
                recipeSet ? "yes" : "no", filled && fuelled ? "yes" : "no");

    const auto polling = library.get<native::ProducerPollingFn>("producerEntity_queryPollingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const uint64_t plateInventory = storageInventory(library, plateStorage);
    // Measures from the first tick; the callback feeds it the total in the plate storage, so
    // plates still in the furnace or on the belt do not count.
    MinuteRate plateRate(firstTick);
    playTicks(library, firstTick, seconds * 60, desync, paced, [&](uint64_t tick) {
        // Record and slots start zeroed at each report, so a slot the library leaves unwritten
        // prints as 0 instead of an old count.
        ProducerPollingData record{};
        std::array<ItemBufferPollingData, 16> slots{};
        // The library gets the array together with its length of 16; the second buffer is declined
        // with a null pointer and a length of 0.
        polling(furnace, &record, slots.data(), static_cast<int32_t>(slots.size()), nullptr, 0);
        FuelManagerSolidPollingData fuel{};
        std::memcpy(&fuel, record.fuelBlock, sizeof(fuel));
        // Ore is read from slot 0 and plates from slot 8, so the array must keep at least nine
        // entries. The stored energy is in ten-thousandths of a kJ: 15000 prints as 1.5.
        std::printf("host:   furnace: state %d, progress %.2f, biomass %u, stored %.1f kJ, ore %u, plates %u, plates stored %u\n",
                    record.currentState, static_cast<double>(record.progress), fuel.fuel.itemCount,
                    static_cast<double>(fuel.preGeneratedKJ_fpm) / 10000.0, slots[0].itemCount, slots[8].itemCount,
                    count(plateInventory, plates, 0));
        plateRate.update(tick, count(plateInventory, plates, 0));
    });
    const uint32_t made = count(plateInventory, plates, 0);
    std::printf("host: the furnace made %u plates in %llu seconds: %.1f plates per minute\n", made,
                static_cast<unsigned long long>(seconds), plateRate.perMinute());
    // Advances by the same number of ticks that playTicks was given, for example 600 for 10
    // seconds, so that a following play continues without a gap.
    return firstTick + seconds * 60;
}

}  // namespace host
