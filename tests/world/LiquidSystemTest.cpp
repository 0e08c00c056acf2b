// The liquid system from inside: observer registration, notification of the regions the
// host reports, the intake example and the editor view (the library's objects are linked
// into this test).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "exports/TemplateExports.h"
#include "foundation/Callbacks.h"
#include "support/EditorGui.h"
#include "support/LogCapture.h"
#include "templates/ElementTemplate.h"
#include "world/LiquidIntakeExample.h"
#include "world/LiquidSystem.h"

namespace {

// Every notification, as the observer's tag, in order.
std::vector<int32_t> notifications;

struct TaggedObserver : LiquidObserver {
    explicit TaggedObserver(int32_t t) : tag(t) {}
    void OnLiquidChanged(LiquidSystem*) override { notifications.push_back(tag); }
    int32_t tag;
};

LiquidActiveRegion region(int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
    return {x, y, z, sizeX, sizeY, sizeZ};
}

// Each test gets its own LiquidSystem, so handle ids start at 1 and no observer carries over. The
// host callbacks and the player position are global, which is why the teardown resets them even
// for tests that never set them.
class LiquidSystemTest : public testing::Test {
protected:
    void SetUp() override { notifications.clear(); }
    void TearDown() override {
        managedCallbacks = ManagedCallbacks{};
        LiquidSystem::localPlayerPosition = nullptr;
    }

    // Clears the record first, so the returned tags, in order, come from this one call and not
    // from earlier ones.
    std::vector<int32_t> notify(const std::vector<LiquidActiveRegion>& regions) {
        notifications.clear();
        system.postProcessActiveRegions(regions.data(), static_cast<int32_t>(regions.size()));
        return notifications;
    }

    LogCapture log;
    LiquidSystem system;
};

TEST_F(LiquidSystemTest, ObserversAreNotifiedOncePerCallInIdOrder) {
    TaggedObserver a(1), b(2), c(3), far(4), border(5);
    // Registration order gives the ids; registering does not notify.
    LiquidObserverHandle* handleA = system.registerObserver(&a, 0, 0, 0, 4, 4, 4);
    system.registerObserver(&b, 10, 0, 10, 1, 1, 1);
    system.registerObserver(&c, 2, 2, 2, 1, 1, 1);
    system.registerObserver(&far, 5000, 0, -5000, 1, 1, 1);
    // Across the border of two quadtree cells.
    system.registerObserver(&border, 2047, 0, -1, 2, 1, 2);
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(handleA->id, 1);
    EXPECT_EQ(handleA->getPosition(), (Int3{0, 0, 0}));
    EXPECT_EQ(handleA->getSize(), (Int3{4, 4, 4}));
    // The upper corner is exclusive: a box from 0 with size 4 ends at x2 = 4 and covers blocks 0
    // to 3.
    EXPECT_EQ(handleA->getAABB().x2, 4);

    // B's region first; A lies in both regions, C in the second.
    EXPECT_EQ(notify({region(9, 0, 9, 3, 3, 3), region(1, 1, 1, 2, 2, 2), region(3, 3, 3, 5, 5, 5)}),
              (std::vector<int32_t>{1, 2, 3}));
    // The border box covers x 2047 to 2048 and z -1 to 0. This region meets it on the far side of
    // x = 2048, the next one only at x = 2047, so the observer must be found from either side.
    EXPECT_EQ(notify({region(2048, 0, 0, 1, 1, 1)}), (std::vector<int32_t>{5}));
    EXPECT_EQ(notify({region(2040, 0, -100, 8, 1, 200)}), (std::vector<int32_t>{5}));
    EXPECT_EQ(notify({region(4990, -10, -5010, 20, 20, 20)}), (std::vector<int32_t>{4}));
    // An empty vector may hand over a null data pointer. With a count of 0 that is accepted.
    EXPECT_TRUE(notify({}).empty());
}

TEST_F(LiquidSystemTest, RegionsThatOnlyTouchABoxDoNotNotify) {
    TaggedObserver a(1);
    // The box covers 10 and 11 on each axis. A region that starts at 12, or that starts at 7 with
    // size 3 and so ends at 10, shares a plane with it but no block.
    system.registerObserver(&a, 10, 10, 10, 2, 2, 2);
    // Sharing a face on each side of each axis, and sharing only an edge.
    const std::vector<LiquidActiveRegion> touching = {
        region(12, 10, 10, 3, 2, 2), region(7, 10, 10, 3, 2, 2), region(10, 12, 10, 2, 3, 2),
        region(10, 7, 10, 2, 3, 2),  region(10, 10, 12, 2, 2, 3), region(10, 10, 7, 2, 2, 3),
        region(12, 12, 10, 1, 1, 2)};
    for (const LiquidActiveRegion& r : touching) {
        EXPECT_TRUE(notify({r}).empty()) << r.x << "," << r.y << "," << r.z;
    }
    // A single block inside the box does notify, which shows that the empty answers above do not
    // come from an observer that cannot be found.
    EXPECT_EQ(notify({region(11, 11, 11, 1, 1, 1)}), (std::vector<int32_t>{1}));
}

TEST_F(LiquidSystemTest, ManyObserversInOneCellAreFoundAfterTheTreeSplits) {
    // 64 observers on an 8 x 8 grid, well over a leaf's capacity.
    std::vector<std::unique_ptr<TaggedObserver>> observers;
    // The system keeps plain pointers to the observers. Holding them through unique_ptr keeps
    // their addresses fixed while the vector grows.
    for (int32_t i = 0; i < 64; ++i) {
        observers.push_back(std::make_unique<TaggedObserver>(i));
        // Tags are row * 8 + column, and each box is 10 wide on a spacing of 100. The region below
        // spans x 205 to 305 and z 105 to 205, which meets columns 2 and 3 in rows 1 and 2: tags
        // 10, 11, 18 and 19.
        system.registerObserver(observers.back().get(), (i % 8) * 100, 0, (i / 8) * 100, 10, 1, 10);
    }
    // Columns 2 and 3 of rows 1 to 2.
    EXPECT_EQ(notify({region(205, 0, 105, 100, 1, 100)}), (std::vector<int32_t>{10, 11, 18, 19}));
}

TEST_F(LiquidSystemTest, UnregisteringChecksTheHandle) {
    TaggedObserver a(1), b(2);
    LiquidObserverHandle* handle = system.registerObserver(&a, 0, 0, 0, 1, 1, 1);
    // Unregistering nulls the caller's pointer, so a copy is kept to reach the handle afterwards.
    // Reading it is possible because the handle goes back to a pool instead of being freed.
    LiquidObserverHandle* stale = handle;
    system.unregisterObserver(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(stale->isValid());
    EXPECT_EQ(system.activeHandleCount(), 0u);
    EXPECT_TRUE(notify({region(0, 0, 0, 1, 1, 1)}).empty());
    EXPECT_TRUE(log.lines.empty());

    // Again through the nulled pointer, through the stale one, and with no pointer at all.
    system.unregisterObserver(&handle);
    system.unregisterObserver(&stale);
    system.unregisterObserver(nullptr);
    // The nulled pointer and the null argument give the same message, two lines in all. The stale
    // copy still points at a handle, but one marked invalid, and gets a message of its own.
    EXPECT_EQ(log.count("Attempting to unregister null observer handle.", 2), 2u);
    EXPECT_EQ(log.count("Attempting to unregister invalid observer handle.", 2), 1u);

    // A handle of another system is not active here.
    LiquidSystem other;
    LiquidObserverHandle* foreign = other.registerObserver(&b, 0, 0, 0, 1, 1, 1);
    system.unregisterObserver(&foreign);
    EXPECT_EQ(log.count("Attempting to unregister inactive handle.", 2), 1u);
    // A refused call leaves the caller's pointer as it was. Only a successful one nulls it, so the
    // owner can still return the handle to the right system.
    EXPECT_NE(foreign, nullptr);
    EXPECT_EQ(log.lines.size(), 4u);

    // The pooled handle comes back with a fresh id.
    LiquidObserverHandle* again = system.registerObserver(&b, 5, 5, 5, 1, 1, 1);
    // The id goes on counting when a handle is reused, because ids decide the order of
    // notification. It is 2 and not 3: the registration in the other system did not use up an id
    // here.
    EXPECT_EQ(again->id, 2);
    EXPECT_EQ(notify({region(5, 5, 5, 1, 1, 1)}), (std::vector<int32_t>{2}));
}

TEST_F(LiquidSystemTest, UnsoundRegionsAreRefusedAndTheOthersReported) {
    TaggedObserver a(1);
    system.registerObserver(&a, 0, 0, 0, 1, 1, 1);
    // These are a negative size, a size one above the limit, a box whose far side would be
    // INT32_MAX + 1, and the most negative size. The third has sizes within the limit and is
    // refused for the overflow alone.
    const std::vector<LiquidActiveRegion> refused = {
        region(0, 0, 0, -1, 1, 1), region(0, 0, 0, 1, 1, 2049), region(INT32_MAX - 1, 0, 0, 2, 1, 1),
        region(0, 0, 0, 1, INT32_MIN, 1)};
    std::vector<LiquidActiveRegion> all = refused;
    all.push_back(region(0, 0, 0, 1, 1, 1));
    // The sound region stands last, so reaching it proves that a refused region is skipped and
    // does not end the whole call.
    EXPECT_EQ(notify(all), (std::vector<int32_t>{1}));
    EXPECT_EQ(log.lines.size(), refused.size());
    EXPECT_EQ(log.count("LiquidSystem_postProcessActiveRegions: region 1 at (0,0,0) of size (1,1,2049) refused: sizes "
                        "must lie in 0..2048",
                        2),
              1u);
    // The largest region reaches across two cells of the quadtree.
    EXPECT_EQ(notify({region(-2047, 0, -2047, 2048, 2048, 2048)}), (std::vector<int32_t>{1}));
}

// Reports its own region again from inside the notification. If the inner call were accepted, it
// would notify this observer again and recurse without end.
struct ReenteringObserver : LiquidObserver {
    void OnLiquidChanged(LiquidSystem* system) override {
        notifications.push_back(0);
        const LiquidActiveRegion again{0, 0, 0, 1, 1, 1};
        system->postProcessActiveRegions(&again, 1);
    }
};

TEST_F(LiquidSystemTest, NotifyingFromInsideANotificationIsRefused) {
    ReenteringObserver first;
    TaggedObserver second(2);
    system.registerObserver(&first, 0, 0, 0, 1, 1, 1);
    system.registerObserver(&second, 0, 0, 0, 1, 1, 1);
    // The refused inner call does not disturb the outer one: the second observer is still reached,
    // and only once.
    EXPECT_EQ(notify({region(0, 0, 0, 1, 1, 1)}), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(log.count("LiquidSystem_postProcessActiveRegions: called while observers are being notified", 2), 1u);
}

// --- The intake example ---

// The host's liquid cells by world position: (liquid index, amount).
std::map<std::tuple<int32_t, int32_t, int32_t>, std::pair<uint8_t, uint8_t>> liquidCells;
std::vector<std::pair<uint64_t, uint64_t>> cellQueries;
Float3 playerPosition;

// Plays the host. It undoes the block index, with x in the lowest five bits, z in the next five
// and y above: index 5450 in chunk (0, 0) is 5 * 1024 + 10 * 32 + 10, the cell (10, 5, 10). Each
// query is recorded, including those for empty cells.
HostBool answerLiquidCell(uint64_t chunkId, uint64_t blockIdx, uint8_t* liquidIdx, uint8_t* amount) {
    cellQueries.emplace_back(chunkId, blockIdx);
    const int32_t x = chunkXOfId(chunkId) * 32 + static_cast<int32_t>(blockIdx & 31);
    const int32_t z = chunkZOfId(chunkId) * 32 + static_cast<int32_t>((blockIdx >> 5) & 31);
    const int32_t y = static_cast<int32_t>(blockIdx >> 10);
    const auto found = liquidCells.find({x, y, z});
    if (found == liquidCells.end()) {
        // The two outputs are left unwritten here, so the caller may read them only after a
        // non-zero answer.
        return 0;
    }
    *liquidIdx = found->second.first;
    *amount = found->second.second;
    // Only the low byte counts.
    return 0x101;
}

class LiquidIntakeTest : public LiquidSystemTest {
protected:
    void SetUp() override {
        LiquidSystemTest::SetUp();
        liquidCells.clear();
        cellQueries.clear();
        templateManager_initialize_gameStart();
        templateManager_registerElementTemplate(20, "_base_water", 0, "Water", "", 0);
        templateManager_registerElementTemplate(21, "_base_oil", 0, "Oil", "", 1);
        // The test cells name liquids by index. Index 1 leads through this template to element 20,
        // Water, and index 2 through the next one to element 21, Oil.
        templateManager_addLiquidTemplate(30, "_base_water", 0, "Water", "", 20, 1, 0, 0, 0, 0);
        templateManager_addLiquidTemplate(31, "_base_oil", 0, "Oil", "", 21, 2, 0, 0, 0, 0);
        managedCallbacks.tryGetLiquidCellContents = answerLiquidCell;
        LiquidSystem::localPlayerPosition = [](Float3* position) {
            *position = playerPosition;
            return true;
        };
        EditorGui::install();
        log.lines.clear();
    }

    // Spawns an intake of the given size at the player's position through the editor.
    LiquidIntakeExample* spawn(Float3 at, int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
        // The position and fields must be in place before the editor is drawn, since one drawing
        // both reads them and acts on the button. A refused spawn adds nothing to the list and is
        // reported as null. The system owns the returned intake.
        playerPosition = at;
        EditorGui::install();
        EditorGui::pressed = {"Spawn LiquidIntake"};
        EditorGui::ints = {{"Intake Size X: ", sizeX}, {"Intake Size Y: ", sizeY}, {"Intake Size Z: ", sizeZ}};
        const size_t before = system.intakeExamples().size();
        system.drawEditor();
        return system.intakeExamples().size() > before ? system.intakeExamples().back().get() : nullptr;
    }
};

TEST_F(LiquidIntakeTest, SpawnedIntakeAsksForEveryCellOfItsBoxInTheWorld) {
    // From (30, 254, -1) truncated, 3 x 3 x 2: two chunks wide, two deep, and one layer
    // above the world, which is not asked about.
    LiquidIntakeExample* intake = spawn({30.9f, 254.5f, -1.5f}, 3, 3, 2);
    ASSERT_NE(intake, nullptr);
    // Truncation goes towards zero, so z = -1.5 becomes -1 and not -2.
    EXPECT_EQ(intake->handle->getPosition(), (Int3{30, 254, -1}));
    EXPECT_EQ(intake->handle->getSize(), (Int3{3, 3, 2}));
    std::set<std::pair<uint64_t, uint64_t>> expected;
    for (int32_t x = 30; x <= 32; ++x) {
        for (int32_t y = 254; y <= 255; ++y) {
            for (int32_t z = -1; z <= 0; ++z) {
                // The mask also works for negative coordinates: z = -1 gives 31, the last row of
                // chunk -1, while x = 32 gives 0 in the chunk after that of x = 31.
                expected.emplace(chunkIdOfBlock(x, z),
                                 static_cast<uint64_t>((x & 31) + (z & 31) * 32 + y * 1024));
            }
        }
    }
    // Comparing the number as well as the set shows that none of the 3 * 2 * 2 = 12 cells is asked
    // about twice, which the set alone would hide.
    EXPECT_EQ(cellQueries.size(), expected.size());
    const std::set<std::pair<uint64_t, uint64_t>> asked(cellQueries.begin(), cellQueries.end());
    EXPECT_EQ(asked, expected);
    // Registering does not notify, so this one line shows that spawning runs a first check itself.
    // Otherwise an intake placed in standing liquid would stay dry until that liquid moved.
    EXPECT_EQ(log.count("LiquidIntake: OnLiquidChanged", 0), 1u);
    EXPECT_EQ(log.count("LiquidIntakeExample spawned at: (30,254,-1)", 0), 1u);
    EXPECT_FALSE(intake->submerged);
}

TEST_F(LiquidIntakeTest, AnAmountOf128SubmergesAnd127DoesNot) {
    LiquidIntakeExample* intake = spawn({100.0f, 20.0f, 100.0f}, 2, 1, 1);
    ASSERT_NE(intake, nullptr);
    const LiquidActiveRegion around{90, 10, 90, 20, 20, 20};

    // Only one of the intake's two cells holds liquid. That is enough at 128, so the amounts are
    // not averaged over the box.
    liquidCells[{101, 20, 100}] = {1, 127};
    system.postProcessActiveRegions(&around, 1);
    EXPECT_FALSE(intake->submerged);

    liquidCells[{101, 20, 100}] = {1, 128};
    system.postProcessActiveRegions(&around, 1);
    EXPECT_TRUE(intake->submerged);
    ASSERT_NE(intake->element, nullptr);
    EXPECT_EQ(intake->element->name, "Water");
    EXPECT_EQ(log.count("LiquidIntake is now submerged in: Water", 0), 1u);

    // The same threshold applies in both directions, and falling below it clears the element
    // together with the flag.
    liquidCells[{101, 20, 100}] = {1, 127};
    system.postProcessActiveRegions(&around, 1);
    EXPECT_FALSE(intake->submerged);
    EXPECT_EQ(intake->element, nullptr);
    EXPECT_EQ(log.count("LiquidIntake is no longer submerged.", 0), 1u);
}

TEST_F(LiquidIntakeTest, TheLastCellAmongEqualAmountsNamesTheLiquid) {
    LiquidIntakeExample* intake = spawn({100.0f, 20.0f, 100.0f}, 2, 1, 1);
    ASSERT_NE(intake, nullptr);
    // Within a chunk cells are walked along x last: x = 101 comes after x = 100.
    liquidCells[{100, 20, 100}] = {1, 200};
    liquidCells[{101, 20, 100}] = {2, 200};
    // Runs the check directly, without a reported region. As Oil is expected, a later cell with an
    // equal amount has to replace the earlier one.
    intake->OnLiquidChanged(&system);
    ASSERT_TRUE(intake->submerged);
    EXPECT_EQ(intake->element->name, "Oil");
}

TEST_F(LiquidIntakeTest, AnUnknownLiquidLeavesTheIntakeAsItWas) {
    LiquidIntakeExample* intake = spawn({0.0f, 0.0f, 0.0f}, 1, 1, 1);
    ASSERT_NE(intake, nullptr);
    // No template has liquid index 9. The amount is far above the threshold, so the failed lookup
    // is the only thing that keeps the intake dry.
    liquidCells[{0, 0, 0}] = {9, 255};
    intake->OnLiquidChanged(&system);
    EXPECT_FALSE(intake->submerged);
    EXPECT_EQ(log.count("quor_assert failed: liquidTemplate != nullptr", 2), 1u);

    // A liquid without its element.
    templateManager_addLiquidTemplate(32, "_base_lava", 0, "Lava", "", 99, 9, 0, 0, 0, 0);
    // Index 9 now finds its template, but element 99 was never registered, so the check gets one
    // step further and fails at the element.
    intake->OnLiquidChanged(&system);
    EXPECT_FALSE(intake->submerged);
    EXPECT_EQ(log.count("quor_assert failed: elementTemplate != nullptr", 2), 1u);
}

TEST_F(LiquidIntakeTest, EditorDrawsItsFieldsAndRefusesWhatItCannotSpawn) {
    // With no button pressed, drawing only lists the widgets and logs nothing. The labels must
    // match exactly, as the tests press buttons and set fields by them.
    system.drawEditor();
    EXPECT_EQ(EditorGui::calls,
              (std::vector<std::string>{"button Test Chunk Iterator", "int Intake Size X: ", "int Intake Size Y: ",
                                        "int Intake Size Z: ", "button Spawn LiquidIntake",
                                        "checkbox Draw Intake Example Gizmos", "checkbox Draw Quad Tree Gizmos"}));
    EXPECT_TRUE(log.lines.empty());

    // Sizes from the host's fields beyond what a box may span.
    EXPECT_EQ(spawn({0.0f, 0.0f, 0.0f}, 1, -1, 1), nullptr);
    EXPECT_EQ(spawn({0.0f, 0.0f, 0.0f}, 3000, 1, 1), nullptr);
    EXPECT_EQ(log.count("LiquidSystem: intake size (3000,1,1) refused: sizes must lie in 0..2048", 2), 1u);
    // A player beyond the i32 range, and no player at all.
    EXPECT_EQ(spawn({1e10f, 0.0f, 0.0f}, 1, 1, 1), nullptr);
    EXPECT_EQ(log.count("LiquidSystem: the local player stands outside the world", 2), 1u);
    LiquidSystem::localPlayerPosition = nullptr;
    EXPECT_EQ(spawn({0.0f, 0.0f, 0.0f}, 1, 1, 1), nullptr);
    EXPECT_EQ(log.count("LiquidSystem: no local player to spawn a LiquidIntakeExample at", 2), 1u);
    // None of the refused spawns left a handle behind, so the checks come before the registration.
    EXPECT_EQ(system.activeHandleCount(), 0u);
}

TEST_F(LiquidIntakeTest, ChunkIteratorCountsItsTestArea) {
    EditorGui::pressed = {"Test Chunk Iterator"};
    system.drawEditor();
    // (0, 0, 0) to (63, 256, 63), both included.
    uint64_t total = 0;
    // With y running to 256 inclusive there are 257 layers, and 64 * 257 * 64 gives the expected
    // count of 1052672. Unlike the intake, the iterator does not stop at the top of the world.
    for (uint64_t x = 0; x < 64; ++x) {
        for (uint64_t y = 0; y <= 256; ++y) {
            for (uint64_t z = 0; z < 64; ++z) {
                total += (x & 31) + (z & 31) * 32 + y * 1024;
            }
        }
    }
    EXPECT_EQ(log.count("Total: " + std::to_string(total), 0), 1u);
    EXPECT_EQ(log.count("Cell Count: 1052672", 0), 1u);
    EXPECT_EQ(log.lines.size(), 3u);
    // The measured time differs from run to run, so only the start of the line is compared: rfind
    // with position 0 matches nowhere else.
    EXPECT_EQ(log.lines[0].message.rfind("Cell Iteration took: ", 0), 0u);
}

// Every gizmo drawn: colour and box.
std::vector<std::vector<float>> gizmos;

TEST_F(LiquidIntakeTest, GizmosShowIntakesByStateAndEveryBoxOnRequest) {
    gizmos.clear();
    managedCallbacks.drawGizmo = [](float r, float g, float b, float a, int32_t shape, const float* centre,
                                    const float* size, float extra) {
        EXPECT_EQ(shape, 3);
        EXPECT_EQ(extra, 0.0f);
        gizmos.push_back({r, g, b, a, centre[0], centre[1], centre[2], size[0], size[1], size[2]});
    };
    liquidCells[{10, 5, 10}] = {1, 255};
    LiquidIntakeExample* wet = spawn({10.0f, 5.0f, 10.0f}, 1, 1, 1);
    LiquidIntakeExample* dry = spawn({20.0f, 5.0f, 10.0f}, 2, 1, 1);
    ASSERT_NE(wet, nullptr);
    ASSERT_NE(dry, nullptr);
    ASSERT_TRUE(wet->submerged);
    TaggedObserver other(1);
    // This observer is not an intake. It must be missing from the first drawing and appear in the
    // second, which covers every registered box.
    system.registerObserver(&other, -4, 0, 0, 4, 2, 2);

    system.onDrawGizmos();
    // A submerged intake is blue and a dry one green. The centre is the corner plus half the size:
    // the dry intake starts at x = 20 with size 2 and so is centred at 21.
    const std::vector<std::vector<float>> intakes = {{0, 0, 1, 1, 10.5f, 5.5f, 10.5f, 1, 1, 1},
                                                     {0, 1, 0, 1, 21.0f, 5.5f, 10.5f, 2, 1, 1}};
    EXPECT_EQ(gizmos, intakes);

    // Turning the intakes off and the quadtree on draws every box in white, by id.
    EditorGui::install();
    // Both settings are changed through a drawing of the editor, which is where the system picks
    // them up. The gizmos recorded before are cleared so that only the new boxes count.
    EditorGui::checkboxes = {{"Draw Intake Example Gizmos", 0}, {"Draw Quad Tree Gizmos", 1}};
    system.drawEditor();
    gizmos.clear();
    system.onDrawGizmos();
    EXPECT_EQ(gizmos, (std::vector<std::vector<float>>{{1, 1, 1, 1, 10.5f, 5.5f, 10.5f, 1, 1, 1},
                                                       {1, 1, 1, 1, 21.0f, 5.5f, 10.5f, 2, 1, 1},
                                                       {1, 1, 1, 1, -2.0f, 1.0f, 1.0f, 4, 2, 2}}));
}

using LiquidSystemDeathTest = LiquidSystemTest;

TEST_F(LiquidSystemDeathTest, NativeBoxesBeyondTheLimitTrap) {
    TaggedObserver a(1);
    // The statement runs in a child process, and the pattern is matched against its standard
    // error, so the log has to be sent there first. The observer is not null, hence the size of
    // 4096 is what fails. Native callers are stopped for it, whereas bad regions from the host are
    // only logged and skipped.
    EXPECT_DEATH(
        {
            logToStandardError();
            system.registerObserver(&a, 0, 0, 0, 4096, 1, 1);
        },
        "quor_assert failed: observer != nullptr && boxIsSound");
}

}  // namespace
