/*
 * Registers the templates of a small assembly line with the native library, then builds that line
 * in the world and runs it. Registration has to come first, because the play keeps no ids from it:
 * both halves hash the same identifier strings again to name the same templates. Kits travel east
 * from the storage through loader and conveyor into the start station, which puts frames onto the
 * rails. While the ticks run, a callback looks at the colliders around two blocks of the line and
 * prints what it finds.
 */
#include "host/AssemblyLine.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/AssemblyLineExportTypes.h"
#include "host/AssemblyLineMachines.h"
#include "host/ContentHash.h"
#include "host/TemplateExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// Slot units of one rail piece (two items) and per tick; a piece is one block.
constexpr int32_t PIECE_LENGTH = 2250;
// At 25 units a tick an item crosses a piece of 2250 units in 90 ticks. The station and the rails
// are given the same pair of values.
constexpr int32_t RAIL_SPEED = 25;
// 100 kJ per started frame.
constexpr uint64_t ENERGY_PER_ITEM_KJ_FPM = 1000000;
// Twenty pieces starting at x -8 end at x 11. The play counts the ones that were placed and goes
// on only with the full number, since a gap would cut the line.
constexpr int32_t RAILS = 20;
// With two items to a piece, an item takes up 1125 units, or 45 ticks of travel. A run of 600
// ticks thus has room for about 13 items, so 40 kits outlast it.
constexpr int32_t KITS = 40;
// South of the pipe, in the air: nothing stands there.
constexpr int32_t LINE_Y = 150;
constexpr int32_t LINE_Z = 50;
constexpr int32_t STORAGE_X = -12;

// The hash ignores case, so the id depends only on the spelling; a template registered under one
// string is found again by hashing that string.
uint64_t contentId(const char* identifier) {
    return caseInsensitiveStringHash(identifier);
}

}  // namespace

void registerAssemblyLineContent(const NativeLibrary& library) {
    const uint64_t spline = contentId("sdc__base_al_rail");
    // The point count announced here is per variant: the loops below add exactly 2250 points to
    // each of the four, 9000 in all.
    library.get<native::RegisterSplineFn>("templateManager_registerSplineDataContainerTemplate")(
        spline, "_base_al_rail", 0, "Rail", PIECE_LENGTH);
    const auto addPoint = library.get<native::AddSplinePointFn>("templateManager_addSplineDataContainerPoint");
    // From the output end back along the piece, half a block above its floor.
    for (uint32_t variant = 0; variant < 4; ++variant) {
        for (int32_t i = 0; i < PIECE_LENGTH; ++i) {
            // Runs from 0.5 at i = 0 through 0 at i = 1125 to just above -0.5 at i = 2249; the end
            // itself is left to the first point of the piece behind. Without the cast the integer
            // division would give 0 for every i.
            const float along = 0.5f - static_cast<float>(i) / PIECE_LENGTH;
            // The variants are quarter turns of one straight line. Their first points lie at x
            // 0.5, z -0.5, x -0.5 and z 0.5 for variants 0 to 3, and the other horizontal axis
            // stays 0.
            const float point[3] = {variant == 0 ? along : variant == 2 ? -along : 0.0f, 0.5f,
                                    variant == 1 ? -along : variant == 3 ? along : 0.0f};
            const int64_t point_fpm[3] = {};
            const float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            addPoint(spline, variant, point, point_fpm, orientation);
        }
    }

    const uint64_t frame = contentId("alot__base_frame");
    const uint64_t weld = contentId("alpa__base_frame_weld");
    library.get<native::RegisterAlotFn>("templateManager_registerAssemblyLineObjectTemplate")(
        frame, "_base_frame", 0, "Frame", itemId("_base_frame_kit"));
    const auto addPart = library.get<native::AddAlotPartFn>("templateManager_addAssemblyLineObjectPart");
    const auto addColour =
        library.get<native::AddAlotColorVariantFn>("templateManager_addAssemblyLineObjectPartColorVariant");
    // Each part also comes painted, a litre of paint each (the machines' painter).
    const uint64_t paint = templateId(TemplateKind::Element, "_base_paint");
    // The index returned here, not the part id 1, is what the colour variants refer to; likewise
    // the brace's index goes into the weld action, so both parts must exist before those calls.
    const uint32_t base = addPart(frame, 1, 1, 0);
    addColour(frame, base, 11, 0, 0, 0);
    // Amounts are in ten-thousandths: 10000 is the one litre of paint, as 1000000 is 100 kJ in the
    // energy constant. The unpainted variants pass 0 for both element and amount.
    addColour(frame, base, 12, 2, paint, 10000);
    const uint32_t brace = addPart(frame, 2, 0, 0);
    addColour(frame, brace, 21, 1, 0, 0);
    addColour(frame, brace, 22, 3, paint, 10000);
    library.get<native::RegisterAlActionFn>("templateManager_registerAssemblyLineProducerActionTemplate")(
        weld, "_base_frame_weld", 0, "Weld the brace", frame, 0, static_cast<int32_t>(brace));
    library.get<native::AddAlActionItemFn>("templateManager_addAssemblyLineProducerActionItemRequirement")(
        weld, itemId("_base_xenoferrite_plates"), 2);
    library.get<native::AddAlotStageFn>("templateManager_addAssemblyLineObjectAssemblyStage")(frame, 1);
    library.get<native::AddAlotStageActionFn>("templateManager_addAssemblyLineObjectAssemblyStageAction")(frame, 1, 1,
                                                                                                         weld);
    library.get<native::SetAlotOfItemFn>("templateManager_itTypeSpecific_alStart_setALOT")(
        itemId("_base_frame_kit"), frame, itemId("_base_frame"));

    // The station's rail leaves from its own block into the next one east; the rail is
    // entered from the block west of it. The station takes its kits from a belt west of it.
    const int32_t here[3] = {0, 0, 0};
    // Offsets are relative to the building. A station at x -9 hands over from -9 to -8, and the
    // rail at -8 takes in from its west block -9 to itself: the same pair, which is what joins
    // neighbours.
    const int32_t east[3] = {1, 0, 0};
    const int32_t west[3] = {-1, 0, 0};
    library.get<native::AlStartDataFn>("templateManager_botTypeSpecific_AL_Start")(
        buildingId("_base_al_start"), PIECE_LENGTH, RAIL_SPEED, here, east, ENERGY_PER_ITEM_KJ_FPM, spline);
    library.get<native::AlRailDataFn>("templateManager_botTypeSpecific_AL_Rail")(
        buildingId("_base_al_rail"), PIECE_LENGTH, RAIL_SPEED, west, here, here, east, spline);
    library.get<native::EnableComponentFn>("templateManager_enableComponent_ConveyorConnectionManager")(
        buildingId("_base_al_start"));
    library.get<native::RegisterConveyorConnectionFn>(
        "templateManager_component_ConveyorConnectionManager_registerConnection")(buildingId("_base_al_start"), west,
                                                                                  here, 1);
    registerAssemblyLineMachineContent(library, spline);
}

uint64_t playAssemblyLine(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                          bool desync, bool paced) {
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", {STORAGE_X, LINE_Y, LINE_Z}, 0);
    const uint64_t loader =
        placeValidated(library, "_base_loader_i", {STORAGE_X + 1, LINE_Y, LINE_Z}, 0, OUTPUT_LOADER);
    const uint64_t belt = placeValidated(library, "_base_conveyor_i", {STORAGE_X + 2, LINE_Y, LINE_Z}, 0);
    const uint64_t start = placeValidated(library, "_base_al_start", {STORAGE_X + 3, LINE_Y, LINE_Z}, 0);
    int32_t rails = 0;
    for (int32_t i = 0; i < RAILS; ++i) {
        rails += placeValidated(library, "_base_al_rail", {STORAGE_X + 4 + i, LINE_Y, LINE_Z}, 0) != 0 ? 1 : 0;
    }
    std::printf("host: assembly line at (%d, %d, %d) east: storage %016llx, loader %016llx, conveyor %016llx, "
                "start %016llx, %d rails\n",
                STORAGE_X, LINE_Y, LINE_Z, static_cast<unsigned long long>(storage),
                static_cast<unsigned long long>(loader), static_cast<unsigned long long>(belt),
                static_cast<unsigned long long>(start), rails);
    // Nothing has run yet at this point, so the unchanged first tick is the right answer for a
    // caller that continues from the returned value.
    if (start == 0 || rails != RAILS) {
        return firstTick;
    }
    const std::array<int32_t, 3> overLoader = {STORAGE_X + 1, LINE_Y + 1, LINE_Z};
    powerFromFloor(library, overLoader, overLoader, player, playerInventory);
    const bool filled = fillWithItems(library, storageInventory(library, storage), itemId("_base_frame_kit"), KITS);
    library.get<native::SetAlotFn>("alStartEntity_setAlot")(start, player, contentId("alot__base_frame"));
    std::printf("host: the storage is filled with %d frame kits: %s; the start station makes frames\n", KITS,
                filled ? "yes" : "no");

    const auto query = library.get<native::QueryAlCollidersFn>("buildingManager_queryAssemblyLineObjectColliders");
    const auto populate =
        library.get<native::PopulateAlCollidersFn>("buildingManager_populateAssemblyLineColliderData");
    const auto details = library.get<native::AlItemDetailsFn>("AssemblyLineSystem_getAlItemDetails");
    playTicks(library, firstTick, SECONDS_OF_TICKS * 60, desync, paced, [&](uint64_t) {
        // The items near the middle of the line, as the host's colliders see them.
        uint32_t items = 0;
        uint64_t newestItem = 0;
        // Two looks cover the 20 rails: x starts at -8 and then 3, which puts the queried blocks
        // at -3 and 8.
        for (int32_t x = STORAGE_X + 4; x < STORAGE_X + 4 + RAILS; x += 11) {
            const int32_t at[3] = {x + 5, LINE_Y, LINE_Z};
            // A negative index ends the walk, whether the query finds no container or the last one
            // has no successor; the loop steps by the index that populate returns.
            for (int32_t container = query(at); container >= 0;) {
                std::array<native::AlColliderEntry, 64> entries{};
                const void* objectTemplate = nullptr;
                uint32_t count = 0;
                const int32_t next = populate(container, entries.data(), entries.size(), &objectTemplate, &count);
                items += count;
                for (uint32_t i = 0; i < count; ++i) {
                    // Takes the highest id as the newest item. Zero stands for no item seen, and
                    // then no details are asked for.
                    newestItem = std::max(newestItem, entries[i].itemId);
                }
                container = next;
            }
        }
        AlItemDetails newest{};
        if (newestItem != 0 && details(newestItem, &newest)) {
            std::printf("host:   assembly line: %u items seen, newest item %016llx: stage %u, %u actions, error %u\n",
                        items, static_cast<unsigned long long>(newestItem), newest.currentStageIdx,
                        newest.finishedActionCount, newest.errorCode);
        } else {
            std::printf("host:   assembly line: %u items seen\n", items);
        }
    });
    return firstTick + SECONDS_OF_TICKS * 60;
}

}  // namespace host
