/*
 * Drives one rebuild from request to cancellation through the library's construction calls.
 * startFactoryRebuild describes the wanted layout and starts the work; playModularConstruction
 * then reads the needed items, the construction objects and the general flags, and stops it. Those
 * reads have to stay between start and stop to show a running construction. No ticks are played in
 * between, so the output shows the rebuild as it stands right after its start.
 */
#include "host/ModularConstruction.h"

#include <cstdio>
#include <string>

#include "host/ModularExportTypes.h"
#include "host/SampleContent.h"

namespace host {
namespace {

// Up to this many material and rubble entries, and the end marker.
constexpr uint32_t CONSTRUCTION_PROGRESS_CAPACITY = 9;

// Turns an id back into a name by comparing it with the ids of the two listed identifiers; another
// item needs its identifier added here to be printed by name.
const char* constructionItemName(uint64_t itemId) {
    for (const char* identifier : {"_base_xenoferrite_plates", "_base_technum_rods"}) {
        if (templateId(TemplateKind::Item, identifier) == itemId) {
            return identifier;
        }
    }
    return "an unknown item";
}

}  // namespace

void startFactoryRebuild(const NativeLibrary& library, uint64_t factory) {
    const auto initPush = library.get<native::ModularInitPushFn>("modularEntityBase_initPushConstructionModeData");
    const auto push = library.get<native::ModularPushFn>("modularEntityBase_pushConstructionModeData");
    const auto validate = library.get<native::ModularValidateStartFn>("modularEntityBase_validateStartConstruction");
    const auto start = library.get<native::ModularStartFn>("modularEntityBase_startConstruction");
    // Opens the push sequence, so it comes before the three pushes, which pass the same 2. They
    // repeat the layout playModularBuildings placed, the factory first and then its modules, and
    // must follow any change made there.
    initPush(factory, 2);
    push(factory, 2, 1, templateId(TemplateKind::BuildableObject, "_base_modular_factory"), 0, 0);
    push(factory, 2, 2, templateId(TemplateKind::BuildableObject, "_base_factory_module"), 1, 0);
    push(factory, 2, 3, templateId(TemplateKind::BuildableObject, "_base_fabricator_module"), 1, 1);
    uint32_t code = 0;
    // The code is only printed: the start below is requested whatever it says, and prints its own
    // answer.
    validate(factory, &code);
    std::printf("host: pushed the modular factory with its two modules to rebuild it: start code %u\n", code);
    std::printf("host: starting the rebuild: code %u\n", start(factory));
}

void playModularConstruction(const NativeLibrary& library, uint64_t factory) {
    const auto stop = library.get<native::ModularStopFn>("modularEntityBase_stopConstruction");
    const auto progress = library.get<native::ModularProgressFn>("modularEntityBase_getConstructionProgress");
    const auto constructionObject =
        library.get<native::ModularConstructionObjectFn>("modularEntityBase_getUnderConstructionModuleData");
    const auto genericData = library.get<native::ModularGenericDataFn>("modularEntityBase_getGenericData");

    startFactoryRebuild(library, factory);

    // Zeroed because an item id of 0 ends the list: if the call fills in nothing, the loop stops
    // at once and "nothing" is printed.
    uint64_t items[CONSTRUCTION_PROGRESS_CAPACITY] = {};
    int32_t totals[CONSTRUCTION_PROGRESS_CAPACITY] = {};
    int32_t processed[CONSTRUCTION_PROGRESS_CAPACITY] = {};
    int64_t built[CONSTRUCTION_PROGRESS_CAPACITY] = {};
    progress(factory, items, totals, processed, built, CONSTRUCTION_PROGRESS_CAPACITY);
    std::string list;
    // The bound is tested before the id, so a list without an end marker still stops at the ninth
    // entry. An entry with total 40 and processed 5 reads "40 _base_technum_rods (5 delivered)".
    for (uint32_t i = 0; i < CONSTRUCTION_PROGRESS_CAPACITY && items[i] != 0; ++i) {
        list += (list.empty() ? "" : ", ") + std::to_string(totals[i]) + " " + constructionItemName(items[i]) +
                " (" + std::to_string(processed[i]) + " delivered)";
    }
    std::printf("host: the rebuild needs: %s\n", list.empty() ? "nothing" : list.c_str());

    native::ModularBox box{};
    uint8_t orientation = 0;
    uint8_t root = 0;
    uint8_t type = 0;
    uint64_t objectTemplate = 0;
    uint32_t objects = 0;
    // The number of objects isn't known beforehand: the index rises from 0 until the library
    // answers something other than 1.
    while (constructionObject(factory, objects, &box, &orientation, &root, &type, &objectTemplate) == 1) {
        std::printf("host: construction object %u: box at (%d, %d, %d) of (%d, %d, %d), %s, type %u\n", objects,
                    box.min[0], box.min[1], box.min[2], box.size[0], box.size[1], box.size[2],
                    root == 1 ? "root box" : "further box", type);
        ++objects;
    }
    uint8_t underConstruction = 0;
    uint8_t enabled = 0;
    uint8_t canBeEnabled = 0;
    uint8_t dismantle = 0;
    uint32_t ports = 0;
    genericData(factory, &underConstruction, &enabled, &canBeEnabled, &dismantle, &ports);
    std::printf("host: the factory: under construction %u, enabled %u, can be enabled %u, dismantling %u, drone "
                "ports %u\n",
                underConstruction, enabled, canBeEnabled, dismantle, ports);
    stop(factory);
    // Reads into the same variables again, so the values from the running rebuild must be printed
    // before this call.
    genericData(factory, &underConstruction, &enabled, &canBeEnabled, &dismantle, &ports);
    std::printf("host: stopped the rebuild: under construction %u, can be enabled %u\n", underConstruction,
                canBeEnabled);
}

}  // namespace host
