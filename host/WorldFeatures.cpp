/*
 * Builds a small set of world buildings through the native library's exports, then runs 720 ticks
 * over them and prints what the pod and the scanner have done. Both public play functions go
 * through one set-up, which calls the pod last, once all else is in place. The library talks back
 * through callbacks that cannot capture, so the list of scanned chunks and the last message code
 * live outside the functions. The scan callbacks have to be registered before the set-up places a
 * scanner. After that the printing step polls the beacon and the scanner by the ids the set-up
 * answered.
 */
#include "host/WorldFeatures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <set>
#include <vector>

#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/ModularExportTypes.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// Counted in ticks as 12 * 60 = 720, which is also how far the answered tick moves on.
constexpr uint64_t FEATURE_SECONDS = 12;
// The floor's corner, high over the start area's west.
constexpr int32_t FEATURE_X = -110;
constexpr int32_t FEATURE_Y = 229;
constexpr int32_t FEATURE_Z = 90;
// Building parts along each side: x runs from -110 to -99 and z from 90 to 101, 144 parts in all.
constexpr int32_t FEATURE_FLOOR = 12;
// The beacon stands in the floor's middle, its roof two blocks over its top.
constexpr int32_t BEACON_X = FEATURE_X + 5;
constexpr int32_t BEACON_Z = FEATURE_Z + 5;
// Comes to 229 + 1 + 2 + 2 = 234, with the beacon itself placed at 230. The set-up places the roof
// at this height and the printing step looks for it there, so both must use this constant.
constexpr int32_t BEACON_ROOF_Y = FEATURE_Y + 1 + 2 + 2;
// One for each of the two connections in placeScanner: burner to pole, and pole to power module.
constexpr int32_t FEATURE_POWER_LINES = 2;
constexpr int32_t FEATURE_BIOMASS = 20;
constexpr uint8_t SAPLINGS = 3;

#pragma pack(push, 1)
struct BeaconRecord {
    uint8_t header[6];
    uint8_t unused0[2];
    int32_t lastVoxelWithDestruction;
    uint8_t beaconHasBeenActivated;
    uint8_t dropPodHasLanded;
    uint8_t descentCreatesCrater;
    uint8_t unused1;
};
// Same contract as the beacon's record: 6 + 1 + 1 bytes, four 8-byte fields and two 4-byte fields
// make 8 + 32 + 8 = 48.
struct ScannerRecord {
    uint8_t header[6];
    uint8_t isFinished;
    uint8_t unused0;
    uint64_t powerEntityId;
    uint64_t currentChunkId;
    int64_t scanSpeedMultiplier_fpm;
    int64_t powerCostMultiplier_fpm;
    float scanProgress;
    int32_t totalScanRange;
};
#pragma pack(pop)
// Stops the build when an edit to a record changes its size. It does not notice two fields of
// equal size changing places.
static_assert(sizeof(BeaconRecord) == 16 && sizeof(ScannerRecord) == 48);

using BeaconPollingFn = bool (*)(uint64_t entityId, BeaconRecord* record);
using ScannerPollingFn = bool (*)(uint64_t entityId, ScannerRecord* record);
using IsChunkScannedFn = uint8_t (*)(uint64_t chunkId);
using ScanChunkFn = void (*)(uint64_t chunkId);
using RegisterIsChunkScannedFn = void (*)(IsChunkScannedFn callback);
using RegisterScanChunkFn = void (*)(ScanChunkFn callback);
using BuildableInteractionFn = void (*)(uint64_t entityId, uint32_t interactionKind, uint64_t characterNameHash);
using SetSignTextFn = bool (*)(uint64_t entityId, const uint8_t* bytes, int32_t length, uint32_t useAutoTextSize,
                               float textMinSize, float textMaxSize);
using SignTextLengthFn = int32_t (*)(uint64_t entityId);
using GetSignTextFn = void (*)(uint64_t entityId, uint8_t* buffer, int32_t capacity, uint8_t* useAutoTextSize,
                               float* textMinSize, float* textMaxSize);

// The chunks the library had the host mark scanned, in order; the host keeps them.
std::vector<uint64_t>& scannedChunks() {
    // A function-local static, so that callbacks without captures can reach it; it is constructed
    // on first use.
    static std::vector<uint64_t> chunks;
    return chunks;
}

// Written by the error callback and not reset between prints, so the same code shows each second
// until another one arrives.
int32_t lastFeatureMessage = 0;

struct WorldFeatureIds {
    uint64_t beacon = 0;
    uint64_t scanner = 0;
};

uint64_t place(const NativeLibrary& library, const char* identifier, std::array<int32_t, 3> at) {
    return placeValidated(library, identifier, at, 0);
}

// The scanner with its three modules, joined to a burner through a pole, switched on.
uint64_t placeScanner(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // Comes to (-109, 230, 91): one part in from the floor's corner and one block above it. The
    // modules, the pole and the burner are all placed relative to it.
    const std::array<int32_t, 3> at = {FEATURE_X + 1, FEATURE_Y + 1, FEATURE_Z + 1};
    const uint64_t scanner = place(library, "_base_chunk_scanner", at);
    // Each module names its node of the scanner's roof: power 0, speed 1, range 2.
    const uint64_t power = placeValidated(library, "_base_scanner_power_module", {at[0], at[1] + 1, at[2]}, 0, 0);
    placeValidated(library, "_base_scanner_speed_module", {at[0] + 1, at[1] + 1, at[2]}, 0, 1);
    placeValidated(library, "_base_scanner_range_module", {at[0], at[1] + 1, at[2] + 1}, 0, 2);
    // The pole and the burner stand in the air south of the floor.
    const uint64_t pole = place(library, "_base_power_pole_i", {at[0] - 1, at[1] + 3, at[2] - 4});
    const uint64_t burner = place(library, "_base_burner_generator_i", {at[0] + 2, at[1] + 3, at[2] - 4});
    // The lines go into the player's inventory before the connections below, which name the player
    // and this item.
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem,
                                                                              FEATURE_POWER_LINES, 0);
    const auto connect = library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
    bool joined = true;
    for (const auto& line : {std::array<uint64_t, 2>{burner, pole}, std::array<uint64_t, 2>{pole, power}}) {
        int32_t kind = -1;
        uint64_t item = 0;
        // The call stands left of the && so that the second connection is tried even when the
        // first one failed; joined stays true only if both succeed.
        joined = connect(player, lineItem, line[0], line[1], &kind, &item) && joined;
    }
    // The biomass goes into the player's inventory first, because the quick insert that follows is
    // given only the burner and the player, not an item or an amount.
    const bool fuelled =
        fillWithItems(library, playerInventory, templateId(TemplateKind::Item, "_base_biomass"), FEATURE_BIOMASS);
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(burner, player);
    uint16_t code = 0;
    int32_t values[4] = {};
    // Comes after the modules, the lines and the fuel. The answer counts as switched on only when
    // it is exactly 1; otherwise the printed code is what tells more.
    const uint8_t enabled = library.get<native::ModularSetStateFn>("modularEntityBase_setState")(
        scanner, 1, player, &code, &values[0], &values[1], &values[2], &values[3]);
    std::printf("host:   chunk scanner %016llx with power, speed and range modules; joined to a burner through a "
                "pole: %s, biomass: %s, switched on: %s (code %u)\n",
                static_cast<unsigned long long>(scanner), joined ? "yes" : "no", fuelled ? "yes" : "no",
                enabled == 1 ? "yes" : "no", code);
    return scanner;
}

// Sets the sign's text and reads it back as the host shows it.
void writeSign(const NativeLibrary& library, uint64_t sign) {
    static const char TEXT[] = "Drop zone: keep clear";
    const auto* bytes = reinterpret_cast<const uint8_t*>(TEXT);
    // The length goes without the terminating zero: sizeof(TEXT) is 22, so 21 bytes are passed.
    const bool set = library.get<SetSignTextFn>("signEntity_setSignText")(sign, bytes, sizeof(TEXT) - 1, 1, 6.0f,
                                                                          24.0f);
    const int32_t length = library.get<SignTextLengthFn>("signEntity_getSignTextLength")(sign);
    // Zeroed, and offered to the library as 63 bytes, so the last byte stays zero and the text can
    // be printed as a C string.
    char read[64] = {};
    uint8_t autoSize = 0;
    float minSize = 0.0f;
    float maxSize = 0.0f;
    library.get<GetSignTextFn>("signEntity_getSignText")(sign, reinterpret_cast<uint8_t*>(read),
                                                         static_cast<int32_t>(sizeof(read) - 1), &autoSize, &minSize,
                                                         &maxSize);
    std::printf("host:   sign %016llx: text set %s, %d bytes read back \"%s\", auto size %u from %.0f to %.0f\n",
                static_cast<unsigned long long>(sign), set ? "yes" : "no", length, read, autoSize,
                static_cast<double>(minSize), static_cast<double>(maxSize));
}

// The floor and everything on it, the beacon's pod called down; answers the ids.
WorldFeatureIds setUpWorldFeatures(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // Stays registered after the set-up, so that codes raised while the ticks run reach the
    // printed line too.
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastFeatureMessage = code; });
    // The floor, then the beacon in its middle under a roof of four parts.
    for (int32_t x = 0; x < FEATURE_FLOOR; ++x) {
        for (int32_t z = 0; z < FEATURE_FLOOR; ++z) {
            place(library, "_base_floor_i", {FEATURE_X + x, FEATURE_Y, FEATURE_Z + z});
        }
    }
    const uint64_t beacon = place(library, "_base_emergency_beacon", {BEACON_X, FEATURE_Y + 1, BEACON_Z});
    // Covers x -105 and -104, z 95 and 96, the same four anchors that playWorldFeatures looks up
    // each time it prints.
    for (int32_t x = 0; x < 2; ++x) {
        for (int32_t z = 0; z < 2; ++z) {
            place(library, "_base_floor_i", {BEACON_X + x, BEACON_ROOF_Y, BEACON_Z + z});
        }
    }
    std::printf("host: world features on a floor of %d x %d building parts at (%d, %d, %d); emergency beacon "
                "%016llx at (%d, %d, %d) under a roof of 4 building parts\n",
                FEATURE_FLOOR, FEATURE_FLOOR, FEATURE_X, FEATURE_Y, FEATURE_Z, static_cast<unsigned long long>(beacon),
                BEACON_X, FEATURE_Y + 1, BEACON_Z);
    const uint64_t scanner = placeScanner(library, player, playerInventory);
    const uint64_t sign = place(library, "_base_sign", {FEATURE_X + 9, FEATURE_Y + 1, FEATURE_Z + 1});
    writeSign(library, sign);
    const uint64_t lamp = place(library, "_base_lamp", {FEATURE_X + 10, FEATURE_Y + 1, FEATURE_Z + 1});
    const auto interact = library.get<BuildableInteractionFn>("buildableObjectInteraction_processEvent");
    interact(lamp, 0, player);
    // The interaction is a toggle, so the second call undoes the first and leaves the lamp on.
    interact(lamp, 0, player);
    std::printf("host:   lamp %016llx switched off and on again\n", static_cast<unsigned long long>(lamp));
    for (uint8_t i = 0; i < SAPLINGS; ++i) {
        // Every second block along x, at -109, -107 and -105, in the row z = 100.
        place(library, "_base_sapling", {FEATURE_X + 1 + 2 * i, FEATURE_Y + 1, FEATURE_Z + 10});
    }
    std::printf("host:   %u saplings planted, growing for 5 seconds\n", SAPLINGS);

    // Calls the pod down. It comes last, so the floor, the roof and the other buildings stand
    // before the descent starts.
    interact(beacon, 0, player);
    return {beacon, scanner};
}

}  // namespace

void registerScanCallbacks(const NativeLibrary& library) {
    // The list outlives a game within the process; without this, chunks scanned in an earlier game
    // would be answered as scanned in the next.
    scannedChunks().clear();
    library.get<RegisterIsChunkScannedFn>("ScanningSystem_registerIsChunkScannedCB")([](uint64_t chunk) -> uint8_t {
        for (const uint64_t scanned : scannedChunks()) {
            if (scanned == chunk) {
                return 1;
            }
        }
        return 0;
    });
    // Chunks are appended as they are reported, with no check for duplicates, so the printed count
    // is the number of reports.
    library.get<RegisterScanChunkFn>("ScanningSystem_registerScanChunkCB")(
        [](uint64_t chunk) { scannedChunks().push_back(chunk); });
}

uint64_t playWorldFeatures(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                           uint64_t firstTick, bool desync, bool paced) {
    registerScanCallbacks(library);

    const WorldFeatureIds ids = setUpWorldFeatures(library, player, playerInventory);
    const uint64_t beacon = ids.beacon;
    const uint64_t scanner = ids.scanner;
    const auto beaconPolling = library.get<BeaconPollingFn>("emergencyBeaconEntity_queryPollingData");
    const auto scannerPolling = library.get<ScannerPollingFn>("scanningEntity_queryPollingData");
    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    const uint64_t floorPart = templateId(TemplateKind::BuildableObject, "_base_floor_i");
    const uint64_t debrisRock = templateId(TemplateKind::BuildableObject, "_base_debris_rock");
    // The shift rounds down for negative positions as well: -109 >> 5 is -4, where -109 / 32 would
    // give -3. The z position 91 gives chunk 2.
    const int32_t scannerChunkX = (FEATURE_X + 1) >> 5;
    const int32_t scannerChunkZ = (FEATURE_Z + 1) >> 5;
    playTicks(library, firstTick, FEATURE_SECONDS * 60, desync, paced, [&](uint64_t) {
        // Zeroed before each poll, so a poll that writes nothing prints zeros and not leftovers.
        BeaconRecord pod{};
        beaconPolling(beacon, &pod);
        int32_t roofLeft = 0;
        for (int32_t x = 0; x < 2; ++x) {
            for (int32_t z = 0; z < 2; ++z) {
                const int32_t at[3] = {BEACON_X + x, BEACON_ROOF_Y, BEACON_Z + z};
                roofLeft += findByAnchor(at, floorPart) != 0 ? 1 : 0;
            }
        }
        int32_t debris = 0;
        for (int32_t x = 0; x < FEATURE_FLOOR; ++x) {
            for (int32_t z = 0; z < FEATURE_FLOOR; ++z) {
                // Searches the floor's own layer and one layer below and above it, y 228 to 230,
                // which makes 12 * 12 * 3 = 432 lookups per print.
                for (int32_t y = FEATURE_Y - 1; y <= FEATURE_Y + 1; ++y) {
                    const int32_t at[3] = {FEATURE_X + x, y, FEATURE_Z + z};
                    debris += findByAnchor(at, debrisRock) != 0 ? 1 : 0;
                }
            }
        }
        ScannerRecord scan{};
        scannerPolling(scanner, &scan);
        // The ring of the current chunk: its distance from the scanner's own chunk.
        int32_t ring = -1;
        // An id with all bits set means there is no current chunk, and the ring then prints as -1.
        if (scan.currentChunkId != ~uint64_t{0}) {
            // The low 32 bits hold the chunk's x and the high 32 bits its z; the casts bring back
            // their signs. Chunk (-3, 4) seen from the scanner's (-4, 2) gives dx 1 and dz 2, so
            // ring 2: rings are squares, not circles.
            const auto dx = static_cast<int32_t>(static_cast<uint32_t>(scan.currentChunkId)) - scannerChunkX;
            const auto dz = static_cast<int32_t>(static_cast<uint32_t>(scan.currentChunkId >> 32)) - scannerChunkZ;
            ring = std::max(std::abs(dx), std::abs(dz));
        }
        std::printf("host:   pod: called %u, landed %u, crater %u, last layer destroyed %d, roof parts destroyed %d, "
                    "%d debris (message %d); scanner: ring %d, chunk %016llx at %.2f, %zu chunks scanned, finished "
                    "%u\n",
                    pod.beaconHasBeenActivated, pod.dropPodHasLanded, pod.descentCreatesCrater,
                    pod.lastVoxelWithDestruction, 4 - roofLeft, debris, lastFeatureMessage, ring,
                    static_cast<unsigned long long>(scan.currentChunkId), static_cast<double>(scan.scanProgress),
                    scannedChunks().size(), scan.isFinished);
    });
    return firstTick + FEATURE_SECONDS * 60;
}

void placeSavedWorldFeatures(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // No chunk counts as scanned: the answers do not depend on what the host kept, which
    // the save does not hold.
    library.get<RegisterIsChunkScannedFn>("ScanningSystem_registerIsChunkScannedCB")(
        [](uint64_t) -> uint8_t { return 0; });
    // Scanned chunks are still collected, but the answer registered above does not look at them.
    library.get<RegisterScanChunkFn>("ScanningSystem_registerScanChunkCB")(
        [](uint64_t chunk) { scannedChunks().push_back(chunk); });
    // Runs no ticks and drops the ids; the caller decides when the placed features start to move.
    setUpWorldFeatures(library, player, playerInventory);
}

}  // namespace host
