/*
 * Exercises the exports behind a building's panels, one after the other, and prints what the
 * library reads back after each change. A storage is placed and filled from the player's
 * inventory, then the assembler is looked up by its anchor and its id goes to the colour, toggle
 * and general-data steps. The building statistics come last, so they include the storage placed
 * here. The record layouts below mirror what the library writes through untyped pointers, so their
 * sizes are asserted.
 */
#include "host/BuildingPanels.h"

#include <array>
#include <cstdio>
#include <vector>

#include "host/BuildingExportTypes.h"
#include "host/Inventories.h"
#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"

namespace host {
namespace {

// Where the base's storage stood before the player demolished it.
constexpr std::array<int32_t, 3> PANELS_STORAGE_AT = {-4, GROUND_Y, 3};
// The lookup goes by this exact anchor together with the assembler's template, so it has to follow
// the assembler if the base's layout changes.
constexpr std::array<int32_t, 3> PANELS_ASSEMBLER_AT = {1, GROUND_Y, 3};
constexpr int32_t PANELS_PLATES_RUNNING_IDX = 2;
constexpr uint32_t PANELS_SIMULATED_WITH_MESSAGES = 1;
constexpr uint32_t PANELS_STATS_COUNTERS = 16;

// The general-data record as the library writes it: packed, 58 bytes.
#pragma pack(push, 1)
struct PanelsGeneralData {
    // Each field already falls on its natural alignment (the box address at offset 32, the
    // rotation at 40). Packing therefore only drops the tail: without it the eight-byte alignment
    // would round 58 up to 64 and the assertion below would fail.
    uint64_t templateId;
    int32_t position[3];
    float centre[3];
    uint64_t box;
    float rotation[4];
    uint8_t orientationY;
    uint8_t itemMode;
};
#pragma pack(pop)
static_assert(sizeof(PanelsGeneralData) == 58);

// A building's box as the library copies it: minimum, size, maximum, the next box.
struct PanelsBox {
    int32_t min[3];
    int32_t size[3];
    int32_t max[3];
    // Spelled out to put the next address at offset 40: three vectors of 12 bytes make 36, and
    // four more reach the eight-byte boundary.
    int32_t padding;
    uint64_t next;
};
static_assert(sizeof(PanelsBox) == 48);

using GeneralDataFn = uint8_t (*)(uint64_t entityId, void* record);
using PopulateBoxFn = void (*)(const void* source, void* destination);
using SetColorFn = void (*)(uint64_t entityId, uint8_t red, uint8_t green, uint8_t blue, uint32_t reset);
using GetColorFn = void (*)(uint64_t entityId, uint8_t* red, uint8_t* green, uint8_t* blue);
using ToggleFn = void (*)(uint64_t entityId);
using BuildingStatsFn = void (*)(uint64_t* buildingCount, uint64_t* buildingPartCount, int32_t* counters,
                                 uint32_t capacity);
using SpawnHeightFn = int32_t (*)(int32_t x, int32_t z);

// The records sent since the last poll; the caller reads what concerns it.
std::vector<PollingEvent> panelsPoll(const NativeLibrary& library) {
    const auto poll = library.get<native::PollEventsFn>("pollingManager_pollEvents");
    std::vector<PollingEvent> all;
    std::vector<PollingEvent> records(256);
    int32_t count = 0;
    // One call fills at most 256 records, so the loop goes on until a call yields none. With 600
    // waiting, the calls bring 256, 256, 88 and then 0. A negative answer ends the loop too.
    while ((count = poll(records.data(), static_cast<int32_t>(records.size()))) > 0) {
        all.insert(all.end(), records.begin(), records.begin() + count);
    }
    return all;
}

void quickInsertIntoStorage(const NativeLibrary& library, uint64_t player, uint64_t inventory) {
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const auto split = library.get<native::ItemSplitFn>("itemSplitStackEvent_wrapper");
    const auto quickInsert = library.get<native::ItemQuickAllFn>("itemQuickInsertEvent_wrapper");
    const Inventories inventories(library);
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");

    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", PANELS_STORAGE_AT, 0);
    const uint64_t stored = storageInventory(library, storage);
    std::printf("host: placed a storage %016llx at (%d, %d, %d)\n", static_cast<unsigned long long>(storage),
                PANELS_STORAGE_AT[0], PANELS_STORAGE_AT[1], PANELS_STORAGE_AT[2]);
    // The slot is looked up by the plates' running index at the time of the move, so the call does
    // not depend on where they lie in the player's inventory.
    split(inventory, inventories.slotOf(inventory, PANELS_PLATES_RUNNING_IDX), stored, 0, 1, player, 1);
    std::printf("host: the player puts one plate into it; the player holds %u plates, the storage %u\n",
                count(inventory, plates, 0), count(stored, plates, 0));
    // The storage comes first here and the player's inventory second, the reverse of the split
    // above.
    const bool inserted = quickInsert(stored, inventory, player, PANELS_SIMULATED_WITH_MESSAGES);
    std::printf("host: the player quick-inserts into the storage: %s; the player holds %u plates, the storage %u\n",
                inserted ? "yes" : "no", count(inventory, plates, 0), count(stored, plates, 0));
    std::printf("host:   storage holds %s\n", inventories.describe(stored).c_str());
}

// Changes the assembler's colour, reads it back, counts the records the change caused, then resets
// it. The assembler keeps its template's colour afterwards.
void colourAndToggleAssembler(const NativeLibrary& library, uint64_t assembler) {
    const auto setColor = library.get<SetColorFn>("buildableEntity_setObjectColor");
    const auto getColor = library.get<GetColorFn>("buildableEntity_getObjectColor");
    const auto toggle = library.get<ToggleFn>("toggleBuildableEntity_processEvent");

    // Drains what earlier steps left behind; otherwise an older colour record of the same
    // assembler would be counted below.
    panelsPoll(library);
    setColor(assembler, 200, 120, 40, 0);
    uint8_t rgb[3] = {};
    getColor(assembler, &rgb[0], &rgb[1], &rgb[2]);
    int32_t colourRecords = 0;
    for (const PollingEvent& record : panelsPoll(library)) {
        // The kind is tested first, so the payload is read as an object update only when it is
        // one: the update type at offset 8, the entity at 16. Each match adds 1. Records about
        // anything else are dropped here and no later poll will bring them.
        colourRecords += record.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
                         record.get<uint64_t>(8) == GameObjectUpdate::OBJECT_COLOR &&
                         record.get<uint64_t>(16) == assembler;
    }
    std::printf("host: the assembler's colour is set to (%u, %u, %u); %d colour record(s) sent\n", rgb[0], rgb[1],
                rgb[2], colourRecords);
    // The last argument asks for the reset; the colour read back next shows what the zeros before
    // it led to.
    setColor(assembler, 0, 0, 0, 1);
    getColor(assembler, &rgb[0], &rgb[1], &rgb[2]);
    std::printf("host: reset to its template's colour: (%u, %u, %u)\n", rgb[0], rgb[1], rgb[2]);
    // Two toggles cancel out, so the assembler leaves this step in the state it entered with.
    toggle(assembler);
    toggle(assembler);
    std::printf("host: the player switches the assembler off and on again\n");
}

void printGeneralData(const NativeLibrary& library, uint64_t assembler) {
    const auto generalData = library.get<GeneralDataFn>("buildingManager_getBuildableEntityGeneralData");
    const auto populateBox = library.get<PopulateBoxFn>("buildingManager_populateAABB");
    PanelsGeneralData data{};
    // Anything but 1 means that there is no record to print, for instance when the assembler was
    // not found, and the box chain is not walked.
    if (generalData(assembler, &data) != 1) {
        std::printf("host: the assembler has no general data\n");
        return;
    }
    std::printf("host: the assembler's general data: template %016llx%s, at (%d, %d, %d), centre (%.1f, %.1f, "
                "%.1f), orientation %u, item mode %u\n",
                static_cast<unsigned long long>(data.templateId),
                data.templateId == templateId(TemplateKind::BuildableObject, "_base_assembler_i") ? " (assembler)"
                                                                                                   : "",
                data.position[0], data.position[1], data.position[2], data.centre[0], data.centre[1],
                data.centre[2], data.orientationY, data.itemMode);
    // The box chain, as the host walks it through the library.
    int32_t boxes = 0;
    // Box addresses are carried as integers and 0 ends the chain. The limit of 16 keeps a chain
    // that never reaches 0 from looping forever.
    for (uint64_t at = data.box; at != 0 && boxes < 16; ++boxes) {
        PanelsBox box{};
        // The library copies the box into a local, so the host never reads through the address
        // itself and takes the next one from the copy.
        populateBox(reinterpret_cast<const void*>(at), &box);
        std::printf("host:   box %d: from (%d, %d, %d) size (%d, %d, %d)\n", boxes, box.min[0], box.min[1],
                    box.min[2], box.size[0], box.size[1], box.size[2]);
        at = box.next;
    }
}

}  // namespace

// Leaves its marks on the world: the new storage stays, with the plates moved into it.
void showBuildingPanels(const NativeLibrary& library, uint64_t player, uint64_t inventory) {
    quickInsertIntoStorage(library, player, inventory);

    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    const uint64_t assembler =
        findByAnchor(PANELS_ASSEMBLER_AT.data(), templateId(TemplateKind::BuildableObject, "_base_assembler_i"));
    std::printf("host: the assembler %016llx at (%d, %d, %d)\n", static_cast<unsigned long long>(assembler),
                PANELS_ASSEMBLER_AT[0], PANELS_ASSEMBLER_AT[1], PANELS_ASSEMBLER_AT[2]);
    colourAndToggleAssembler(library, assembler);
    printGeneralData(library, assembler);

    uint64_t buildings = 0;
    uint64_t parts = 0;
    // Zeroed, and passed along with its capacity, so categories the library does not fill print as
    // 0 and add nothing to the sum.
    std::array<int32_t, PANELS_STATS_COUNTERS> counters{};
    library.get<BuildingStatsFn>("buildingManager_populateBuildingStats")(&buildings, &parts, counters.data(),
                                                                          PANELS_STATS_COUNTERS);
    std::printf("host: building statistics: %llu buildings, %llu building parts, built by category:",
                static_cast<unsigned long long>(buildings), static_cast<unsigned long long>(parts));
    // Summed in 64 bits so that the total cannot overflow a single counter's type. The building
    // count is cast to signed before it is subtracted: 12 built and 9 standing gives 3 demolished.
    int64_t built = 0;
    for (const int32_t counter : counters) {
        std::printf(" %d", counter);
        built += counter;
    }
    // Constructions are counted for good: what was demolished since is among them.
    std::printf(" (%lld built, %lld of them demolished since)\n", static_cast<long long>(built),
                static_cast<long long>(built - static_cast<int64_t>(buildings)));
    std::printf("host: a character spawns at the origin at height %d\n",
                library.get<SpawnHeightFn>("buildingManager_getCharacterSpawnHeigthForXZ")(0, 0));
}

}  // namespace host
