/*
 * Places buildings through the library's validate and construct exports, and supplies the helpers
 * the other scenes build on: placing, filling an inventory, powering and setting up a machine
 * line. A refused placement throws, so a scene either stands or ends the run. playPlacement uses
 * these helpers for the demo around the base station: it places belt, storages, loaders and
 * assembler, collects report functions from the lines it sets up, runs the ticks with them and
 * finally demolishes one storage. The reports hold entity and inventory ids, so the library has to
 * stay loaded until the ticks are done.
 */
#include "host/Placement.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Balancer.h"
#include "host/BeltConnections.h"
#include "host/BuildingExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/ItemRendering.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// The identity quaternion, handed to validation and construction alike; a building's direction
// comes from the separate orientation value.
constexpr float NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// South of the base station, on its cleared ground.
constexpr std::array<int32_t, 3> ASSEMBLER_ANCHOR = {1, GROUND_Y, 3};
// Moved from the player into the storage that is demolished at the end, so the refund count has
// plates to show.
constexpr int32_t STORED_PLATES = 5;
// What the loaders carry from the storage west of the belt to the one east of it.
constexpr int32_t LOADED_ORE = 60;

// A storage at each end of the belt, an output loader from the west one onto its first
// conveyor and an input loader from its last conveyor into the east one; the west storage
// is filled with ore. Answers what the tick loop prints each second: both storages' ore and
// the input loader's last move.
std::function<void(uint64_t)> placeLoaderLine(const NativeLibrary& library, uint64_t player, uint64_t inventory) {
    // Relies on the belt that playPlacement lays from x -5. With 8 conveyors, for example, the
    // belt ends at x 2, the input loader stands at 3 and the east storage at 4; the two loaders
    // face each other across the belt.
    const uint64_t from = placeValidated(library, "_base_logistic_container_i", {-7, GROUND_Y, -4}, 0);
    const uint64_t out = placeValidated(library, "_base_loader_i", {-6, GROUND_Y, -4}, 0, OUTPUT_LOADER);
    const uint64_t in = placeValidated(library, "_base_loader_i", {-5 + BASE_CONVEYORS, GROUND_Y, -4}, 2, INPUT_LOADER);
    const uint64_t to = placeValidated(library, "_base_logistic_container_i", {-4 + BASE_CONVEYORS, GROUND_Y, -4}, 0);
    std::printf("host: storage %016llx, output loader %016llx, the belt, input loader %016llx, storage %016llx\n",
                static_cast<unsigned long long>(from), static_cast<unsigned long long>(out),
                static_cast<unsigned long long>(in), static_cast<unsigned long long>(to));
    // One floor row, a block above the belt, reaches from loader to loader so that a single
    // generator serves both.
    powerFromFloor(library, {-6, GROUND_Y + 1, -4}, {-5 + BASE_CONVEYORS, GROUND_Y + 1, -4}, player, inventory);
    const uint64_t fromInventory = storageInventory(library, from);
    const uint64_t toInventory = storageInventory(library, to);
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const bool filled = fillWithOre(library, fromInventory, LOADED_ORE);
    std::printf("host: the west storage is filled with %d ore: %s\n", LOADED_ORE, filled ? "yes" : "no");
    const auto lastMove = library.get<native::LoaderLastMoveFn>("loaderEntity_getLastItemMovedInfo");
    // Captures by value, because the ids and export pointers are locals of a function that has
    // returned by the time the tick loop calls this.
    return [=](uint64_t tick) {
        // Reset for each report, so a loader for which the export writes nothing shows item 0 at
        // tick 0.
        uint64_t movedAt = 0;
        uint16_t runningIdx = 0;
        lastMove(in, &movedAt, &runningIdx);
        std::printf("host: tick %llu: west storage %u ore, east storage %u ore, input loader last moved item %u at "
                    "tick %llu\n",
                    static_cast<unsigned long long>(tick), count(fromInventory, ore, 0), count(toInventory, ore, 0),
                    runningIdx, static_cast<unsigned long long>(movedAt));
    };
}

// Fetches one batch of up to 256 records and prints them. Fields are read by byte offset within
// the record, and the meaning of an offset depends on the kind, so each case must match the layout
// the library writes for that kind.
void printPollingRecords(const NativeLibrary& library) {
    const auto poll = library.get<native::PollEventsFn>("pollingManager_pollEvents");
    std::vector<PollingEvent> records(256);
    const int32_t count = poll(records.data(), static_cast<int32_t>(records.size()));
    std::printf("host: %d polling records\n", count);
    for (int32_t i = 0; i < count; ++i) {
        const PollingEvent& record = records[static_cast<size_t>(i)];
        // Byte 8 holds the entity's id for buildings, belts and loaders, but for game-object
        // updates it holds the kind of update.
        switch (record.kind) {
            case PollingEventKind::BUILDING:
                std::printf("host:   building %016llx %s at (%d, %d, %d)\n",
                            static_cast<unsigned long long>(record.get<uint64_t>(8)),
                            record.get<uint8_t>(59) == 1 ? "shown" : "hidden", record.get<int32_t>(24),
                            record.get<int32_t>(28), record.get<int32_t>(32));
                break;
            case PollingEventKind::BELT_LINE:
                std::printf("host:   belt of conveyor %016llx: type %u\n",
                            static_cast<unsigned long long>(record.get<uint64_t>(8)), record.get<uint8_t>(16));
                break;
            case PollingEventKind::GAME_OBJECT_UPDATE:
                // Only for this update are bytes 16, 24 and 32 read as building, connection and
                // belt template; other updates print just their number.
                if (record.get<uint64_t>(8) == GameObjectUpdate::CONVEYOR_CONNECTION_OUTPUT) {
                    std::printf("host:   belt connection %llu of building %016llx linked to a belt of template "
                                "%016llx\n",
                                static_cast<unsigned long long>(record.get<uint64_t>(24)),
                                static_cast<unsigned long long>(record.get<uint64_t>(16)),
                                static_cast<unsigned long long>(record.get<uint64_t>(32)));
                } else {
                    std::printf("host:   game-object update %llu\n",
                                static_cast<unsigned long long>(record.get<uint64_t>(8)));
                }
                break;
            case PollingEventKind::LOADER:
                std::printf("host:   loader %016llx: type %u, state %u, %s\n",
                            static_cast<unsigned long long>(record.get<uint64_t>(8)), record.get<uint8_t>(24),
                            record.get<uint8_t>(25), record.get<uint8_t>(26) == 1 ? "input" : "output");
                break;
            // Kinds without a case are still printed by number, so the lines below the heading add
            // up to its count.
            default:
                std::printf("host:   record of kind %llu\n", static_cast<unsigned long long>(record.kind));
                break;
        }
    }
}

}  // namespace

// Asks for the accessor with index 0 and returns the id it writes, or 0 when nothing is written.
uint64_t storageInventory(const NativeLibrary& library, uint64_t storage) {
    uint64_t inventory = 0;
    library.get<native::InventoryAccessorsFn>("buildingManager_getInventoryAccessors")(storage, 0, &inventory);
    return inventory;
}

// Fixes the item to xenoferrite ore, the one the loader line and the furnace scene use.
bool fillWithOre(const NativeLibrary& library, uint64_t inventory, int32_t count) {
    return fillWithItems(library, inventory, templateId(TemplateKind::Item, "_base_ore_xenoferrite"), count);
}

// Works for any inventory id, the player's included: powerFromFloor puts its fuel there this way.
// The change callback runs whether or not the adding succeeded, while the returned value speaks
// only for the adding.
bool fillWithItems(const NativeLibrary& library, uint64_t inventory, uint64_t item, int32_t count) {
    const bool filled =
        library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(inventory, item, count, 0);
    // As after the player's own change: the storage offers its items to its loaders.
    library.get<native::TriggerChangeCallbackFn>("inventoryManager_triggerManualChangeCallback")(inventory);
    return filled;
}

// Returns a non-zero entity id or throws, so callers need no branch for a refusal. The position,
// orientation and rotation that were validated are passed on unchanged to the construction.
uint64_t placeValidated(const NativeLibrary& library, const char* identifier, std::array<int32_t, 3> at,
                        uint8_t orientation, uint64_t additionalData01, uint32_t itemMode) {
    const auto validate =
        library.get<native::ValidateConstructionFn>("buildingManager_validateConstruction_buildableEntityWrapper");
    const auto construct = library.get<native::ConstructFn>("buildingManager_constructBuildableWrapper");
    uint8_t reason = 0;
    // The exception names the building, its position and the reason code the export wrote, which
    // is usually enough to find the colliding part of a scene.
    if (validate(at.data(), orientation, NO_ROTATION, buildingId(identifier), &reason, 0) != 1) {
        throw std::runtime_error(std::string(identifier) + " of a scene does not fit at (" + std::to_string(at[0]) +
                                 ", " + std::to_string(at[1]) + ", " + std::to_string(at[2]) + "): reason " +
                                 std::to_string(reason));
    }
    // additionalData01 and itemMode go only to the construction. Validation does not see them, so
    // a wrong loader mode or module number is not caught by the check above.
    const uint64_t made = construct(at.data(), buildingId(identifier), itemMode, orientation, NO_ROTATION, 0,
                                    additionalData01, 0, 0, 0);
    if (made == 0) {
        throw std::runtime_error(std::string(identifier) + " of a scene was validated but not placed");
    }
    return made;
}

// Fills the box between two corners with floor blocks and puts one fuelled generator on top of the
// corner from. The corner's height must be the top of the box: if to were higher, the floor would
// already occupy the generator's place. playerInventory has to be the inventory of player, since
// the fuel passes through it.
bool powerFromFloor(const NativeLibrary& library, std::array<int32_t, 3> from, std::array<int32_t, 3> to,
                    uint64_t player, uint64_t playerInventory) {
    // 12,000 kJ: a loader draws 15 kJ a second, an assembler at work 75.
    constexpr int32_t GENERATOR_BIOMASS = 20;
    int32_t blocks = 0;
    int32_t laid = 0;
    // Both ends are included and the corners may come in either order: (0, 151, 44) to (3, 151,
    // 44) lays 4 blocks.
    for (int32_t x = std::min(from[0], to[0]); x <= std::max(from[0], to[0]); ++x) {
        for (int32_t y = std::min(from[1], to[1]); y <= std::max(from[1], to[1]); ++y) {
            for (int32_t z = std::min(from[2], to[2]); z <= std::max(from[2], to[2]); ++z) {
                ++blocks;
                laid += placeValidated(library, "_base_floor_i", {x, y, z}, 0) != 0 ? 1 : 0;
            }
        }
    }
    const uint64_t generator =
        placeValidated(library, "_base_lvg_generator_i", {from[0], from[1] + 1, from[2]}, 0);
    // The fuel goes into the player's inventory first, because the quick insert below acts for the
    // player on the generator.
    const bool fuelled =
        generator != 0 && fillWithItems(library, playerInventory, templateId(TemplateKind::Item, "_base_biomass"),
                                        GENERATOR_BIOMASS);
    if (fuelled) {
        library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(generator, player);
    }
    // Anything short of a complete floor and a fuelled generator throws, so a caller that gets an
    // answer gets true.
    if (laid != blocks || !fuelled) {
        // snprintf cuts the text to this size, terminator included, so a long message is shortened
        // rather than overrunning.
        char text[160];
        std::snprintf(text, sizeof(text), "not powered: %d of %d floor blocks from (%d, %d, %d) to (%d, %d, %d), "
                      "generator %s", laid, blocks, from[0], from[1], from[2], to[0], to[1], to[2],
                      fuelled ? "fuelled" : "missing or without fuel");
        throw std::runtime_error(text);
    }
    return true;
}

// Lays nine blocks eastward from at: storage, loader, belt, loader, machine, loader, belt, loader,
// storage. With at x 10, the machine stands at 14 and the output storage at 18. The machine has
// one block along x, as the next loader follows directly. No floor or generator is laid, so
// powering the loaders and the machine is left to the caller.
MachineLine placeMachineLine(const NativeLibrary& library, const char* machine, std::array<int32_t, 3> at) {
    // A loader's belt lies ahead of it, its building behind: 0 faces +x, 2 faces -x.
    constexpr uint8_t facingEast = 0;
    constexpr uint8_t facingWest = 2;
    constexpr uint64_t inputLoader = 0;
    constexpr uint64_t outputLoader = 2;
    // Every part shares at's height and z, so the whole line is described by offsets along x.
    const auto east = [&at](int32_t blocks) { return std::array<int32_t, 3>{at[0] + blocks, at[1], at[2]}; };
    MachineLine line;
    line.inputStorage = placeValidated(library, "_base_logistic_container_i", east(0), 0);
    // Facing east, this loader has the storage behind it at 0 and its belt ahead at 2, so it
    // unloads the storage onto the belt.
    bool placed = placeValidated(library, "_base_loader_i", east(1), facingEast, outputLoader) != 0;
    placed = placeValidated(library, "_base_conveyor_i", east(2), 0) != 0 && placed;
    // Facing west, its belt is ahead at 2 and the machine behind it at 4, so it feeds the machine.
    // The same pair repeats at 5 and 7 for the product.
    placed = placeValidated(library, "_base_loader_i", east(3), facingWest, inputLoader) != 0 && placed;
    line.machine = placeValidated(library, machine, east(4), 0);
    placed = placeValidated(library, "_base_loader_i", east(5), facingEast, outputLoader) != 0 && placed;
    placed = placeValidated(library, "_base_conveyor_i", east(6), 0) != 0 && placed;
    placed = placeValidated(library, "_base_loader_i", east(7), facingWest, inputLoader) != 0 && placed;
    line.outputStorage = placeValidated(library, "_base_logistic_container_i", east(8), 0);
    // Gathers the loaders, belts and the three kept ids into one flag for the caller.
    line.placed = placed && line.inputStorage != 0 && line.machine != 0 && line.outputStorage != 0;
    return line;
}

// The order matters: the station is spawned before the scene around it, the belt is laid before
// loaders are put at its ends, and the demolition waits until the ticks have run.
uint64_t playPlacement(const NativeLibrary& library, uint64_t player, uint64_t inventory, uint64_t firstTick,
                       bool desync, bool paced) {
    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    library.get<native::SpawnInitialBuildingsFn>("buildingManager_spawnInitialBuildings")();
    const std::array<int32_t, 3> stationAnchor = {-2, GROUND_Y, -2};
    // The station is looked up by anchor and template to get its id for the printed line.
    const uint64_t station = findByAnchor(stationAnchor.data(), buildingId("_base_baseStation01"));
    std::printf("host: base station %016llx at (-2, %d, -2)\n", static_cast<unsigned long long>(station), GROUND_Y);

    int32_t belts = 0;
    // placeLoaderLine computes its positions from the same start at x -5, the same z -4 and
    // BASE_CONVEYORS; change them together.
    for (int32_t x = -5; x < -5 + BASE_CONVEYORS; ++x) {
        belts += placeValidated(library, "_base_conveyor_i", {x, GROUND_Y, -4}, 0) != 0 ? 1 : 0;
    }
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", {-4, GROUND_Y, 3}, 0);
    std::printf("host: placed %d conveyors from (-5, %d, -4) east and a storage %016llx at (-4, %d, 3)\n", belts,
                GROUND_Y, static_cast<unsigned long long>(storage), GROUND_Y);
    const std::array<int32_t, 3> assemblerAt = ASSEMBLER_ANCHOR;
    const uint64_t assembler = placeValidated(library, "_base_assembler_i", assemblerAt, 0);
    std::printf("host: placed an assembler %016llx at (%d, %d, %d)\n", static_cast<unsigned long long>(assembler),
                assemblerAt[0], assemblerAt[1], assemblerAt[2]);
    // Keeps the returned report for the tick loop, which calls it together with the balancer's and
    // the belt items' reports.
    const std::function<void(uint64_t)> reportLoaders = placeLoaderLine(library, player, inventory);
    const SecondReport reportBalancer = placeBalancerLine(library, player, inventory);
    // Read once at this point: the records printed come from the buildings placed so far, while
    // the belt into the factory follows afterwards.
    printPollingRecords(library);
    placeBeltIntoFactory(library);
    const SecondReport reportBeltItems = showBeltItems(library);

    // The player stores some of its plates.
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const uint64_t plateStorage = storageInventory(library, storage);
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    // The adding runs only if the removal succeeded, so a player without enough plates does not
    // cause new ones to appear in the storage.
    const bool stored = library.get<native::RemoveItemFn>("inventoryManager_tryRemoveItem")(inventory, plates,
                                                                                          STORED_PLATES, 0) &&
                        library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(
                            plateStorage, plates, STORED_PLATES, 0);
    std::printf("host: the player puts %d plates into the storage: %s, it holds %u plates\n", STORED_PLATES,
                stored ? "yes" : "no", count(plateStorage, plates, 0));

    // The three reports run in this order with the same tick, so their lines for one second stay
    // together.
    playTicks(library, firstTick, SECONDS_OF_TICKS * 60, desync, paced, [&](uint64_t tick) {
        reportLoaders(tick);
        reportBalancer(tick);
        reportBeltItems(tick);
    });

    const auto demolish = library.get<native::DemolishFn>("buildingManager_demolishBuildableWrapper");
    const uint64_t container = templateId(TemplateKind::Item, "_base_logistic_container_i");
    // Both counts are taken right before the demolition, so the differences show only what the
    // demolition gave back: the container item and the plates stored earlier.
    const uint32_t containersBefore = count(inventory, container, 0);
    const uint32_t platesBefore = count(inventory, plates, 0);
    const uint8_t demolished = demolish(storage, player, 0, 1);
    std::printf("host: storage demolished into the player: %s, refund %u logistic container and %u plates\n",
                demolished == 1 ? "yes" : "no", count(inventory, container, 0) - containersBefore,
                count(inventory, plates, 0) - platesBefore);
    // The next tick to run, so the following scene continues the count without a gap.
    return firstTick + SECONDS_OF_TICKS * 60;
}

}  // namespace host
