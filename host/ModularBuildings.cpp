/*
 * Walks one modular factory through its states and prints the answer to each request. Enabling is
 * asked twice, before and after the two modules are placed, and demolition twice, while enabled
 * and after disabling, so each pair shows what the change between them does. The rebuild comes
 * after the factory is disabled, because playModularConstruction requires that. Refusals arrive in
 * two ways: setState writes a code through its pointer, while demolition reports through the
 * registered message callback and lastModularMessage.
 */
#include "host/ModularBuildings.h"

#include <array>
#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/ModularConstruction.h"
#include "host/ModularExportTypes.h"
#include "host/Placement.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr std::array<int32_t, 3> FACTORY_AT = MODULAR_FACTORY_AT;
// Ten blocks east of the factory, at the same height and z.
constexpr std::array<int32_t, 3> PLATFORM_AT = {-30, 180, -40};

// Written by the error callback. It lives at namespace scope because a lambda passed as a plain
// function pointer can't capture, and because the callback stays registered after
// playModularBuildings returns.
int32_t lastModularMessage = 0;
uint64_t placedFactory = 0;

std::array<int32_t, 3> offset(std::array<int32_t, 3> at, int32_t x, int32_t y, int32_t z) {
    return {at[0] + x, at[1] + y, at[2] + z};
}

}  // namespace

uint64_t playModularBuildings(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync,
                              bool paced) {
    const auto setState = library.get<native::ModularSetStateFn>("modularEntityBase_setState");
    const auto moduleCounts = library.get<native::ModularModuleCountsFn>("modularEntityBase_populateModuleCountArray");
    const auto baseOfModule = library.get<native::ModuleBaseFn>("modularEntityModule_getBaseEntityId");
    const auto demolish = library.get<native::DemolishFn>("buildingManager_demolishBuildableWrapper");
    const auto setStrutState = library.get<native::StrutSetStateFn>("strutManager_setExternalState");
    const auto strutState = library.get<native::StrutGetStateFn>("strutManager_getState");
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastModularMessage = code; });

    auto switchFactory = [&](uint64_t factory, bool enable) {
        uint16_t code = 0;
        int32_t values[4] = {};
        const uint8_t changed =
            setState(factory, enable ? 1 : 0, player, &code, &values[0], &values[1], &values[2], &values[3]);
        std::printf("host: %s the modular factory: %s", enable ? "enabling" : "disabling", changed == 1 ? "yes" : "no");
        if (changed != 1) {
            std::printf(", code %u", code);
        }
        std::printf("\n");
    };
    auto tryDemolish = [&](uint64_t factory) {
        // Cleared first, so that the message printed below can't be left over from an earlier
        // call; 0 means none came.
        lastModularMessage = 0;
        const uint8_t demolished = demolish(factory, player, 0, 1);
        std::printf("host: the player demolishes the modular factory: %s, message %d\n",
                    demolished == 1 ? "yes" : "no", lastModularMessage);
    };

    const uint64_t factory = placeValidated(library, "_base_modular_factory", FACTORY_AT, 0);
    std::printf("host: placed a modular factory %016llx at (%d, %d, %d)\n", static_cast<unsigned long long>(factory),
                FACTORY_AT[0], FACTORY_AT[1], FACTORY_AT[2]);
    // Kept even when later steps are refused, so sampleModularFactory answers with whatever
    // placeValidated gave.
    placedFactory = factory;
    switchFactory(factory, true);
    // Both modules sit three blocks above the factory's origin, at (-40, 183, -40) and (-37, 183,
    // -37). Their last arguments, 0 and 1, recur in the pushes of startFactoryRebuild, which
    // describe this same layout; change them together.
    const uint64_t power = placeValidated(library, "_base_factory_module", offset(FACTORY_AT, 0, 3, 0), 0, 0);
    const uint64_t fabricator = placeValidated(library, "_base_fabricator_module", offset(FACTORY_AT, 3, 3, 3), 0, 1);
    std::printf("host: placed a factory module and a fabricator module on its roof: %s\n",
                baseOfModule(power) == factory && baseOfModule(fabricator) == factory ? "both attached"
                                                                                     : "not attached");
    switchFactory(factory, true);
    int32_t counts[2] = {};
    uint64_t countsHash = 0;
    moduleCounts(factory, counts, 2, 0, &countsHash);
    std::printf("host: the factory's modules: %d factory module(s), %d fabricator module(s)\n", counts[0], counts[1]);
    tryDemolish(factory);
    switchFactory(factory, false);
    tryDemolish(factory);
    playModularConstruction(library, factory);

    const uint64_t platform = placeValidated(library, "_base_strut_platform", PLATFORM_AT, 0);
    // The state is read back through strutState for the print, as it need not equal the 0 passed
    // here.
    setStrutState(platform, 0);
    std::printf("host: placed a strut platform %016llx at (%d, %d, %d), its struts removed: state %u\n",
                static_cast<unsigned long long>(platform), PLATFORM_AT[0], PLATFORM_AT[1], PLATFORM_AT[2],
                strutState(platform));
    playTicks(library, firstTick, 60, desync, paced);
    return firstTick + 60;
}

uint64_t sampleModularFactory() {
    return placedFactory;
}

}  // namespace host
