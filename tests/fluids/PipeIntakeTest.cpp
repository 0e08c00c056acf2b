// Pipe intakes in terrain liquid: the element they take from the cell the host reports
// and the fluid they produce into their box, which flows on into the pipe.
#include <gtest/gtest.h>

#include <memory>

#include "exports/FluidExports.h"
#include "exports/WorldExports.h"
#include "fluids/PipeIntakeEntity.h"
#include "foundation/HashFold.h"
#include "support/LogCapture.h"
#include "templates/WorldTemplates.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

// What the host's liquid simulation holds in the intake's cell: a liquid index or none.
int intakeCellLiquid = -1;

HostBool answerIntakeCell(uint64_t, uint64_t, uint8_t* liquidIdx, uint8_t* amount) {
    if (intakeCellLiquid < 0) {
        return 0;
    }
    *liquidIdx = static_cast<uint8_t>(intakeCellLiquid);
    *amount = 255;
    return 1;
}

class PipeIntakes : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        addLiquid(7501, "liquid_water", WATER_ID, 1);
        addLiquid(7502, "liquid_oil", OIL_ID, 2);
        intakeCellLiquid = 1;
        managedCallbacks.tryGetLiquidCellContents = answerIntakeCell;
        intake = &machineTemplate(7503, "bot_intake");
        intake->typeCode = BuildableTypeCode::PIPE_INTAKE;
        intake->simulationType = SimulationType::ALWAYS;
        addIOBox(*intake, false, 10.0f, 120.0f, {{1, 0, 0}});
    }
    void TearDown() override {
        managedCallbacks.tryGetLiquidCellContents = nullptr;
        FluidWorld::TearDown();
    }

    static void addLiquid(uint64_t id, const char* identifier, uint64_t elementId, uint8_t liquidIdx) {
        auto liquid = std::make_unique<LiquidTemplate>();
        liquid->id = id;
        liquid->identifier = identifier;
        liquid->liquidIdx = liquidIdx;
        templateManager->registerLiquidTemplate(std::move(liquid), elementId);
    }

    // The host reporting a change over the intake's cell.
    static void liquidChangedAt(Int3 p) {
        const LiquidActiveRegion region{p.x, p.y, p.z, 1, 1, 1};
        LiquidSystem_postProcessActiveRegions(&region, 1);
    }

    BuildableObjectTemplate* intake = nullptr;
};

TEST_F(PipeIntakes, AnIntakeInWaterFillsItsBoxAtItsRateUntilFull) {
    auto* placed = static_cast<PipeIntakeEntity*>(place(*intake, {2, 20, 2}));
    EXPECT_EQ(placed->element, water);
    IOFluidBox& box = ioBoxOf(placed);
    EXPECT_EQ(box.filter.element, water);
    std::vector<float> contents;
    for (uint64_t tick = 0; tick < 6; ++tick) {
        lockstepTickUpdate(tick);
        contents.push_back(box.content_l);
    }
    EXPECT_EQ(contents, (std::vector<float>{2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 10.0f}));
    PipeIntakePollingData record;
    EXPECT_TRUE(pipeIntakeEntity_queryPollingData(placed->id, &record));
    EXPECT_EQ(record.header[0], 1);
    EXPECT_EQ(placed->calculateHash_entitySpecific(), hashFold(0, WATER_ID));
}

TEST_F(PipeIntakes, DrainedLiquidStopsProductionWhileTheBoxStillFlowsOut) {
    auto* placed = static_cast<PipeIntakeEntity*>(place(*intake, {2, 20, 2}));
    BuildableEntity* out = place(*pipe, {3, 20, 2});
    IOFluidBox& box = ioBoxOf(placed);
    box.content_l = 6.0f;
    intakeCellLiquid = -1;
    liquidChangedAt({2, 20, 2});
    EXPECT_EQ(placed->element, nullptr);
    EXPECT_EQ(box.filter.element, water);
    EXPECT_EQ(box.content_l, 6.0f);
    lockstepTickUpdate(0);
    // 2 l a tick go out, none come in.
    EXPECT_EQ(box.content_l, 4.0f);
    EXPECT_EQ(boxOf(out).contentElement, water);

    // Any change that finds liquid empties the box, the same liquid or another.
    intakeCellLiquid = 1;
    liquidChangedAt({2, 20, 2});
    EXPECT_EQ(box.content_l, 0.0f);
    box.content_l = 5.0f;
    intakeCellLiquid = 2;
    liquidChangedAt({2, 20, 2});
    EXPECT_EQ(placed->element, oil);
    EXPECT_EQ(box.filter.element, oil);
    EXPECT_EQ(box.content_l, 0.0f);
    // Demolition lets go of the liquid system's registration.
    demolishAndDelete(placed);
    liquidChangedAt({2, 20, 2});
}

TEST_F(PipeIntakes, AnUnknownLiquidIndexFromTheHostIsRefused) {
    intakeCellLiquid = 9;
    LogCapture log;
    auto* placed = static_cast<PipeIntakeEntity*>(place(*intake, {2, 20, 2}));
    EXPECT_EQ(placed->element, nullptr);
    EXPECT_EQ(log.count("PipeIntakeEntity: unknown liquid index 9", 2), 1u);
}

}  // namespace
