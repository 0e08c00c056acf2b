// A building's parts: each kind is made with its building, through the class's members or
// its kind's row, and released with it; a kind without a row makes no part.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildingParts.h"
#include "entities/BuildingRegistry.h"
#include "entities/StorageEntity.h"
#include "foundation/EntityRegistry.h"
#include "power/EnergySystemManager.h"
#include "support/LogCapture.h"
#include "templates/BuildingComponentTemplates.h"
#include "templates/ElementTemplate.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

using BuildingPartsTest = EntityWorld;

using namespace TypeCode;

// One row of the table that the first test walks. configure runs on a fresh template whose
// typeCode is already set and before the building is created; holdsPart is asked right after
// creation, while the building still exists.
struct PartCase {
    const char* part;
    int32_t typeCode;
    std::function<void(BuildableObjectTemplate&)> configure;
    // Whether the new building holds the part.
    std::function<bool(BuildableEntity&)> holdsPart;
};

// Returns the table by value. The [=] lambdas take their own copies of the local helpers grid and
// consumerManager, so they can still be called after this function has returned.
std::vector<PartCase> partCases() {
    // Static because the boiler case stores its address in a template that is used after this
    // function returns. A plain local would leave fixedFuelElement dangling.
    static ElementTemplate oil;
    oil.id = 70;
    const auto grid = [](BuildableObjectTemplate& tmpl) { tmpl.powerType = 1; };
    // Both cases that expect getPCM() to be set go through this helper, powerType 2, while the
    // generator and the pole take powerType 1 from grid.
    const auto consumerManager = [](BuildableObjectTemplate& tmpl) { tmpl.powerType = 2; };
    return {
        {"power consumer manager with an energy-grid consumer", PRODUCER,
         [=](BuildableObjectTemplate& tmpl) {
             consumerManager(tmpl);
             tmpl.hasEnergyGridManager = true;
         },
         [](BuildableEntity& e) { return e.getPCM() != nullptr && e.getEGM() != nullptr; }},
        {"energy-grid consumer and solid fuel of a generator", LVG_GENERATOR,
         [=](BuildableObjectTemplate& tmpl) {
             grid(tmpl);
             tmpl.hasEnergyGridManager = true;
             tmpl.hasFuelManagerSolid = true;
         },
         [](BuildableEntity& e) { return e.getEGM() != nullptr && e.getFMS() != nullptr; }},
        {"pole-grid consumer", POWER_POLE,
         [=](BuildableObjectTemplate& tmpl) {
             grid(tmpl);
             tmpl.hasPoleGridManager = true;
         },
         [](BuildableEntity& e) { return e.getPGM() != nullptr; }},
        {"solid fuel in a fuel container", PRODUCER,
         [=](BuildableObjectTemplate& tmpl) {
             consumerManager(tmpl);
             tmpl.hasFuelManagerSolid = true;
         },
         [](BuildableEntity& e) { return e.getFMS() != nullptr; }},
        {"elemental fuel and fluid boxes", BOILER,
         [=](BuildableObjectTemplate& tmpl) {
             consumerManager(tmpl);
             tmpl.hasFuelManagerElemental = true;
             tmpl.fixedFuelElement = &oil;
             tmpl.hasFluidBoxManager = true;
             // The vector has to be sized before box 0 is written, as indexing an empty vector is
             // undefined.
             tmpl.vec_ioFluidBoxes.resize(1);
             tmpl.vec_ioFluidBoxes[0].fuelRole = IOFluidBoxFuelRole::FUEL_INPUT;
         },
         [](BuildableEntity& e) { return e.getFME() != nullptr && e.fbm; }},
        {"module's power consumer manager (row)", MODULAR_ENTITY_MODULE,
         [=](BuildableObjectTemplate& tmpl) {
             consumerManager(tmpl);
             // Two parts are asked of one module, so a null from either getter fails the case.
             tmpl.hasPoleGridManager = true;
         },
         [](BuildableEntity& e) { return e.getPCM() != nullptr && e.getPGM() != nullptr; }},
        {"logistics record", SALES_ITEM_WAREHOUSE, consumerManager,
         [](BuildableEntity& e) { return e.getLEM() != nullptr; }},
        {"modular base's logistics record (row)", GENERIC_MODULAR_BUILDING, [](BuildableObjectTemplate&) {},
         [](BuildableEntity& e) { return e.getLEM() != nullptr; }},
        {"storage's loader interface (row)", STORAGE,
         [](BuildableObjectTemplate& tmpl) {
             tmpl.hasLoaderInterface = true;
             tmpl.typeSpecificData.storageData.slotCount = 1;
         },
         [](BuildableEntity& e) { return e.getLI() != nullptr; }},
        {"loader and pipe-loader interfaces", TRAIN_LOADING_STATION,
         [](BuildableObjectTemplate& tmpl) {
             tmpl.hasLoaderInterface = true;
             tmpl.supportsPipeLoaders = true;
         },
         [](BuildableEntity& e) { return e.getLI() != nullptr && e.getPLI() != nullptr; }},
        {"conveyor connections (row)", COMPONENT_BASED,
         [](BuildableObjectTemplate& tmpl) { tmpl.hasConveyorConnectionManager = true; },
         [](BuildableEntity& e) { return static_cast<bool>(e.ccm); }},
    };
}

// Each case gets its own template and building and is torn down before the next one starts. The
// template ids count up from 600, so the eleven cases take 600 to 610 and stay clear of the 650
// used by the next test.
TEST_F(BuildingPartsTest, EveryKindOfPartIsMadeWithItsBuildingAndReleasedWithIt) {
    uint64_t templateId = 600;
    for (const PartCase& c : partCases()) {
        SCOPED_TRACE(c.part);
        BuildableObjectTemplate& tmpl = addTemplate(templateId++, "bot__test_parts");
        // The type code goes in before configure and createNew, since the building is made from
        // the finished template.
        tmpl.typeCode = c.typeCode;
        c.configure(tmpl);
        BuildableEntity* entity = createNew(tmpl);
        // A null building ends the whole test, remaining cases included, because the lines below
        // dereference it. A missing part is only an EXPECT, so the later cases still run.
        ASSERT_NE(entity, nullptr);
        // Copied while the building is alive: the pointer must not be read after
        // demolishAndDelete, yet the lookups below need the id.
        const uint64_t id = entity->id;
        EXPECT_TRUE(c.holdsPart(*entity));
        // The state hash and the savegame record reach every part.
        entity->calculateHash(nullptr);
        BuildableEntityData record;
        entity->populateBuildableEntityData(record);

        demolishAndDelete(entity);
        EXPECT_EQ(buildingRegistry.count(id), 0u);
        EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
        // These four checks run after every case, whichever part it made, so a leftover entry is
        // reported under the trace of the case that caused it. They ask for wholly empty
        // containers, so a fuel manager or pole grid kept by the fixture would fail them too.
        EXPECT_TRUE(buildingManager->fuelManagersSolid.empty());
        EXPECT_TRUE(buildingManager->fuelManagersElemental.empty());
        EXPECT_TRUE(poleGridRegistry.empty());
        EXPECT_TRUE(energySystemManager->map_poleGrids.empty());
    }
}

// The template has the same settings as the storage case above, which does get a loader interface,
// so the emptied row is the only difference. The test then puts the row back, attaches the part by
// hand and compares the two hashes.
TEST_F(BuildingPartsTest, AKindWithoutARowMakesNoPartAndTheBuildingAnswersWithoutIt) {
    // A default PartClass stands for a missing row. It must be registered before createNew,
    // because the part is made along with the building.
    BuildingParts::registerPartClass(PartKind::LOADER_INTERFACE, PartClass{});
    BuildableObjectTemplate& tmpl = addTemplate(650, "bot__test_no_row");
    tmpl.typeCode = STORAGE;
    tmpl.hasLoaderInterface = true;
    tmpl.typeSpecificData.storageData.slotCount = 1;
    auto* storage = static_cast<StorageEntity*>(createNew(tmpl));
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getLI(), nullptr);
    // Without the part its hash is that of loader states at 0, whose fold is 0.
    const uint64_t withoutPart = storage->calculateHash(nullptr);
    // The fixture's savedLinks still holds the original row, indexed by the kind's number; the
    // registration above did not change that copy.
    const PartClass library = savedLinks.partClasses[static_cast<size_t>(PartKind::LOADER_INTERFACE)];
    // The row has to be back before makeOwned is called for this kind, otherwise there would again
    // be nothing to make the part from.
    BuildingParts::registerPartClass(PartKind::LOADER_INTERFACE, library);
    storage->loaderInterface = BuildingParts::makeOwned<BuildingLoaderInterface>(PartKind::LOADER_INTERFACE, *storage);
    ASSERT_NE(storage->getLI(), nullptr);
    // A newly made interface must add nothing to the hash, so a storage without the part and one
    // with an untouched part give the same value.
    EXPECT_EQ(storage->calculateHash(nullptr), withoutPart);
    // The part attached by hand is now owned by the storage and goes with it, like one made at
    // creation.
    demolishAndDelete(storage);
}

}  // namespace
