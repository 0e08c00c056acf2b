/*
 * Builds a research station with its supplies and keeps it researching for 20 seconds of ticks,
 * printing its state each second. placeResearchStation answers the station's id or 0, and on 0
 * playResearch runs no tick. The active research is kept in two places, the library and the host's
 * save data, and registerResearch sets both together. When the library reports a completion, the
 * callback in playResearch posts it under the id still noted in the save data and only then
 * registers the next research.
 */
#include "host/Research.h"

#include <cstdio>
#include <string>

#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/ResearchExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t RESEARCH_SECONDS = 20;
constexpr int32_t STORED_SCIENCE_PACKS = 20;
constexpr int32_t BURNER_BIOMASS = 10;
// One line joins the burner to the pole, the other the pole to the station.
constexpr int32_t RESEARCH_POWER_LINES = 2;
// Items players craft are counted per running index below this.
constexpr uint32_t STAT_ITEM_INDICES = 512;
// The running index whose producer count is printed as plates.
constexpr int32_t PLATES_RUNNING_IDX = 2;

// The last refusal the library told the player of.
int32_t lastResearchMessage = 0;

// For printing only. It knows the two researches this scene makes active; any other id gives
// "none".
const char* researchName(uint64_t research) {
    if (research == templateId(TemplateKind::Research, "_base_research_basics")) {
        return "Research basics";
    }
    if (research == templateId(TemplateKind::Research, "_base_research_mining")) {
        return "Mining research";
    }
    return "none";
}

}  // namespace

// Places all buildings first, then joins, fuels and fills them, as those steps need the buildings'
// ids. If a building is missing it answers 0 early, and those already placed stay where they are.
uint64_t placeResearchStation(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                              std::array<int32_t, 3> at) {
    const auto east = [&at](int32_t blocks) { return std::array<int32_t, 3>{at[0] + blocks, at[1], at[2]}; };
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", east(0), 0);
    bool placed = placeValidated(library, "_base_loader_i", east(1), FACING_EAST, OUTPUT_LOADER) != 0;
    // The call stands before the && so that each building is tried even after an earlier one
    // failed. The other way round, the first failure would skip the rest.
    placed = placeValidated(library, "_base_conveyor_i", east(2), 0) != 0 && placed;
    placed = placeValidated(library, "_base_loader_i", east(3), FACING_WEST, INPUT_LOADER) != 0 && placed;
    const uint64_t station = placeValidated(library, "_base_research_station", east(4), 0);
    // The pole and the burner east of the station, clear of the floor over the loaders.
    const uint64_t pole = placeValidated(library, "_base_power_pole_i", east(6), 0);
    const uint64_t burner = placeValidated(library, "_base_burner_generator_i", east(8), 0);
    placed = placed && storage != 0 && station != 0 && pole != 0 && burner != 0;
    // The two points lie one block above the two loaders: for a line at (40, 185, 80) they are
    // (41, 186, 80) and (43, 186, 80).
    placed = powerFromFloor(library, {at[0] + 1, at[1] + 1, at[2]}, {at[0] + 3, at[1] + 1, at[2]}, player,
                            playerInventory) &&
             placed;
    if (!placed) {
        std::printf("host: research station line at (%d, %d, %d): not all placed\n", at[0], at[1], at[2]);
        return 0;
    }
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem,
                                                                              RESEARCH_POWER_LINES, 0);
    // The library takes a plain function pointer, so the lambda can capture nothing and leaves the
    // code in a file-level variable. It is registered before the first connection, so that the
    // code of a refusal is there to print, and it stays registered afterwards.
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastResearchMessage = code; });
    const auto connect = library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
    bool joined = true;
    // A refused pair does not end the loop, so the second connection is still tried and reported.
    for (const auto& [from, to] : {std::array<uint64_t, 2>{burner, pole}, std::array<uint64_t, 2>{pole, station}}) {
        int32_t kind = -1;
        uint64_t item = 0;
        if (!connect(player, lineItem, from, to, &kind, &item)) {
            std::printf("host:   power line refused (kind %d, message %d)\n", kind, lastResearchMessage);
            joined = false;
        }
    }
    // The biomass has to be in the player's inventory before the quick insert below, which is
    // given only the burner and the player and no item.
    const bool fuelled =
        fillWithItems(library, playerInventory, templateId(TemplateKind::Item, "_base_biomass"), BURNER_BIOMASS);
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(burner, player);
    const bool stocked = fillWithItems(library, storageInventory(library, storage),
                                       templateId(TemplateKind::Item, "_base_science_pack_i"), STORED_SCIENCE_PACKS);
    std::printf("host: research station %016llx at (%d, %d, %d), fed by a loader from a storage of %d science packs "
                "(%s), powered through a pole by a burner generator: lines %s, burner fuelled %s\n",
                static_cast<unsigned long long>(station), at[0] + 4, at[1], at[2], STORED_SCIENCE_PACKS,
                stocked ? "stocked" : "not stocked", joined ? "joined" : "not joined", fuelled ? "yes" : "no");
    // A station that stands but lacks a power line or its items counts as failed too, so the
    // caller does not spend ticks on a line that cannot research.
    return joined && fuelled && stocked ? station : 0;
}

// The library and saved get the same id and level here. They must not drift apart, since
// playResearch takes the id from saved to ask for the progress and to choose what comes next.
void registerResearch(const NativeLibrary& library, HostSaveData& saved, const char* research, int32_t level) {
    const uint64_t id = templateId(TemplateKind::Research, research);
    library.get<native::RegisterActiveResearchFn>("researchManager_registerActiveResearchFromManaged")(id, level);
    saved.activeResearch = id;
    saved.activeResearchLevel = static_cast<uint64_t>(level);
    std::printf("host: research %s made active at level %d\n", researchName(id), level);
}

uint64_t playResearch(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                      bool desync, bool paced, HostSaveData& saved) {
    const uint64_t station = placeResearchStation(library, player, playerInventory, RESEARCH_LINE_AT);
    // Without a station saved keeps its old values, and firstTick is still the next tick to run.
    if (station == 0) {
        return firstTick;
    }
    registerResearch(library, saved, "_base_research_basics", 0);
    const auto registerActive =
        library.get<native::RegisterActiveResearchFn>("researchManager_registerActiveResearchFromManaged");
    const auto complete = library.get<native::CheckActiveResearchCompleteFn>("researchManager_checkActiveResearchComplete");
    const auto postComplete =
        library.get<native::PostProcessResearchCompleteFn>("researchManager_postProcessResearchComplete");
    const auto progress = library.get<native::ResearchProgressFn>("researchManager_getProgressForUI");
    const auto polling = library.get<native::ResearchEntityPollingFn>("researchEntity_queryPollingData");
    const auto produced = library.get<native::StatItemCounterFn>("statManager_getProducerCreatedItemCounter");
    const auto crafted = library.get<native::StatItemCounterFn>("statManager_getPlayerCreatedItemCounter");
    // The level for the next registration of the mining research. It counts up only when mining
    // itself completes, not when the basics do.
    int32_t miningLevel = 0;
    // 20 seconds of 60 ticks make 1200 ticks. The callback holds references to the locals of this
    // function, so it must not be kept beyond this call.
    playTicks(library, firstTick, RESEARCH_SECONDS * 60, desync, paced, [&](uint64_t) {
        // Both records start zeroed, and room for one slot is passed, so only the station's first
        // item slot is printed.
        ResearchEntityPollingData record{};
        ItemBufferPollingData slot{};
        polling(station, &record, &slot, 1);
        int64_t craftedItems = 0;
        // Adds up the running indices 0 to 511, so the total covers all item kinds in that range
        // and not a single one.
        for (uint32_t i = 0; i < STAT_ITEM_INDICES; ++i) {
            craftedItems += crafted(i);
        }
        std::printf("host:   research %s: progress %.3f; station: state %u, %u science packs, buffer %u; plates "
                    "produced %lld, items crafted %lld\n",
                    researchName(saved.activeResearch), static_cast<double>(progress(saved.activeResearch)),
                    record.currentState, slot.itemCount, record.bufferedScienceProgress[0],
                    static_cast<long long>(produced(PLATES_RUNNING_IDX)), static_cast<long long>(craftedItems));
        if (!complete()) {
            return;
        }
        // Posted while saved still names the finished research, as registerResearch below
        // overwrites it.
        postComplete(saved.activeResearch);
        std::printf("host: research %s complete\n", researchName(saved.activeResearch));
        // After the basics this branch is skipped and mining starts at level 0. When that
        // completes the level becomes 1, at the next completion 2, and so on.
        if (saved.activeResearch == templateId(TemplateKind::Research, "_base_research_mining")) {
            ++miningLevel;
            // The same research again: none first, so that it starts anew at its next level.
            registerActive(0, 0);
        }
        registerResearch(library, saved, "_base_research_mining", miningLevel);
    });
    return firstTick + RESEARCH_SECONDS * 60;
}

}  // namespace host
