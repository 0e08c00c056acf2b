// A building's fluid-box manager: its hash in the tick's three passes and the desync
// record, its savegame record saved and restored (through msgpack) with its links, the
// refusal of records that do not fit, and the element-set checks of recipe machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fluids/FluidEvents.h"
#include "foundation/LockstepHashData.h"
#include "entities/records/BuildingPartRecords.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

using FluidBoxManagers = FluidWorld;

// The records of the buildings, their "vec_fbm" packed and read back as the savegame does.
std::vector<BuildableEntityData> saveThroughMsgpack(const std::vector<BuildableEntity*>& buildings) {
    // Each building must own a fluid-box manager, since front() reads the record's single vec_fbm
    // entry. That entry alone makes the trip through bytes; the other fields are handed on as they
    // were populated.
    std::vector<BuildableEntityData> records;
    for (BuildableEntity* building : buildings) {
        BuildableEntityData record;
        building->populateBuildableEntityData(record);
        EXPECT_EQ(record.vec_fbm.size(), 1u);
        const std::vector<uint8_t> bytes = packSavegameRecord(record.vec_fbm.front());
        FluidBoxManagerData read;
        std::string error;
        EXPECT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
        record.vec_fbm = {read};
        records.push_back(record);
    }
    return records;
}

// The buildings restored as the load does: every one made, then every one finalized.
std::vector<BuildableEntity*> restore(const std::vector<BuildableEntityData>& records) {
    // Links are stored as entity ids, so a box can resolve its neighbour once that entity exists.
    // Finalizing inside the first loop would miss buildings that come later in the list. restored
    // and records keep the same order, which the second loop needs.
    std::vector<BuildableEntity*> restored;
    for (const BuildableEntityData& record : records) {
        const int32_t typeCode = templateManager_getBuildableObjectTemplate(record.buildableObjectTemplateId)->typeCode;
        restored.push_back(EntityFactory::createEntityFromSavegame(record, typeCode));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        restored[i]->fbm->finalizeSavegameLoad(records[i]);
    }
    return restored;
}

// A building with one fluid box linked at +x to box 2 of another and one IO box, as the
// hash is computed by hand for it.
TEST_F(FluidBoxManagers, TheFoldOfBoxesAndIOBoxesIsPinned) {
    // Made directly with fixed ids and not placed in the world: the owner's id decides the hash
    // group below, and fixed ids keep the pinned values repeatable.
    auto owner = std::make_unique<TestLockstepBuilding>(0x0100000000000007, Int3{2, 20, 2}, 0, Quaternion{},
                                                        Int3{1, 1, 1}, pipe, 0, 0);
    auto other = std::make_unique<TestLockstepBuilding>(0x0200000000000003, Int3{3, 20, 2}, 0, Quaternion{},
                                                        Int3{1, 1, 1}, pipe, 0, 0);
    FluidBoxManager boxes(owner.get());
    std::vector<FluidBox> otherBoxes;
    for (int32_t i = 0; i < 3; ++i) {
        otherBoxes.emplace_back(other.get(), i, 100.0f);
    }
    FluidBox& box = boxes.vec_fluidBoxes.emplace_back(owner.get(), 0, 100.0f);
    // Pointers into otherBoxes are taken after the loop above has finished growing it, as a
    // reallocation would leave them dangling.
    box.setLink(0, &otherBoxes[2], 2);
    box.contentElement = water;
    box.content_l = 12.5f;
    box.flowValueAdjacent[0] = 1.5f;
    // The move amounts match the flow set above, which is the state a box has after a flow step.
    box.setMoveContent({1.5f, 0.0f, 0.0f});
    IOFluidBoxTemplate entry;
    entry.isInput = true;
    entry.capacity_l = 10.0f;
    entry.transferRate = 120.0f;
    entry.fixedElement = water;
    entry.vec_connectors.resize(2);
    IOFluidBox& io = boxes.vec_ioFluidBoxes.emplace_back(owner.get(), 0, entry);
    io.id = 0x5900000000000001;
    io.content_l = 4.25f;
    // One of the two connections is linked and the other stays empty, so both kinds go into the
    // pinned fold.
    io.vec_connections[0].fluidBox = &otherBoxes[2];
    // Literal values catch a change to the fields or their order in the fold; an expectation
    // computed by the same code would change along with it.
    EXPECT_EQ(box.calculateHash(), 0x082871e548000642u);
    EXPECT_EQ(boxes.calculateHash(), 0x37287a1671598866u);

    // The flow pass of a selected owner adds the hash, then the IO values of the desync
    // record (slots 55 to 58, folded from 0); an owner not selected adds nothing at all.
    for (const bool selected : {false, true}) {
        // An owner hashes when its id under the mask equals the value. This id ends in 7, so 15
        // and 7 select it, while the xor with 1 gives 6 and leaves it out.
        tickHashMask = 15;
        tickHashValue = (owner->id & 15) ^ (selected ? 0 : 1);
        LockstepHashData record;
        // Starting at 1000 shows that the pass adds to the running hash and does not replace it.
        uint64_t runningHash = 1000;
        boxes.tickUpdate_flowSim(&runningHash, &record);
        // The hash after this pass's flow step.
        EXPECT_EQ(runningHash - 1000, selected ? boxes.calculateHash() + 0x040c080001893000u : 0) << selected;
        EXPECT_EQ(record[DesyncSlot::FLUID_IO_TRANSFER_RATES], selected ? 0x85e000u : 0u);
        EXPECT_EQ(record[DesyncSlot::FLUID_IO_CONTENTS], selected ? 0x811000u : 0u);
        EXPECT_EQ(record[DesyncSlot::FLUID_IO_CAPACITIES], selected ? 0x824000u : 0u);
        EXPECT_EQ(record[DesyncSlot::FLUID_IO_CONNECTIONS], selected ? 0x040c080000000000u : 0u);
        // The other two passes take no record. Starting from 0, a nonzero result shows that
        // together they hash a selected owner.
        runningHash = 0;
        boxes.tickUpdate_io(&runningHash);
        boxes.tickUpdate_flowSimPostProcess(&runningHash);
        EXPECT_EQ(runningHash != 0, selected);
    }
    // These settings outlive the test. With mask 0 the masked id is 0 and cannot equal 1, so no
    // owner is selected in what runs next.
    tickHashMask = 0;
    tickHashValue = 1;
}

// Savegame tests work on one row held in buildings: after buildRow, indices 0 to 7 are the pipes
// from west to east and the last entry is the source, and the saved records follow the same order.
// The usual course is save, demolish, restore, since restored entities return under their old ids
// and cells.
class FluidBoxSavegame : public FluidWorld {
protected:
    // Eight pipes east from (0, 20, 2), the first filled through the debug event, and a
    // generic building at the east end pushing water into the last.
    void buildRow() {
        BuildableObjectTemplate& source = addTemplate(7301, "bot_water_source");
        source.typeCode = BuildableTypeCode::GENERIC;
        source.size = {1, 1, 1};
        source.hasFluidBoxManager = true;
        // The connection cell lies one step west of the building, so the source at x = 8 feeds the
        // pipe at x = 7.
        addIOBox(source, false, 50.0f, 30.0f, {{-1, 0, 0}});
        for (int32_t x = 0; x < 8; ++x) {
            buildings.push_back(place(*pipe, {x, 20, 2}));
        }
        BuildableEntity* spring = place(source, {8, 20, 2});
        ioBoxOf(spring).filter.setFilter(water, true);
        ioBoxOf(spring).content_l = 50.0f;
        buildings.push_back(spring);
        // Water thus enters from both ends: the first pipe is filled once, and the source pushes
        // from the 50 l it was given.
        debugFillPipe(buildings.front()->id, WATER_ID);
    }

    // Gives one hash per tick, numbered from first, so two runs over the same numbers can be
    // compared tick by tick.
    std::vector<uint64_t> runTicks(uint64_t first, uint64_t count) {
        std::vector<uint64_t> hashes;
        for (uint64_t tick = first; tick < first + count; ++tick) {
            hashes.push_back(lockstepTickUpdate(tick));
        }
        return hashes;
    }

    // Demolished as the building manager's demolition does, the pipes' source first.
    void demolishAll() {
        // Going backwards removes a source or sink before the pipe its IO box is connected to. The
        // list is cleared afterwards because its pointers are dead.
        for (auto building = buildings.rbegin(); building != buildings.rend(); ++building) {
            demolishAndDelete(*building);
        }
        buildings.clear();
    }

    std::vector<BuildableEntity*> buildings;
};

TEST_F(FluidBoxSavegame, ARestoredGameContinuesTheSameHashStream) {
    // Managers left out of the selection would not reach the hash, and equal streams would then
    // say little about the fluid state.
    hashEveryManager();
    buildRow();
    runTicks(0, 30);
    const std::vector<BuildableEntityData> records = saveThroughMsgpack(buildings);
    // The first game plays ticks 30 to 89 after saving; the restored one must repeat these numbers
    // and give the same 60 hashes.
    const std::vector<uint64_t> played = runTicks(30, 60);
    std::vector<float> litres;
    for (BuildableEntity* building : buildings) {
        if (!building->fbm->vec_fluidBoxes.empty()) {
            litres.push_back(boxOf(building).content_l);
        }
    }
    // Water has to stand in the fourth pipe by now, otherwise the comparison would be between
    // empty boxes. The source has no fluid box, so the litres are indexed like the pipes.
    EXPECT_GT(litres[3], 0.0f);

    // The old row has to go first, as the restored buildings take over its ids and cells.
    demolishAll();
    LogCapture log;
    buildings = restore(records);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
    EXPECT_EQ(runTicks(30, 60), played);
    std::vector<float> restoredLitres;
    for (BuildableEntity* building : buildings) {
        if (!building->fbm->vec_fluidBoxes.empty()) {
            restoredLitres.push_back(boxOf(building).content_l);
        }
    }
    EXPECT_EQ(restoredLitres, litres);
    demolishAll();
}

// The tick's three fluid steps do what each manager's passes do, manager by manager in
// owner-id order: from the same state, under every selection of hashing owners, they give
// the same running hash, desync record and boxes. The row carries a branch toward +z, a
// machine of two boxes and a sink drawing through an input IO box.
TEST_F(FluidBoxSavegame, TheTickStepsDoWhatEachManagersPassesDoInOwnerOrder) {
    buildRow();
    for (int32_t z = 3; z < 6; ++z) {
        buildings.push_back(place(*pipe, {2, 20, z}));
    }
    BuildableObjectTemplate& twoBoxes = machineTemplate(7302, "bot_two_boxes");
    // The first box faces the branch and the second the pipe at z = 7, so one manager has boxes
    // with different neighbours.
    twoBoxes.vec_fluidBoxes.push_back({50.0f, {{0, {0, 0, 0}, FluidFlag::Z_NEG}}});
    twoBoxes.vec_fluidBoxes.push_back({50.0f, {{0, {0, 0, 0}, FluidFlag::Z_POS}}});
    // Demolished with the row, in reverse order: the sink before the pipe it draws from.
    const auto addToRow = [&](BuildableObjectTemplate& tmpl, Int3 p) {
        // addMachine also enters the building in machines; taking it off there leaves buildings as
        // its one list, so demolishAll removes it in row order.
        buildings.push_back(&addMachine(tmpl, p));
        machines.pop_back();
    };
    addToRow(twoBoxes, {2, 20, 6});
    buildings.push_back(place(*pipe, {2, 20, 7}));
    BuildableObjectTemplate& sinkTemplate = machineTemplate(7303, "bot_water_sink");
    // Connected one step toward -z, to the pipe at z = 7, from which it draws.
    addIOBox(sinkTemplate, true, 20.0f, 60.0f, {{0, 0, -1}});
    addToRow(sinkTemplate, {2, 20, 8});
    runTicks(0, 20);

    std::vector<FluidBoxManager*> managers;
    for (BuildableEntityComponent* component : buildingManager->fluidBoxManagersInIdOrder()) {
        managers.push_back(static_cast<FluidBoxManager*>(component));
    }
    // Eight pipes and the source, three branch pipes, the two-box machine, the pipe behind it and
    // the sink make 15.
    ASSERT_EQ(managers.size(), 15u);
    ASSERT_EQ(std::count_if(managers.begin(), managers.end(),
                            [](const FluidBoxManager* m) { return m->vec_fluidBoxes.size() == 2; }),
              1);
    std::vector<const TickStep*> steps;
    // Picking the steps out of the library's own plan by name prefix keeps their real order; the
    // count of three below catches a renamed or added step.
    for (const TickStep& step : libraryTickPlan().buildingSteps) {
        if (std::string_view(step.name).starts_with("fluidBoxManagers_")) {
            steps.push_back(&step);
        }
    }
    ASSERT_EQ(steps.size(), 3u);

    // Result of one run. state() fills in the box copies and leaves hash and record at their
    // defaults, which the reference run sets itself.
    struct Outcome {
        uint64_t hash = 0;
        LockstepHashData record;
        std::vector<std::vector<FluidBox>> boxes;
        std::vector<std::vector<IOFluidBox>> ioBoxes;
    };
    const auto state = [&] {
        Outcome outcome;
        for (FluidBoxManager* manager : managers) {
            outcome.boxes.emplace_back(manager->vec_fluidBoxes.begin(), manager->vec_fluidBoxes.end());
            outcome.ioBoxes.emplace_back(manager->vec_ioFluidBoxes.begin(), manager->vec_ioFluidBoxes.end());
        }
        return outcome;
    };
    const auto restoreState = [&](const Outcome& saved) {
        for (size_t m = 0; m < managers.size(); ++m) {
            // Elements are copied back into the existing storage. Boxes point at one another, so
            // replacing the vectors would break their links. The sizes have to match the saved
            // ones, which holds as no box is added or removed in between.
            std::copy(saved.boxes[m].begin(), saved.boxes[m].end(), managers[m]->vec_fluidBoxes.begin());
            std::copy(saved.ioBoxes[m].begin(), saved.ioBoxes[m].end(), managers[m]->vec_ioFluidBoxes.begin());
        }
    };
    const auto bitsOf = [](const Outcome& outcome) {
        std::vector<uint64_t> bits;
        for (const auto& boxes : outcome.boxes) {
            for (const FluidBox& box : boxes) {
                // Bit patterns are compared instead of floats: 0 and -0 count as different and a
                // NaN equals itself, which is as strict as a hash over the state would be.
                bits.push_back(std::bit_cast<uint32_t>(box.content_l));
                bits.push_back(reinterpret_cast<uintptr_t>(box.contentElement));
                for (const float flow : box.flowValueAdjacent) {
                    bits.push_back(std::bit_cast<uint32_t>(flow));
                }
            }
        }
        for (const auto& boxes : outcome.ioBoxes) {
            for (const IOFluidBox& box : boxes) {
                bits.push_back(std::bit_cast<uint32_t>(box.content_l));
            }
        }
        return bits;
    };

    // Nobody, each of the sixteen groups, every owner, and a selection outside the groups.
    std::vector<std::pair<uint64_t, uint64_t>> selections{{0, 1}, {0, 0}, {3, 2}};
    for (uint64_t group = 0; group < 16; ++group) {
        selections.emplace_back(15, group);
    }
    for (const auto& [mask, value] : selections) {
        // No round puts the state back at its end, so each selection starts from the water the
        // previous one moved, and the 19 rounds cover different fill states.
        const Outcome before = state();
        tickHashMask = mask;
        tickHashValue = value;
        Outcome reference;
        // Both runs start at the same nonzero value, so a step that overwrites the running hash
        // instead of adding to it gives a different result.
        reference.hash = 7;
        // Each pass finishes for the whole list before the next begins. Boxes exchange water with
        // neighbours in other managers, so running the three passes manager by manager would mix
        // amounts from before and after the move.
        for (FluidBoxManager* manager : managers) {
            manager->tickUpdate_io(&reference.hash);
        }
        for (FluidBoxManager* manager : managers) {
            manager->tickUpdate_flowSim(&reference.hash, &reference.record);
        }
        for (FluidBoxManager* manager : managers) {
            manager->tickUpdate_flowSimPostProcess(&reference.hash);
        }
        const Outcome referenceAfter = state();
        // Back to the starting state, or the steps would move the water a second time.
        restoreState(before);

        TickRun run;
        run.runningHash = 7;
        run.manager = buildingManager;
        LockstepHashData record;
        run.record = &record;
        for (const TickStep* step : steps) {
            step->run(run);
        }
        EXPECT_EQ(run.runningHash, reference.hash) << mask << " " << value;
        EXPECT_EQ(record.values, reference.record.values) << mask << " " << value;
        EXPECT_EQ(bitsOf(state()), bitsOf(referenceAfter)) << mask << " " << value;
        // Guards the comparison above: a round in which nothing moved would make the two runs
        // agree for free.
        EXPECT_NE(bitsOf(referenceAfter), bitsOf(before));
    }
    tickHashMask = 0;
    tickHashValue = 1;
    demolishAll();
}

// A record may carry move amounts other than its flows: they are hashed, moved and saved
// until the box's next flow step, after which the amounts are the flows again.
TEST_F(FluidBoxSavegame, SavedMoveAmountsApartFromTheFlowsLastUntilTheNextFlowStep) {
    buildRow();
    runTicks(0, 30);
    std::vector<BuildableEntityData> records = saveThroughMsgpack(buildings);
    FluidBoxData& saved = records[3].vec_fbm.front().vec_fluidBoxes.front();
    // The first amount is off its flow by 0.25 on purpose, so held cannot equal the flows whatever
    // the row has done so far.
    const std::array<float, 3> held{saved.flowValueAdjacent[0] + 0.25f, -1.0f, 0.5f};
    saved.moveContent = held;
    demolishAll();
    buildings = restore(records);
    FluidBox& box = boxOf(buildings[3]);
    EXPECT_EQ(box.moveContent(), held);
    // A second save writes the held amounts out again, so saving twice without a tick in between
    // loses nothing.
    EXPECT_EQ(saveThroughMsgpack({buildings[3]}).front().vec_fbm.front().vec_fluidBoxes.front().moveContent, held);
    // The copy differs from the box in its move amounts alone, so unequal hashes show that these
    // take part in the hash.
    FluidBox following = box;
    following.setMoveContent(box.flowValueAdjacent);
    EXPECT_NE(box.calculateHash(), following.calculateHash());

    runTicks(30, 1);
    EXPECT_EQ(box.moveContent(), box.flowValueAdjacent);
    demolishAll();
}

TEST_F(FluidBoxSavegame, AMissingLinkedPipeRelinksTheManagerFromTheWorldAndKeepsItsIOConnections) {
    buildRow();
    std::vector<BuildableEntityData> records = saveThroughMsgpack(buildings);
    demolishAll();
    // All but the first pipe come back.
    records.erase(records.begin());
    LogCapture log;
    buildings = restore(records);
    // There is one message, since the pipe at x = 1 is the sole building whose record names the
    // missing one.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"FluidBoxManager::finalizeSavegameLoad: Missing entity "
                                                       "detected. Refreshing pipe links! (level 1)"});
    FluidBox& first = boxOf(buildings[0]);
    EXPECT_EQ(first.neighbourBoxes[3], nullptr);
    EXPECT_EQ(first.neighbourBoxes[0], &boxOf(buildings[1]));
    EXPECT_EQ(ioBoxOf(buildings.back()).vec_connections[0].fluidBox, &boxOf(buildings[6]));
    // The pipe lists the source's IO box exactly once; a second entry would mean that loading had
    // registered it twice.
    EXPECT_EQ(boxesOf(buildings[6]).vec_connectedIOFluidBoxes, std::vector<IOFluidBox*>{&ioBoxOf(buildings.back())});
    demolishAll();
}

TEST_F(FluidBoxSavegame, RecordsThatDoNotFitAreRefusedWithTheirErrors) {
    BuildableObjectTemplate& plain = addTemplate(7302, "bot_plain");
    plain.typeCode = BuildableTypeCode::GENERIC;
    plain.size = {1, 1, 1};
    // corrupt edits the saved records, errors is the exact log in order, and check looks at the
    // restored row. plainId names a building without a fluid-box manager, used as a wrong link
    // target.
    struct Case {
        const char* name;
        std::function<void(std::vector<BuildableEntityData>&, uint64_t plainId)> corrupt;
        std::vector<std::string> errors;
        std::function<void(const std::vector<BuildableEntity*>&)> check;
    };
    const auto box0 = [](std::vector<BuildableEntityData>& r, size_t i) -> FluidBoxData& {
        return r[i].vec_fbm[0].vec_fluidBoxes[0];
    };
    // The last record is the source's, with one IO box holding one connection, which leads to the
    // pipe at index 7.
    const auto connection = [](std::vector<BuildableEntityData>& r) -> FluidBoxConnectionData& {
        return r.back().vec_fbm[0].vec_ioFluidBoxes[0].vec_connections[0];
    };
    const Case cases[] = {
        {"a neighbour index beyond the neighbour's boxes",
         [&](auto& r, uint64_t) { box0(r, 0).connectedFluidBoxesAbsolutePos[0].second = 5; },
         {"FluidBox::finalizeAfterSavegameLoad: missing link"},
         [](const auto& b) {
             EXPECT_EQ(boxOf(b[0]).neighbourBoxes[0], nullptr);
             // The saved index stays although the pointer is null, so whether a link exists has to
             // be read from the pointer.
             EXPECT_EQ(boxOf(b[0]).neighbourBoxIdx[0], 5);
         }},
        {"a link to a building without fluid boxes",
         [&](auto& r, uint64_t plainId) { box0(r, 0).connectedFluidBoxesAbsolutePos[0].first = plainId; },
         {"Fluid box is referencing an entity of type bot_plain which is does not have a FBM."},
         [](const auto& b) { EXPECT_EQ(boxOf(b[0]).neighbourBoxes[0], nullptr); }},
        {"a box index that is not its position",
         [&](auto& r, uint64_t) {
             r[1].vec_fbm[0].vec_fluidBoxes[0].templateDataIdx = 1;
             // A recognisable amount: a box that reads 0 afterwards shows that the refused
             // record's content was not used.
             r[1].vec_fbm[0].vec_fluidBoxes[0].content_l = 77.0f;
         },
         {fmt::format("FluidBoxManager::initFromSavegame: fluid box record 0 of entity {} names template entry 1 of "
                      "1, its boxes are built from the template",
                      0)},
         [](const auto& b) {
             // Built anew and linked from the world on both sides.
             EXPECT_EQ(boxOf(b[1]).content_l, 0.0f);
             EXPECT_EQ(boxOf(b[1]).neighbourBoxes[3], &boxOf(b[0]));
             EXPECT_EQ(boxOf(b[1]).neighbourBoxes[0], &boxOf(b[2]));
         }},
        {"more box records than the template has",
         [&](auto& r, uint64_t) {
             FluidBoxData extra = r[1].vec_fbm[0].vec_fluidBoxes[0];
             // The surplus record makes the load drop the list as a whole and build from the
             // template, which yields one box.
             extra.templateDataIdx = 1;
             r[1].vec_fbm[0].vec_fluidBoxes.push_back(extra);
         },
         {fmt::format("FluidBoxManager::initFromSavegame: fluid box record 1 of entity {} names template entry 1 of "
                      "1, its boxes are built from the template",
                      0)},
         [](const auto& b) { EXPECT_EQ(boxesOf(b[1]).vec_fluidBoxes.size(), 1u); }},
        {"an IO box index that is not its position",
         [&](auto& r, uint64_t) { r.back().vec_fbm[0].vec_ioFluidBoxes[0].templateIdx = 3; },
         {fmt::format("FluidBoxManager::initFromSavegame: IO fluid box record 0 of entity {} names template entry 3 "
                      "of 1, its boxes are built from the template",
                      0)},
         [](const auto& b) {
             EXPECT_EQ(ioBoxOf(b.back()).content_l, 0.0f);
             // Although its record was refused, the rebuilt box ends up connected to the pipe at x
             // = 7.
             EXPECT_EQ(ioBoxOf(b.back()).vec_connections[0].fluidBox, &boxOf(b[7]));
         }},
        {"a fluid-box connection to a building without fluid boxes",
         [&](auto& r, uint64_t plainId) { connection(r).entityId = plainId; },
         {"IOFluidBox::finalizeAfterSavegameLoad: invalid entity loaded 1."},
         [](const auto& b) { EXPECT_EQ(ioBoxOf(b.back()).vec_connections[0].fluidBox, nullptr); }},
        {"a fluid-box connection beyond the pipe's boxes", [&](auto& r, uint64_t) { connection(r).fbIdx = 9; },
         {"IOFluidBox::finalizeAfterSavegameLoad: invalid entity loaded 1."},
         [](const auto& b) { EXPECT_TRUE(boxesOf(b[7]).vec_connectedIOFluidBoxes.empty()); }},
        {"an IO-box connection beyond the building's IO boxes",
         [&](auto& r, uint64_t) { connection(r).type = FluidBoxConnectionType::IO_FLUID_BOX; },
         {"IOFluidBox::finalizeAfterSavegameLoad: invalid entity loaded 2."},
         [](const auto& b) { EXPECT_EQ(ioBoxOf(b.back()).vec_connections[0].ioFluidBox, nullptr); }},
        {"a connection of an unknown type", [&](auto& r, uint64_t) { connection(r).type = 7; },
         {"IOFluidBox::finalizeAfterSavegameLoad: MISSING IMPLEMENTATION!"}, [](const auto&) {}},
        {"amounts below zero and ids nothing is registered under",
         [&](auto& r, uint64_t) {
             // Bad values are repaired one by one instead of refusing the record: amounts below
             // zero become 0 and unknown ids become null, each with its own message. The rate
             // differs, as a 0 there is accepted silently.
             box0(r, 2).content_l = -1.0f;
             box0(r, 2).capacity_l = -2.0f;
             box0(r, 2).content_elementTemplateId = 999;
             box0(r, 2).filterTemplateId = 998;
             IOFluidBoxData& io = r.back().vec_fbm[0].vec_ioFluidBoxes[0];
             io.content_l = -3.0f;
             io.capacity_l = -4.0f;
             io.filterData.elementTemplateId = 997;
             io.transferRatePerSecond_l = 0.0f;
         },
         {"FluidBox::initFromSavegame: missing element template", "FluidBox::initFromSavegame: content_l is -1",
          "FluidBox::initFromSavegame: capacity_l is -2", "FluidBox::initFromSavegame: invalid filter template id!",
          "IOFluidBox::initFromSavegame: content_l is -3", "IOFluidBox::initFromSavegame: capacity_l is -4",
          "FluidBoxElementFilter::initFromSavegame: invalid element template"},
         [](const auto& b) {
             const FluidBox& box = boxOf(b[2]);
             EXPECT_EQ(box.content_l, 0.0f);
             EXPECT_EQ(box.capacity_l, 0.0f);
             EXPECT_EQ(box.contentElement, nullptr);
             EXPECT_EQ(box.filterElement, nullptr);
             const IOFluidBox& io = ioBoxOf(b.back());
             EXPECT_EQ(io.content_l, 0.0f);
             EXPECT_EQ(io.capacity_l, 0.0f);
             EXPECT_EQ(io.filter.element, nullptr);
             // A rate of 0 is the template's.
             EXPECT_EQ(io.transferRatePerSecond_l, 30.0f);
         }},
    };
    for (const Case& c : cases) {
        buildRow();
        // Placed far from the row and kept through demolishAll, because some corrupted records
        // name its id and the load must find a building there.
        auto plainBuilding = place(plain, {20, 20, 20});
        std::vector<BuildableEntityData> records = saveThroughMsgpack(buildings);
        demolishAll();
        c.corrupt(records, plainBuilding->id);
        // Opened after saving and demolishing, so that the exact comparison sees the messages of
        // the load alone.
        LogCapture log;
        buildings = restore(records);
        std::vector<std::string> errors = c.errors;
        // Ids are not known when the table is written, so its texts say entity 0. The 12
        // characters of the match are replaced by the real id: the last record's for an IO box
        // refusal, record 1's otherwise, as those are the ones the cases corrupt.
        for (std::string& error : errors) {
            // The entity named by the refusals of a whole record.
            const size_t at = error.find("of entity 0 ");
            if (at != std::string::npos) {
                const size_t owner = error.find("IO fluid box") != std::string::npos ? records.size() - 1 : 1;
                error.replace(at, 12, fmt::format("of entity {} ", records[owner].id));
            }
        }
        EXPECT_EQ(log.messages(), errors) << c.name;
        c.check(buildings);
        demolishAll();
        demolishAndDelete(plainBuilding);
    }
}

TEST_F(FluidBoxManagers, SavedLinksAreReadWithinTheirFixedLengths) {
    FluidBoxData box;
    box.templateDataIdx = 4;
    // The id uses its high bits, so a read that narrowed it to 32 bits would fail here.
    box.connectedFluidBoxesAbsolutePos[1] = {0x1600000000000009, 2};
    box.flowValueAdjacent = {1.0f, -2.0f, 0.5f};
    const std::vector<uint8_t> bytes = packSavegameRecord(box);
    FluidBoxData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.connectedFluidBoxesAbsolutePos, box.connectedFluidBoxesAbsolutePos);
    EXPECT_EQ(read.flowValueAdjacent, box.flowValueAdjacent);

    // Shorter lists leave the rest, longer ones and malformed links are type errors.
    struct Case {
        std::vector<uint8_t> bytes;
        bool reads;
    };
    // {"connectedFluidBoxesAbsolutePos": [...]} with the links given.
    const auto links = [](std::vector<uint8_t> array) {
        // The leading bytes depend on the key's length, so a renamed key needs them changed as
        // well.
        std::vector<uint8_t> map = {0x81, 0xbe};
        const std::string key = "connectedFluidBoxesAbsolutePos";
        map.insert(map.end(), key.begin(), key.end());
        map.insert(map.end(), array.begin(), array.end());
        return map;
    };
    const Case cases[] = {
        {links({0x92, 0x92, 0x05, 0x01, 0x92, 0x06, 0x02}), true},
        {links({0x97, 0x92, 0, 0, 0x92, 0, 0, 0x92, 0, 0, 0x92, 0, 0, 0x92, 0, 0, 0x92, 0, 0, 0x92, 0, 0}), false},
        {links({0x91, 0x93, 0x05, 0x01, 0x00}), false},
        {links({0x91, 0x81, 0xa1, 'a', 0x01}), false},
        {links({0x91, 0x92, 0xff, 0x01}), false},
        {links({0x91, 0x92, 0x05, 0xcd, 0x01, 0x00}), false},
    };
    for (const Case& c : cases) {
        FluidBoxData target;
        // Slot 5 starts with a mark, so finding {7, 7} there after a short list was read shows
        // that slots beyond the list are left alone.
        target.connectedFluidBoxesAbsolutePos[5] = {7, 7};
        std::string failure;
        EXPECT_EQ(unpackSavegameRecord(c.bytes.data(), c.bytes.size(), target, failure), c.reads) << failure;
        // What a failed read leaves in the target is not pinned; a caller has to go by the return
        // value.
        if (c.reads) {
            EXPECT_EQ(target.connectedFluidBoxesAbsolutePos[0], (std::pair<uint64_t, uint8_t>{5, 1}));
            EXPECT_EQ(target.connectedFluidBoxesAbsolutePos[1], (std::pair<uint64_t, uint8_t>{6, 2}));
            EXPECT_EQ(target.connectedFluidBoxesAbsolutePos[5], (std::pair<uint64_t, uint8_t>{7, 7}));
        }
    }
    // A record without a rate keeps the default that takes the template's.
    const std::vector<uint8_t> empty = {0x80};
    IOFluidBoxData io;
    ASSERT_TRUE(unpackSavegameRecord(empty.data(), empty.size(), io, error));
    EXPECT_EQ(io.transferRatePerSecond_l, -100.0f);
}

TEST_F(FluidBoxManagers, OutOfRangeBoxesAndOversizedElementSetsAreRefused) {
    BuildableObjectTemplate& tmpl = machineTemplate(7303, "bot_recipe_machine");
    // Boxes 0 and 1 are recipe inputs, 2 is the output and 3 a fuel input. Adding a set is
    // measured against the output's room, removing one against the recipe inputs, so the fuel box
    // stays out of both.
    addIOBox(tmpl, true, 10.0f, 60.0f, {});
    addIOBox(tmpl, true, 10.0f, 60.0f, {});
    addIOBox(tmpl, false, 20.0f, 60.0f, {});
    addIOBox(tmpl, true, 30.0f, 60.0f, {}).fuelRole = IOFluidBoxFuelRole::FUEL_INPUT;
    FluidMachine& machine = addMachine(tmpl, {2, 20, 2});
    FluidBoxManager& boxes = boxesOf(&machine);
    for (size_t i = 0; i < 4; ++i) {
        boxes.vec_ioFluidBoxes[i].filter.setFilter(water, true);
    }
    // This leaves 6 + 3 = 9 l to remove and 20 - 5 = 15 l of room. The fuel box holds 30 l, enough
    // to upset the expected limits if it were counted.
    boxes.vec_ioFluidBoxes[0].content_l = 6.0f;
    boxes.vec_ioFluidBoxes[1].content_l = 3.0f;
    boxes.vec_ioFluidBoxes[2].content_l = 5.0f;
    boxes.vec_ioFluidBoxes[3].content_l = 30.0f;

    struct Case {
        ElementalItemSet set;
        bool canAdd;
        bool canRemove;
    };
    // Amounts are whole ten-thousandths of a litre, so 150000 is 15 l and 150001 is the smallest
    // step beyond the room.
    const auto litres = [&](ElementTemplate* element, uint64_t tenThousandths) {
        return ElementAmount{element, tenThousandths};
    };
    const Case cases[] = {
        {{}, true, true},
        // Output room 15 litres; inputs of the recipe kind hold 9 (the fuel box does not count).
        {{litres(water, 150000)}, true, false},
        {{litres(water, 150001)}, false, false},
        {{litres(water, 90000)}, true, true},
        // Each entry against the whole room or content.
        {{litres(water, 90000), litres(water, 90000)}, true, true},
        {{litres(oil, 1)}, false, false},
        {ElementalItemSet(9, litres(water, 1)), false, false},
    };
    // Validating moves no fluid, so the rows can share one fill and their order does not matter.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(boxes.validateAddElementalItemSet(c.set), c.canAdd) << c.set.size();
        EXPECT_EQ(boxes.validateRemoveElementalItemSet(c.set), c.canRemove) << c.set.size();
        // An oversized set is refused by both validations and each logs once, hence two lines; the
        // nine entries of the last row are there to exceed the limit.
        EXPECT_EQ(log.lines.size(), c.set.size() > MAX_ELEMENTAL_ITEM_SET_ENTRIES ? 2u : 0u);
        if (!log.lines.empty()) {
            EXPECT_EQ(log.lines[0].message, "FluidBoxManager::validateAddElementalItemSet: buffer too small");
        }
    }
    // Taken from the recipe inputs in order.
    EXPECT_TRUE(boxes.removeElementalItemSet({litres(water, 70000)}));
    EXPECT_EQ(boxes.vec_ioFluidBoxes[0].content_l, 0.0f);
    EXPECT_EQ(boxes.vec_ioFluidBoxes[1].content_l, 2.0f);
    EXPECT_EQ(boxes.vec_ioFluidBoxes[3].content_l, 30.0f);

    LogCapture log;
    // The machine has no fluid boxes and four IO boxes, so 0 and 4 are the first indices out of
    // range. Both give null, and the message shows index over count.
    EXPECT_EQ(boxes.getFluidBox(0), nullptr);
    EXPECT_EQ(boxes.getIOFluidBox(4), nullptr);
    EXPECT_EQ(boxes.getIOFluidBox(3), &boxes.vec_ioFluidBoxes[3]);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"FluidBoxManager::getFluidBox: invalid idx (0/0)",
                                                        "FluidBoxManager::getIOFluidBox: invalid idx (4/4)"}));
}

TEST_F(FluidBoxManagers, ARestoredIOBoxOutsideItsTemplateKeepsItsSavedRate) {
    BuildableObjectTemplate& tmpl = machineTemplate(7304, "bot_one_io_box");
    addIOBox(tmpl, true, 10.0f, 60.0f, {}).usesSpeedModifier = 1;
    FluidMachine& machine = addMachine(tmpl, {2, 20, 2});
    // The rate keeps the record's default of -100, the mark that asks for the template's rate.
    IOFluidBoxData record;
    record.templateIdx = 0;
    // Built from the owner alone; initFromSavegame finds the template entry through the owner's
    // template and the record's templateIdx.
    IOFluidBox inside(&machine);
    inside.initFromSavegame(record);
    EXPECT_EQ(inside.transferRatePerSecond_l, 60.0f);
    EXPECT_TRUE(inside.usesSpeedModifier);
    // One past the template's single entry. With no entry to read, the rate remains the record's
    // -100 and the speed modifier stays off, so the logged error is what tells that the template
    // was not applied.
    record.templateIdx = 1;
    LogCapture log;
    IOFluidBox outside(&machine);
    outside.initFromSavegame(record);
    EXPECT_EQ(outside.transferRatePerSecond_l, -100.0f);
    EXPECT_FALSE(outside.usesSpeedModifier);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{fmt::format("IOFluidBox::initFromSavegame({}): transferRatePerSecond_l cannot "
                                                   "be read as idx 1 is out of bounds (size: 1)",
                                                   machine.id)});
}

}  // namespace
