// The assembly-line machines as the host and the drones meet them: producers and painters
// with their reasons to hold an item back, their belt intake, configuration and polling;
// splitters and mergers by lane priority; end consumers with their take-off column, slot and
// drone hand-over; the machines' records.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_SplitterEntity.h"
#include "buildings/ReservedArea.h"
#include "exports/AssemblyLineExports.h"
#include "exports/AssemblyLineMachineExports.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTask.h"
#include "logistics/LogisticsTransportEntity.h"
#include "progression/StatManager.h"
#include "savegame/BuildingSection.h"
#include "templates/ElementTemplate.h"
#include "tests/belts/AssemblyLineTestSupport.h"

// Adds to the assembly-line world one template for each machine under test, a second object that
// needs no stages, and two fluids. All rail pieces of the machines have the length ALM_LENGTH, so
// a test can work out a lane's layout the same way on any of them.
class AssemblyLineMachineTest : public AssemblyLineWorld {
protected:
    static constexpr int32_t ALM_LENGTH = AL_PIECE_LENGTH;
    static constexpr uint64_t ALM_PLAIN_ACTION = 7304;
    static constexpr uint64_t ALM_FLUID_ACTION = 7305;

    void SetUp() override {
        AssemblyLineWorld::SetUp();
        // A producer compares its action's object with that of the item in front of it, so the
        // base world's actions need their parent before a machine is configured with them.
        for (AssemblyLineProducerActionTemplate* each : {actionA, actionB, actionNested}) {
            each->parentAlot = alot;
        }
        paint = &elementTemplate(7501, "al_paint", 3);
        oil = &elementTemplate(7502, "al_oil", 4);
        sellItem->flags |= ItemFlag::SALES_ITEM_2;

        // An object without stages: finished as it starts. Three parts of one paint.
        plainStart = &addItem(7105, "al_plain_start");
        plainStart->flags = ItemFlag::AL_STARTER;
        plainStart->stackSize = 10;
        auto made = std::make_unique<AssemblyLineObjectTemplate>();
        made->id = 7202;
        made->identifier = "alot_plain";
        made->itemTemplate = plainStart;
        // Part n has a plain colour variant n x 10 and a painted one n x 10 + 1 that costs n x
        // 10000 of paint. For part 2 these are 20 and 21, and 21 costs 20000, which is 2 litres.
        // The 100 is the part's share of the painting power.
        for (uint64_t part = 1; part <= 3; ++part) {
            made->vec_parts.push_back({part,
                                       part == 1,
                                       {ComponentColorVariant(part * 10, 2, 0, 0),
                                        ComponentColorVariant(part * 10 + 1, 6, paint->id, part * 10000)},
                                       100});
        }
        // The registry owns the object from here on; plainAlot is a plain pointer to it, and made
        // is empty.
        plainAlot = templateManager->umap_assemblyLineObjectTemplates.insertOrAssign(std::move(made));
        plainStart->alot = plainAlot;
        plainStart->al_sellItemTemplate = sellItem;
        AssemblyLineProducerActionTemplate& other = action(ALM_PLAIN_ACTION, -1, {});
        other.parentAlot = plainAlot;
        AssemblyLineProducerActionTemplate& fluid = action(ALM_FLUID_ACTION, -1, {});
        fluid.parentAlot = alot;
        // 10000 stands for one litre, so an operation takes a litre of paint and a litre of oil.
        // Two different elements need two input boxes.
        fluid.vec_elementRequirements = {{paint, 10000}, {oil, 10000}};
        fluidAction = &fluid;

        producer = machineTemplate(8103, "bot_al_producer", 45);
        producer->vec_itemBufferMap.assign(8, 0);
        producer->hasConveyorConnectionManager = true;
        // Lets a belt at x - 1 feed the machine, from the same side on which its input rail
        // enters.
        producer->vec_conveyorConnections = {{{-1, 0, 0}, {0, 0, 0}, true}};
        producer->typeSpecificData.alProducerData = {
            0, ALM_LENGTH, ALM_LENGTH, 25, {{-1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, spline, spline};
        painter = machineTemplate(8104, "bot_al_painter", 45);
        // Copied after the producer's data is complete; the painter differs from it in machineType
        // and in its one input box, not in its rails.
        painter->typeSpecificData.alProducerData = producer->typeSpecificData.alProducerData;
        painter->typeSpecificData.alProducerData.machineType = 1;
        addInputBox(*painter);

        splitter = machineTemplate(8105, "bot_al_splitter", 47);
        // Three blocks along z, one for each output lane. The input enters at the middle one, z =
        // 1.
        splitter->size = {1, 1, 3};
        auto& split = splitter->typeSpecificData.alSplitterData;
        split.alValues = {25, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH};
        split.input = {{-1, 0, 1}, {0, 0, 1}};
        split.output1 = {{0, 0, 0}, {1, 0, 0}};
        split.output2 = {{0, 0, 1}, {1, 0, 1}};
        split.output3 = {{0, 0, 2}, {1, 0, 2}};
        split.sdc_input = split.sdc_output1 = split.sdc_output2 = split.sdc_output3 = spline;

        merger = machineTemplate(8106, "bot_al_merger", 48);
        merger->size = {1, 1, 3};
        auto& merge = merger->typeSpecificData.alMergerData;
        // One length more than a lane needs for input and output: the merger has three inputs,
        // three internal lanes and one output, which makes seven equal lengths after the 25.
        merge.alValues = {25, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH, ALM_LENGTH};
        merge.input1 = {{-1, 0, 0}, {0, 0, 0}};
        merge.input2 = {{-1, 0, 1}, {0, 0, 1}};
        merge.input3 = {{-1, 0, 2}, {0, 0, 2}};
        merge.output = {{0, 0, 1}, {1, 0, 1}};

        endConsumer = machineTemplate(8107, "bot_al_end_consumer", 46);
        // The landing entry holds an offset, a rotation, the offset to move to afterwards and a
        // duration of 2, which the placed consumer turns into 120 ticks.
        endConsumer->typeSpecificData.alEndConsumerData = {
            10, {{{0, 1, 0}, 45.0f, {0, 2, 0}, 2}}, ALM_LENGTH, 25, {{-1, 0, 0}, {0, 0, 0}}, spline};
        // Tests compare the whole log, so whatever the set-up wrote must not count.
        log.lines.clear();
    }

    // The returned reference points at the registry's own object and lasts as long as the registry
    // keeps it.
    static ElementTemplate& elementTemplate(uint64_t id, const char* identifier, int32_t runningIdx) {
        auto made = std::make_unique<ElementTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->runningIdx = runningIdx;
        return *templateManager->umap_elementTemplates.insertOrAssign(std::move(made));
    }
    BuildableObjectTemplate* machineTemplate(uint64_t id, const char* identifier, int32_t typeCode) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = {1, 1, 1};
        tmpl.simulationType = SimulationType::ALWAYS;
        tmpl.powerType = 2;
        return &tmpl;
    }
    static void addInputBox(BuildableObjectTemplate& tmpl) {
        // Each call appends one more input box of 100 litres to the template. A machine gets the
        // boxes its template has when it is placed, so call this before placeAl.
        tmpl.hasFluidBoxManager = true;
        IOFluidBoxTemplate box;
        box.isInput = true;
        box.capacity_l = 100.0f;
        tmpl.vec_ioFluidBoxes.push_back(box);
    }

    // A start station for the object template at (2, y, 4), a machine after it and a rail
    // after that; the station holds ten start items.
    template <typename Machine>
    Machine* lineThrough(BuildableObjectTemplate& machine, AssemblyLineObjectTemplate* object, int32_t y = 20) {
        // The pieces stand at x = 2, 3 and 4 so that their rails join into one line. The members
        // start and after are overwritten: a second call in one test loses the pointers to the
        // first line.
        start = placeAl<AL_StartEntity>(*startStation, {2, y, 4});
        Machine* placed = placeAl<Machine>(machine, {3, y, 4});
        after = placeAl<AL_RailEntity>(*rail, {4, y, 4});
        // The station is given its object first; the ten items added next are that object's start
        // items, so object->itemTemplate must be set.
        alStartEntity_setAlot(start->id, AL_PLAYER, object->id);
        start->itemBufferSlot.addItems(object->itemTemplate, 10, false);
        return placed;
    }
    // The head of the list is the item nearest the line's end, the next to leave it. Null for an
    // empty line.
    static AL_Item* frontOf(const RailLineTemplate& piece) {
        const AL_ItemData* front = piece.relatedSegment->railLine.cll_itemNodes.head;
        return front != nullptr ? front->alItem : nullptr;
    }
    // The tail is the item that entered the line last. Null for an empty line.
    static AL_Item* lastOf(const RailLineTemplate& piece) {
        const AL_ItemData* last = piece.relatedSegment->railLine.cll_itemNodes.tail;
        return last != nullptr ? last->alItem : nullptr;
    }
    // Ticks until the input's front item waits at its end (at most a few seconds).
    static void tickUntilWaiting(const RailLineTemplate& input) {
        for (int tick = 0; tick < 400; ++tick) {
            runBeltTick();
            const AL_RailLine& line = input.relatedSegment->railLine;
            // The space in front turns negative once the front edge has passed the line's end. At
            // -FRONT_TO_REFERENCE the item's reference point has reached the end, and there it
            // waits.
            if (line.cll_itemNodes.nodeCount > 0 && line.emptySlotsInFront <= -AlSlots::FRONT_TO_REFERENCE) {
                // One more tick with the item in place, since the callers read its errorCode
                // straight afterwards. If no item arrives within 400 ticks the function just
                // returns, so callers check the front item for null.
                runBeltTick();
                return;
            }
        }
    }
    static void giveItems(ItemTemplate* itemTemplate, uint32_t count) {
        alInventory()._addItemAtAnyPosition(itemTemplate, count);
        alInventory().markModified();
    }

    ElementTemplate* paint = nullptr;
    ElementTemplate* oil = nullptr;
    ItemTemplate* plainStart = nullptr;
    AssemblyLineObjectTemplate* plainAlot = nullptr;
    AssemblyLineProducerActionTemplate* fluidAction = nullptr;
    BuildableObjectTemplate* producer = nullptr;
    BuildableObjectTemplate* painter = nullptr;
    BuildableObjectTemplate* splitter = nullptr;
    BuildableObjectTemplate* merger = nullptr;
    BuildableObjectTemplate* endConsumer = nullptr;
    AL_StartEntity* start = nullptr;
    AL_RailEntity* after = nullptr;
};

// --- the producer ---

TEST_F(AssemblyLineMachineTest, BeltsFillAProducerSlotToThreeActionsAPlayerToTheStack) {
    // The belt stands at x = 1, right where the producer's belt connection looks for it.
    ConveyorEntity* feeder = place({1, 20, 4}, 0);
    auto* machine = placeAl<AL_ProducerEntity>(*producer, {2, 20, 4});
    alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_A);
    ASSERT_EQ(machine->actionTemplate, actionA);
    BeltLine& belt = segmentOf(feeder)->beltLine;
    // Eight bolts with 15 ticks after each give the belt time to bring one to the machine before
    // the next is added.
    for (int i = 0; i < 8; ++i) {
        belt.addItemAtBack(bolt);
        for (int tick = 0; tick < 15; ++tick) {
            runBeltTick();
        }
    }
    // Action A needs 2 bolts: the belts stop at 6, the rest waits at the belt's end.
    EXPECT_EQ(machine->itemBuffer_input[0].itemCount, 6);
    // Eight bolts went in and six were taken, so two are left on the belt.
    EXPECT_EQ(belt.cll_itemNodes.nodeCount, 2);
    giveItems(bolt, 100);
    EXPECT_TRUE(machine->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER)));
    // The player's insert ignores the belts' limit of six: the slot goes from 6 to a full stack of
    // 50, which takes 44 of the 100 bolts.
    EXPECT_EQ(machine->itemBuffer_input[0].itemCount, 50);
    EXPECT_EQ(machine->itemBuffer_input[1].flags, 0x81);
}

// Walks one waiting item through the reasons a producer has to hold it back, then removes the last
// obstacle and sees the item worked on and passed to the output.
TEST_F(AssemblyLineMachineTest, AnItemWaitsInFrontOfAProducerWithItsReason) {
    auto* machine = lineThrough<AL_ProducerEntity>(*producer, alot);
    const RailLineTemplate& input = machine->railLineTemplate_input;
    // Checks that the line is joined as the test needs it: the station's rail leads into the
    // producer's input, and the input leads to the output through the producer itself.
    ASSERT_EQ(start->railLineTemplate.relatedSegment->outputConnection.linkedSegment, input.relatedSegment);
    ASSERT_EQ(input.relatedSegment->outputConnection.connectionType, AL_SegmentConnection::PRODUCER_INPUT_TO_OUTPUT);
    tickUntilWaiting(input);
    AL_Item* waiting = frontOf(input);
    ASSERT_NE(waiting, nullptr);
    struct Case {
        uint64_t actionId;
        bool enabled;
        uint8_t code;
    };
    // No action; the action of another object; a nested action behind its unfinished
    // parent; bolts missing; disabled.
    for (const Case& c : {Case{0, true, 4}, Case{ALM_PLAIN_ACTION, true, 3}, Case{AL_ACTION_NESTED, true, 2},
                          Case{AL_ACTION_A, true, 1}, Case{AL_ACTION_B, false, 6}}) {
        // Each case changes the configuration under the same waiting item. Action id 0 clears the
        // action.
        alProducerEntity_setAction(machine->id, AL_PLAYER, c.actionId);
        machine->isEnabled = c.enabled ? 1 : 0;
        // One tick is enough for the machine to look at the item again and replace the old code;
        // the item itself must not move.
        runBeltTick();
        EXPECT_EQ(waiting->errorCode, c.code) << c.actionId;
        EXPECT_EQ(frontOf(input), waiting);
    }
    // Action B is still set from the last case, so the machine needs only to be enabled and
    // supplied.
    machine->isEnabled = 1;
    giveItems(plate, 5);
    giveItems(bolt, 5);
    machine->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    // Within this single tick the code is cleared, the materials are paid and the item changes to
    // the output line.
    runBeltTick();
    EXPECT_EQ(waiting->errorCode, 0);
    EXPECT_EQ(lastOf(machine->railLineTemplate_output), waiting);
    EXPECT_EQ(waiting->set_finishedActions, (std::set<uint64_t>{AL_ACTION_B}));
    // B takes one plate and one bolt: 5 - 1 = 4 in both slots.
    EXPECT_EQ(machine->itemBuffer_input[0].itemCount, 4);
    EXPECT_EQ(machine->itemBuffer_input[1].itemCount, 4);
    expectEveryLineWhole();
}

// Follows the item as it slides from the input onto the output and checks on each tick that the
// animation and the hidden part agree with its position.
TEST_F(AssemblyLineMachineTest, TheAddedPartShowsOnceTheItemIsWhollyOnTheOutput) {
    auto* machine = lineThrough<AL_ProducerEntity>(*producer, alot);
    alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_A);
    giveItems(bolt, 10);
    machine->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    AL_Item* worked = nullptr;
    bool shown = false;
    for (int tick = 0; tick < 600 && !shown; ++tick) {
        runBeltTick();
        worked = lastOf(machine->railLineTemplate_output);
        if (worked == nullptr) {
            continue;
        }
        // The space behind the last item of the output. While it is negative the item still
        // reaches back over the start of the output line; at 0 its back edge has just come in.
        const int32_t gap = machine->railLineTemplate_output.relatedSegment->railLine.cll_itemNodes.tail->emptySlotsAfterItem;
        float progress = 0.0f;
        uint8_t hidden = 0;
        ASSERT_TRUE(alProducerEntity_queryAnimationData(machine->id, &progress, &hidden));
        EXPECT_EQ(hidden != 0, gap < 0) << gap;
        // The animation's first half belongs to the time before the item is wholly on the output,
        // the second half to the time after.
        EXPECT_EQ(progress >= 0.5f, gap >= 0) << gap;
        shown = hidden == 0;
    }
    // Without this the test would pass when no item had reached the output in 600 ticks, since the
    // loop's checks would then have been skipped.
    ASSERT_TRUE(shown);
    // Action A adds part 3, and a new part goes to the end of the list.
    EXPECT_EQ(worked->vec_renderingObjects.back().alotObjectPartId, 3u);
    uint64_t actionId = 0;
    EXPECT_TRUE(alProducerEntity_getActionTemplateId(machine->id, &actionId));
    EXPECT_EQ(actionId, AL_ACTION_A);
}

// Changing the action empties the input slots into the player's inventory. The test first leaves
// no room for them, then makes room and repeats the same call.
TEST_F(AssemblyLineMachineTest, ReconfiguringReturnsTheSlotsOrSends1005AndKeepsEverything) {
    auto* machine = placeAl<AL_ProducerEntity>(*producer, {2, 20, 4});
    alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_A);
    giveItems(bolt, 10);
    machine->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    QuorInventory& inventory = alInventory();
    // The ten bolts are in the machine, so the inventory is empty and this many sell items, 50 to
    // a slot, leave no place for a bolt.
    inventory._addItemAtAnyPosition(sellItem, inventory.slotCount * 50);
    inventory.markModified();
    alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_B);
    EXPECT_EQ(playerMessages(), std::vector<int32_t>{1005});
    EXPECT_EQ(machine->actionTemplate, actionA);
    // A refused change must be whole: the old action and all ten bolts stay, with nothing moved in
    // part.
    EXPECT_EQ(machine->itemBuffer_input[0].itemCount, 10);
    inventory.tryRemoveItem(sellItem, static_cast<uint32_t>(inventory.countItemsOfTemplate(sellItem)));
    alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_B);
    EXPECT_EQ(machine->actionTemplate, actionB);
    EXPECT_EQ(inventory.countItemsOfTemplate(bolt), 10);
    // The first slot is now locked to action B's first item, no longer to bolts.
    EXPECT_EQ(machine->itemBuffer_input[0].lockedTemplate, plate);
    // Unknown ids and characters, and another kind's id, change nothing.
    alProducerEntity_setAction(machine->id, AL_PLAYER, 999);
    alProducerEntity_setAction(machine->id, AL_PLAYER + 1, 0);
    alProducerEntity_setAction(after == nullptr ? 0 : after->id, AL_PLAYER, 0);
    EXPECT_EQ(machine->actionTemplate, actionB);
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST_F(AssemblyLineMachineTest, AnActionNeedingMoreFluidsThanInputBoxesIsRefusedWith4001) {
    // One box on the template against the two elements of the fluid action.
    addInputBox(*producer);
    auto* machine = placeAl<AL_ProducerEntity>(*producer, {2, 20, 4});
    alProducerEntity_setAction(machine->id, AL_PLAYER, ALM_FLUID_ACTION);
    EXPECT_EQ(playerMessages(), std::vector<int32_t>{4001});
    EXPECT_EQ(machine->actionTemplate, nullptr);
    // With a second box it takes the action, one element per box.
    addInputBox(*producer);
    // A second machine is needed because the first was placed while the template had one box. It
    // stands at z = 8, clear of the first.
    auto* second = placeAl<AL_ProducerEntity>(*producer, {2, 20, 8});
    alProducerEntity_setAction(second->id, AL_PLAYER, ALM_FLUID_ACTION);
    ASSERT_EQ(second->actionTemplate, fluidAction);
    // Setting the action gives each box its filter, in the order of the action's requirements.
    EXPECT_EQ(second->fbm->vec_ioFluidBoxes[0].filter.element, paint);
    EXPECT_EQ(second->fbm->vec_ioFluidBoxes[1].filter.element, oil);
    // The filters are set but the boxes are still empty, so the litre of each fluid is missing.
    EXPECT_FALSE(second->isReadyForNextOperation());
    // Exactly the required litre is enough. After one operation 1.0 - 1 leaves 0 and 1.5 - 1
    // leaves 0.5.
    second->fbm->vec_ioFluidBoxes[0].content_l = 1.0f;
    second->fbm->vec_ioFluidBoxes[1].content_l = 1.5f;
    EXPECT_TRUE(second->isReadyForNextOperation());
    second->consumeOperationRequirements();
    EXPECT_EQ(second->fbm->vec_ioFluidBoxes[0].content_l, 0.0f);
    EXPECT_EQ(second->fbm->vec_ioFluidBoxes[1].content_l, 0.5f);
}

TEST_F(AssemblyLineMachineTest, ProducerPollingFillsTheRecordAndAtMostTheGivenSlots) {
    addInputBox(*producer);
    auto* machine = placeAl<AL_ProducerEntity>(*producer, {2, 20, 4});
    alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_A);
    giveItems(bolt, 3);
    machine->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    AL_ProducerEntityPollingData data;
    std::array<ItemBufferPollingData, 9> slots{};
    // A marker in the first slot past the four that the call below may write. If it changes,
    // polling has run over the caller's array.
    slots[4].itemCount = 77;
    std::array<AL_ProducerIOFluidBoxPollingData, 1> boxes{};
    // Polling succeeds although the machine has eight slots and only four are offered: it fills
    // those four and logs the wrong size.
    ASSERT_TRUE(alProducerEntity_queryPollingData(machine->id, &data, slots.data(), 4, boxes.data(), 1));
    EXPECT_EQ(data.actionTemplateId, AL_ACTION_A);
    EXPECT_EQ(data.referencePointShare, 562.0f / 1125.0f);
    EXPECT_EQ(slots[0].itemCount, 3);
    EXPECT_EQ(slots[4].itemCount, 77);
    // The index reported for a box without an element; action A needs no fluid, so the box has no
    // filter.
    EXPECT_EQ(boxes[0].elementRunningIdx, 0xFFFF);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "AL_ProducerEntity::populatePollingData: invalid item buffer array size, needs to be 8!"});
    log.lines.clear();
    // Null slots with a count of 8, a null record and an unknown id all give false. Of these three
    // refusals, two write a log line.
    EXPECT_FALSE(alProducerEntity_queryPollingData(machine->id, &data, nullptr, 8, nullptr, 0));
    EXPECT_FALSE(alProducerEntity_queryPollingData(machine->id, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(alProducerEntity_queryPollingData(machine->id + 1, &data, nullptr, 0, nullptr, 0));
    EXPECT_EQ(log.messages().size(), 2u);
    uint64_t dirty = 0;
    // The machine's chunk is not shown: nothing to refresh.
    EXPECT_FALSE(alProducerEntity_tryGetNextEntityWithDirtyActionTemplate(&dirty));
}

// --- the painter ---

TEST_F(AssemblyLineMachineTest, APainterRefusesOtherObjectsAndUnfinishedItems) {
    // The station makes items of alot, whose stages are still open. That lets one item show both
    // reasons, the foreign object first and the missing stages second.
    auto* machine = lineThrough<AL_ProducerEntity>(*painter, alot);
    alProducerEntity_setPaintingAction(machine->id, 0, plainAlot->id);
    tickUntilWaiting(machine->railLineTemplate_input);
    AL_Item* waiting = frontOf(machine->railLineTemplate_input);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->errorCode, 3);
    alProducerEntity_setPaintingAction(machine->id, 0, alot->id);
    // The painter now takes this object, so the check for the object passes and the next one, for
    // unfinished items, holds the item back with 5.
    runBeltTick();
    EXPECT_EQ(waiting->errorCode, 5);
    // An unknown object template is logged and changes nothing.
    alProducerEntity_setPaintingAction(machine->id, 0, 4242);
    // The earlier object stays set after the refused call.
    EXPECT_EQ(machine->painterAlot, alot);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"AL_ProducerEntity::setPaintingAction: invalid alot!"});
}

TEST_F(AssemblyLineMachineTest, APainterPaysOneBoxOfSummedPaintAndShowsTheColoursLate) {
    // plainAlot has no stages, so its items reach the painter finished and only paint can hold
    // them back.
    auto* machine = lineThrough<AL_ProducerEntity>(*painter, plainAlot);
    alProducerEntity_setPaintingAction(machine->id, 0, plainAlot->id);
    for (uint64_t part = 1; part <= 3; ++part) {
        // Chooses the painted variant of each part: 11, 21 and 31. Their costs are 10000, 20000
        // and 30000.
        alProducerEntity_setPaintingStep(machine->id, 0, part, part * 10 + 1);
    }
    // Closes the sequence of action, then steps. The sums of paint and power are checked after
    // this call, once all three steps are known.
    alProducerEntity_finalizeSetPaintingAction(machine->id);
    // 1, 2 and 3 litres of one paint: one entry of 6 litres on the one input box.
    EXPECT_EQ(machine->painterRequirementData[0].element, paint);
    EXPECT_EQ(machine->painterRequirementData[0].requiredAmount, 60000);
    EXPECT_EQ(machine->painterRequirementData[1].element, nullptr);
    // Three painted parts at 100 each.
    EXPECT_EQ(machine->requiredPowerForPainting_kj_fpm, 300);
    IOFluidBox& box = machine->fbm->vec_ioFluidBoxes[0];
    ASSERT_EQ(box.filter.element, paint);
    // Half a litre short of the six required, so the item has to wait with code 1.
    box.content_l = 5.5f;
    tickUntilWaiting(machine->railLineTemplate_input);
    AL_Item* waiting = frontOf(machine->railLineTemplate_input);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->errorCode, 1);
    // Enough for one item: 6.5 - 6 leaves the 0.5 checked at the end.
    box.content_l = 6.5f;
    bool revealed = false;
    for (int tick = 0; tick < 120 && !revealed; ++tick) {
        runBeltTick();
        // Until the item has changed to the output there is no position to compare, and the output
        // may be empty.
        if (lastOf(machine->railLineTemplate_output) != waiting) {
            continue;
        }
        const int32_t gap = machine->railLineTemplate_output.relatedSegment->railLine.cll_itemNodes.tail->emptySlotsAfterItem;
        // The new colours stay hidden while more than 271 slots of the item lie behind the start
        // of the output, and show from -271 on. Compare the producer's part, which waits until 0.
        EXPECT_EQ(waiting->paintingDelayed, gap < -271) << gap;
        revealed = !waiting->paintingDelayed;
    }
    ASSERT_TRUE(revealed);
    EXPECT_TRUE(waiting->paintingDone);
    EXPECT_EQ(box.content_l, 0.5f);
    EXPECT_EQ(waiting->vec_renderingObjects[0].colorVariantId, 11u);
    // Variant 11 was set up with combination 6, so the item's first part now draws with that one.
    EXPECT_EQ(waiting->vec_renderingObjects[0].meshMaterialCombinationIdx, 6);
    uint64_t colour = 0;
    EXPECT_TRUE(alProducerEntity_queryColorVariantByObjectPartId(machine->id, 2, &colour));
    EXPECT_EQ(colour, 21u);
    // A part without a chosen colour is no failure: the call gives true and a variant id of 0.
    EXPECT_TRUE(alProducerEntity_queryColorVariantByObjectPartId(machine->id, 9, &colour));
    EXPECT_EQ(colour, 0u);
}

// --- the splitter ---

class AssemblyLineSplitterTest : public AssemblyLineMachineTest {
protected:
    // The splitter stands without neighbours. Items are put on its input by hand, and the tests
    // call its tickUpdate themselves, so nothing else moves an item.
    void SetUp() override {
        AssemblyLineMachineTest::SetUp();
        split = placeAl<AL_SplitterEntity>(*splitter, {3, 20, 4});
        log.lines.clear();
    }
    // An item waiting at the end of the input with its front edge E short of the end.
    void waitingOnInput(int32_t front) {
        // A line's layout must add up to its length: front space + 1125 for the item + the gap
        // behind it. With a front of 10 the gap is ALM_LENGTH - 1135.
        fillRail(*split->railLineTemplate_input.relatedSegment, {front, {ALM_LENGTH - 1125 - front}});
    }
    // The output lane, 0 to 2, whose front item is the given one, or -1 if it is at the front of
    // none.
    int32_t laneWith(const AL_Item* item) {
        for (int32_t lane = 0; lane < 3; ++lane) {
            if (frontOf(split->lane(lane)) == item) {
                return lane;
            }
        }
        return -1;
    }
    AL_SplitterEntity* split = nullptr;
};

TEST_F(AssemblyLineSplitterTest, LanesOfOnePriorityTakeTurnsAndABusyLaneKeepsItsTurn) {
    waitingOnInput(0);
    AL_Item* first = frontOf(split->railLineTemplate_input);
    split->tickUpdate(0, nullptr, nullptr);
    // As built, the three lanes share priority 1 and the turn stands at lane 1.
    EXPECT_EQ(laneWith(first), 1);
    // Landed with gap 0: its back edge at the lane's back end.
    EXPECT_EQ(railLayoutOf(split->lane(1).relatedSegment->railLine), (RailLayout{ALM_LENGTH - 1125, {0}}));
    EXPECT_EQ(first->parentSegment, split->lane(1).relatedSegment);
    // Taking the item moves the turn of priority 1 on to the next lane of that priority.
    EXPECT_EQ(split->lanes.nextLaneByPriority[1], 2);
    // Lane 2 busy: skipped, keeping its turn.
    fillRail(*split->lane(2).relatedSegment, {0, {ALM_LENGTH - 1125}});
    // The front edge is 10 short of the end this time, to see that the rest of the way is carried
    // over to the lane.
    waitingOnInput(10);
    AL_Item* second = frontOf(split->railLineTemplate_input);
    split->tickUpdate(0, nullptr, nullptr);
    // After busy lane 2 the search wraps round to lane 0.
    EXPECT_EQ(laneWith(second), 0);
    EXPECT_EQ(split->lanes.nextLaneByPriority[1], 2);
    // The 10 missing slots appear as a gap of -10 behind the item and as 10 more free slots in
    // front: (ALM_LENGTH - 1125 + 10) + 1125 - 10 is again ALM_LENGTH.
    EXPECT_EQ(railLayoutOf(split->lane(0).relatedSegment->railLine), (RailLayout{ALM_LENGTH - 1125 + 10, {-10}}));
    // Every lane busy: the input keeps its item.
    waitingOnInput(0);
    AL_Item* third = frontOf(split->railLineTemplate_input);
    split->tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(frontOf(split->railLineTemplate_input), third);
    expectEveryLineWhole();
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(AssemblyLineSplitterTest, ALaneRaisedToTwoTakesEveryItemWhileEmpty) {
    // One toggle takes lane 0 from priority 1 to 2.
    alSplitterEntity_togglePriority(split->id, 0);
    EXPECT_EQ(split->lanes.priorityByLane, (std::array<int32_t, 3>{2, 1, 1}));
    for (int i = 0; i < 3; ++i) {
        waitingOnInput(0);
        AL_Item* item = frontOf(split->railLineTemplate_input);
        split->tickUpdate(0, nullptr, nullptr);
        EXPECT_EQ(laneWith(item), 0);
        // The lane is emptied by hand so that it can take the next item. An empty line's front
        // space must equal its whole length, hence the line below.
        split->lane(0).relatedSegment->railLine.removeAllItems();
        split->lane(0).relatedSegment->railLine.emptySlotsInFront = ALM_LENGTH;
    }
    // Lane 0 busy: the lanes of priority 1 take over.
    fillRail(*split->lane(0).relatedSegment, {0, {ALM_LENGTH - 1125}});
    waitingOnInput(0);
    AL_Item* item = frontOf(split->railLineTemplate_input);
    split->tickUpdate(0, nullptr, nullptr);
    // Within priority 1 the turn is still where it was at the start, at lane 1, because lane 0
    // took the earlier items at its own priority.
    EXPECT_EQ(laneWith(item), 1);
    AL_LanePollingData data;
    ASSERT_TRUE(alSplitterEntity_queryPollingData(split->id, &data));
    EXPECT_EQ(data.priorityByLane[0], 2);
    EXPECT_EQ(data.priorityByLane[1], 1);
}

TEST_F(AssemblyLineSplitterTest, TogglesKeepEveryTurnOnALaneOfItsPriorityAndLane3ChangesNothing) {
    // A fixed seed, so a failure comes back at the same step i, which the assertions print.
    std::mt19937 random(42);
    for (int i = 0; i < 200; ++i) {
        alSplitterEntity_togglePriority(split->id, static_cast<uint8_t>(random() % 3));
        const AlLanePriorities& lanes = split->lanes;
        for (int32_t p = 0; p < 3; ++p) {
            const int32_t next = lanes.nextLaneByPriority[static_cast<size_t>(p)];
            // The rule under test: for each priority, the remembered turn is a lane that has this
            // priority, or -1 if no lane has it. With priorities 2 1 1, for example, the turn of 0
            // is -1.
            const bool someLane = std::count(lanes.priorityByLane.begin(), lanes.priorityByLane.end(), p) > 0;
            if (someLane) {
                ASSERT_TRUE(next >= 0 && next < 3 && lanes.priorityByLane[static_cast<size_t>(next)] == p) << i;
            } else {
                ASSERT_EQ(next, -1) << i;
            }
        }
    }
    const AlLanePriorities before = split->lanes;
    // Lane 3 trips the assertion and is logged, while the unknown id in the next call is ignored
    // without a line. The log below therefore holds one message.
    alSplitterEntity_togglePriority(split->id, 3);
    alSplitterEntity_togglePriority(split->id + 1, 0);
    EXPECT_EQ(split->lanes.priorityByLane, before.priorityByLane);
    EXPECT_EQ(split->lanes.nextLaneByPriority, before.nextLaneByPriority);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"quor_assert failed: laneIdx <= 2"});
    // Three toggles restore a lane.
    const int32_t was = split->lanes.priorityByLane[1];
    // The priorities run in a circle, 1 to 2 to 0 and back to 1, so three toggles end where they
    // began.
    for (int i = 0; i < 3; ++i) {
        alSplitterEntity_togglePriority(split->id, 1);
    }
    EXPECT_EQ(split->lanes.priorityByLane[1], was);
    AL_LanePollingData data;
    EXPECT_FALSE(alSplitterEntity_queryPollingData(split->id, nullptr));
    // A splitter's id is refused by the merger's query, although both use the same record type.
    EXPECT_FALSE(alMergerEntity_queryPollingData(split->id, &data));
}

// --- the merger ---

class AssemblyLineMergerTest : public AssemblyLineMachineTest {
protected:
    void SetUp() override {
        AssemblyLineMachineTest::SetUp();
        merge = placeAl<AL_MergerEntity>(*merger, {3, 20, 4});
        log.lines.clear();
    }
    void waitingOn(int32_t lane) {
        AL_Segment* input = merge->_getLaneByIdx(lane, false)->relatedSegment;
        // An input that still has its item is left alone, so calling this for the three lanes tops
        // up just the one that was emptied.
        if (input->railLine.cll_itemNodes.nodeCount == 0) {
            fillRail(*input, {0, {ALM_LENGTH - 1125}});
        }
    }
    // The lane whose internal lane now holds an item (-1 none), emptied again.
    int32_t takenLane() {
        for (int32_t lane = 0; lane < 3; ++lane) {
            AL_RailLine& internal = merge->_getLaneByIdx(lane, true)->relatedSegment->railLine;
            if (internal.cll_itemNodes.nodeCount > 0) {
                // The item must land as on a splitter lane: gap 0 behind it, and the free space in
                // front making up the length.
                EXPECT_EQ(railLayoutOf(internal), (RailLayout{ALM_LENGTH - 1125, {0}}));
                // Clears the way by hand, because the merger takes nothing more while an item is
                // on an internal lane.
                internal.removeAllItems();
                internal.emptySlotsInFront = ALM_LENGTH;
                return lane;
            }
        }
        return -1;
    }
    AL_MergerEntity* merge = nullptr;
};

TEST_F(AssemblyLineMergerTest, ItemsAreTakenFromTheLanesInTurnOneAtATime) {
    std::vector<int32_t> order;
    // The number of items on each input, to compare before and after a tick.
    const auto waitingCounts = [this] {
        std::vector<int32_t> counts;
        for (int32_t lane = 0; lane < 3; ++lane) {
            counts.push_back(merge->_getLaneByIdx(lane, false)->relatedSegment->railLine.cll_itemNodes.nodeCount);
        }
        return counts;
    };
    for (int i = 0; i < 5; ++i) {
        for (int32_t lane = 0; lane < 3; ++lane) {
            waitingOn(lane);
        }
        // This tick takes one item. The second one below must take nothing, because that item is
        // still on its internal lane.
        merge->tickUpdate(0, nullptr, nullptr);
        // One item between the lanes and the output at a time.
        const std::vector<int32_t> before = waitingCounts();
        merge->tickUpdate(0, nullptr, nullptr);
        EXPECT_EQ(waitingCounts(), before);
        // Notes the lane and frees the merger for the next round.
        order.push_back(takenLane());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 0, 1, 2}));
    // Lane 2 raised: always first.
    alMergerEntity_togglePriority(merge->id, 2);
    for (int i = 0; i < 2; ++i) {
        for (int32_t lane = 0; lane < 3; ++lane) {
            waitingOn(lane);
        }
        merge->tickUpdate(0, nullptr, nullptr);
        // Twice in a row from lane 2, although lanes 0 and 1 have items waiting as well.
        EXPECT_EQ(takenLane(), 2);
    }
    // An index past the last lane gives null and a log line, so callers have to check the pointer.
    EXPECT_EQ(merge->_getLaneByIdx(3, false), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"AL_MergerEntity::_getLaneByIdx: invalid idx 3"});
}

// Saves a merger with one item on the output and one on an internal lane, rebuilds it in a fresh
// world and lets the second item finish its way there.
TEST_F(AssemblyLineMergerTest, TheInternalLanesCarryIntoTheOutputAndTheirLinksSurviveARecord) {
    for (int32_t lane = 0; lane < 3; ++lane) {
        // An internal lane does not link to the output as a plain rail would: its link names the
        // merger, which has to be set again after loading.
        const AL_SegmentConnection& link = merge->_getLaneByIdx(lane, true)->relatedSegment->outputConnection;
        EXPECT_EQ(link.connectionType, AL_SegmentConnection::MERGER_INTERNAL_TO_OUTPUT);
        EXPECT_EQ(link.linkedEntity, merge);
    }
    waitingOn(0);
    for (int tick = 0; tick < 60; ++tick) {
        runBeltTick();
    }
    EXPECT_EQ(merge->railLineTemplate_output.relatedSegment->railLine.cll_itemNodes.nodeCount, 1);
    waitingOn(1);
    // Three ticks bring the item onto the internal lane but not off it, so the record catches it
    // between input and output.
    for (int tick = 0; tick < 3; ++tick) {
        runBeltTick();
    }
    ASSERT_EQ(merge->railLineTemplate_input02_internal.relatedSegment->railLine.cll_itemNodes.nodeCount, 1);
    alMergerEntity_togglePriority(merge->id, 0);

    // All records, the hash and the id counters are copied before TearDown; afterwards merge and
    // the other pointers belong to a world that is gone.
    const std::vector<AL_ItemSaveData> items = alItemRecords();
    const std::vector<AL_SegmentData> segments = alSegmentRecords();
    AL_MergerEntityData record;
    merge->fillSavegameRecord(record);
    const uint64_t hashBefore = merge->calculateHash_entitySpecific();
    const std::vector<uint64_t> counters(std::begin(entityIdCounters), std::end(entityIdCounters));
    TearDown();
    // The world without a merger of its own: the record brings it.
    AssemblyLineMachineTest::SetUp();
    // Restored after SetUp, so that new ids go on from the saved world's and do not repeat ids
    // found in the records.
    std::copy(counters.begin(), counters.end(), std::begin(entityIdCounters));
    // The order matters: items first, then the segments that carry them, then each item's pointer
    // to its segment. The merger follows, and the links come last because some of them name the
    // merger.
    assemblyLineSystem->restoreItems(items);
    assemblyLineSystem->restoreSegments(segments);
    assemblyLineSystem->restoreItemParents(items);
    // 48 is the merger's typeCode from the fixture; it selects the entity that fits the record.
    auto* loaded = static_cast<AL_MergerEntity*>(EntityFactory::createEntityFromSavegame(record, 48));
    ASSERT_NE(loaded, nullptr);
    assemblyLineSystem->restoreSegmentLinks(segments);
    for (int32_t lane = 0; lane < 3; ++lane) {
        const AL_SegmentConnection& link = loaded->_getLaneByIdx(lane, true)->relatedSegment->outputConnection;
        EXPECT_EQ(link.connectionType, AL_SegmentConnection::MERGER_INTERNAL_TO_OUTPUT);
        EXPECT_EQ(link.linkedEntity, loaded);
    }
    EXPECT_EQ(loaded->calculateHash_entitySpecific(), hashBefore);
    // The toggle made before saving, lane 0 raised to 2, has come back with the record.
    EXPECT_EQ(loaded->lanes.priorityByLane, (std::array<int32_t, 3>{2, 1, 1}));
    for (int tick = 0; tick < 60; ++tick) {
        runBeltTick();
    }
    // The item from lane 0 was already there, and the one from lane 1 has joined it, so the
    // restored link does carry.
    EXPECT_EQ(loaded->railLineTemplate_output.relatedSegment->railLine.cll_itemNodes.nodeCount, 2);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// --- the end consumer ---

class AssemblyLineEndConsumerTest : public AssemblyLineMachineTest {
protected:
    // A start station, a rail and the end consumer at x = 2, 3 and 4, at a height the test
    // chooses: y = 255 leaves no take-off column to reserve, a lower y does. Setting the
    // consumer's item is left to the test.
    AL_EndConsumerEntity* lineInto(int32_t y) {
        start = placeAl<AL_StartEntity>(*startStation, {2, y, 4});
        after = placeAl<AL_RailEntity>(*rail, {3, y, 4});
        auto* consumer = placeAl<AL_EndConsumerEntity>(*endConsumer, {4, y, 4});
        alStartEntity_setAlot(start->id, AL_PLAYER, alot->id);
        start->itemBufferSlot.addItems(startItem, 10, false);
        return consumer;
    }
};

TEST_F(AssemblyLineEndConsumerTest, AtTheTopOfTheWorldItConsumesAtOnceIntoItsSellItem) {
    AL_EndConsumerEntity* consumer = lineInto(255);
    // The column reaches from above the consumer to y = 255, so its height is 255 - y, here 0.
    EXPECT_EQ(consumer->reservedAreaHeight, 0);
    EXPECT_EQ(after->railLineTemplate.relatedSegment->outputConnection.connectionType,
              AL_SegmentConnection::END_CONSUMER_INPUT);
    ASSERT_EQ(consumer->logisticsEntityManager.vec_interactionPoints.size(), 1u);
    const LogisticsInteractionPoint& landing = consumer->logisticsEntityManager.vec_interactionPoints[0];
    // The consumer's block (4, 255, 4) plus the template's offset (0, 1, 0), centred by half a
    // block in x and z. The position after the interaction adds 2 in y instead.
    EXPECT_EQ(landing.interactionPosition, (Float3{4.5f, 256.0f, 4.5f}));
    EXPECT_EQ(landing.targetRotationY, 45.0f);
    EXPECT_EQ(landing.postInteractionPosition, (Float3{4.5f, 257.0f, 4.5f}));
    EXPECT_EQ(landing.postInteractionTransitionTicks, 120);
    EXPECT_EQ(alEndConsumer_setItemTemplate(consumer->id, sellItem->id), 0u);
    // Producers' statistics are counted under the start item's index, not the sell item's, and
    // compared as a difference.
    const int64_t producedBefore = statManager->vec_itemsCreatedByProducers[static_cast<size_t>(startItem->runningIdx)];
    for (int tick = 0; tick < 600 && consumer->itemBufferSlot.itemCount < 2; ++tick) {
        runBeltTick();
    }
    // Unfinished items give the same sell item.
    EXPECT_EQ(consumer->itemBufferSlot.itemTemplate, sellItem);
    EXPECT_EQ(consumer->itemBufferSlot.itemCount, 2);
    EXPECT_EQ(statManager->vec_itemsCreatedByProducers[static_cast<size_t>(startItem->runningIdx)], producedBefore + 2);
    const auto& offers = consumer->logisticsEntityManager.map_providerInfoPerItemTemplateId;
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers.begin()->first, sellItem->id);
    // The offer to the drones follows the slot, one for each consumed item.
    EXPECT_EQ(offers.begin()->second->availableAmount, 2);
    // Drones take the sell item; anything else is refused, and nothing is handed over or
    // taken for it.
    EXPECT_EQ(consumer->lem_pickUpItems(sellItem, 1), 1);
    EXPECT_EQ(consumer->lem_pickUpItems(bolt, 3), 0);
    EXPECT_EQ(consumer->lem_deliverItems(sellItem, 4), 0);
    // The one valid pick-up took 2 down to 1; the two refused calls changed nothing.
    EXPECT_EQ(consumer->itemBufferSlot.itemCount, 1);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{" AL_EndConsumerEntity::lem_pickUpItems: invalid call!",
                                                        "AL_EndConsumerEntity::lem_deliverItems: invalid call!"}));
}

TEST_F(AssemblyLineEndConsumerTest, ABlockedColumnIsTriedEvery300TicksWhileItemsWaitWithCode9) {
    AL_EndConsumerEntity* consumer = lineInto(20);
    alEndConsumer_setItemTemplate(consumer->id, sellItem->id);
    // 255 - 20 = 235 blocks above the consumer have to be free.
    EXPECT_EQ(consumer->reservedAreaHeight, 235);
    // One rail at y = 40, in the column above the consumer at (4, 20, 4).
    AL_RailEntity* blocker = placeAl<AL_RailEntity>(*rail, {4, 40, 4});
    tickUntilWaiting(after->railLineTemplate);
    AL_Item* waiting = frontOf(after->railLineTemplate);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->errorCode, 9);
    EXPECT_EQ(consumer->takeOffArea, nullptr);
    AL_EndConsumerPollingData data;
    ASSERT_TRUE(alEndConsumer_queryPollingData(consumer->id, &data));
    EXPECT_EQ(data.hasTakeOffPath, 0);
    ASSERT_TRUE(buildingManager->demolishBuildable(blocker, characterManager->findCharacter(AL_PLAYER), nullptr, true));
    // Demolishing the blocker does not reset the wait: the timer keeps what is left of its 300
    // ticks, and the test counts exactly that many.
    const int32_t timer = consumer->reserveTakeOffPathTimer;
    ASSERT_GT(timer, 0);
    ASSERT_LE(timer, 300);
    for (int32_t tick = 0; tick < timer; ++tick) {
        runBeltTick();
    }
    // The timer has run down by now, but the attempt itself comes with the next tick.
    EXPECT_EQ(consumer->takeOffArea, nullptr);
    runBeltTick();
    ASSERT_NE(consumer->takeOffArea, nullptr);
    // The column starts one block above the consumer and is 235 high, so its topmost block is 21 +
    // 235 - 1 = 255.
    EXPECT_EQ(consumer->takeOffArea->aabb.y, 21);
    EXPECT_EQ(consumer->takeOffArea->aabb.wy, 235);
    for (int tick = 0; tick < 200 && consumer->itemBufferSlot.itemCount == 0; ++tick) {
        runBeltTick();
    }
    EXPECT_GT(consumer->itemBufferSlot.itemCount, 0);
    // Demolition releases the column.
    const uint64_t areaId = consumer->takeOffArea->id;
    // A consumer that still holds items refuses demolition, so it has to be emptied first. The
    // area's id was noted before, because the consumer is gone afterwards.
    alEndConsumer_emptyItems(consumer->id);
    ASSERT_TRUE(buildingManager->demolishBuildable(consumer, characterManager->findCharacter(AL_PLAYER), nullptr, true));
    EXPECT_EQ(buildingManager->getReservedAreaById(areaId), nullptr);
}

TEST_F(AssemblyLineEndConsumerTest, AFullSlotBacksTheLineUpUntilEmptiedAndBlocksDemolition) {
    // With a stack of 20 the station can hold the ten more items given below, enough to fill the
    // consumer and the rails behind it.
    startItem->stackSize = 20;
    AL_EndConsumerEntity* consumer = lineInto(255);
    alEndConsumer_setItemTemplate(consumer->id, sellItem->id);
    giveItems(startItem, 10);
    start->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    for (int tick = 0; tick < 3000; ++tick) {
        runBeltTick();
    }
    // The slot stops at ten although more items are waiting.
    EXPECT_EQ(consumer->itemBufferSlot.itemCount, 10);
    // Its own piece and the rail before it are full: two items each.
    EXPECT_EQ(consumer->railLineTemplate.relatedSegment->railLine.cll_itemNodes.nodeCount, 2);
    EXPECT_EQ(after->railLineTemplate.relatedSegment->railLine.cll_itemNodes.nodeCount, 2);
    // Setting the template that is already set is accepted with a full slot. Another one gives 2
    // while items are in it, and an unknown item or an entity of another kind gives 0xFFFFFFFF.
    EXPECT_EQ(alEndConsumer_setItemTemplate(consumer->id, sellItem->id), 0u);
    EXPECT_EQ(alEndConsumer_setItemTemplate(consumer->id, bolt->id), 2u);
    EXPECT_EQ(alEndConsumer_setItemTemplate(consumer->id, 4242), 0xFFFFFFFFu);
    EXPECT_EQ(alEndConsumer_setItemTemplate(start->id, sellItem->id), 0xFFFFFFFFu);
    EXPECT_FALSE(buildingManager->demolishBuildable(consumer, characterManager->findCharacter(AL_PLAYER), nullptr, true));
    EXPECT_EQ(playerMessages(), std::vector<int32_t>{2107});
    // Returns how many items were removed. For an entity that is no end consumer it gives 0 and
    // leaves that entity alone.
    EXPECT_EQ(alEndConsumer_emptyItems(consumer->id), 10u);
    EXPECT_EQ(alEndConsumer_emptyItems(start->id), 0u);
    runBeltTick();
    // The item waiting at the end moves in on the first tick after there is room.
    EXPECT_EQ(consumer->itemBufferSlot.itemCount, 1);
    // Empty again: another template; one no end consumer takes is refused.
    alEndConsumer_emptyItems(consumer->id);
    EXPECT_EQ(alEndConsumer_setItemTemplate(consumer->id, bolt->id), 1u);
    // The refusal also clears the earlier setting, and the offer goes with it: the consumer is
    // left without an item, not with the old one.
    EXPECT_EQ(consumer->configuredItemTemplate, nullptr);
    EXPECT_TRUE(consumer->logisticsEntityManager.map_providerInfoPerItemTemplateId.empty());
}

namespace {

// A carrier that stands where it is put: the test walks it through its task.
class StandingFrameCarrier : public LogisticsTransportEntity {
public:
    // Registers itself with the logistics manager under a fresh drone id. The manager keeps the
    // pointer, so the destructor has to take it out again.
    StandingFrameCarrier() : LogisticsTransportEntity(makeEntityId(EntityIdTag::TRANSPORT_DRONE)) {
        logisticsSystemManager->registerTransportEntity(this);
    }
    ~StandingFrameCarrier() override {
        // A carrier with a task, or with one of these two flags, leaves through onDemolish;
        // otherwise it has just its registration to undo.
        if (hasTaskAssigned || (flags & (FLAG_AVAILABLE | FLAG_MUST_EMPTY_INVENTORY)) != 0) {
            onDemolish();
        } else {
            logisticsSystemManager->deRegisterTransportEntity(this);
        }
    }
    // The landing point of a consumer at (4, 255, 4), so the carrier counts as already being
    // there.
    Float3 getPosition() const override { return {4.5f, 256.0f, 4.5f}; }
    // Limits one task to four of the ten frames on offer.
    int32_t getItemCapacity() const override { return 4; }
    void undock() override {}
    uint64_t computeDesyncHash() const override { return id; }
};

}  // namespace

// Ten frames offered, then taken out of the consumer: the offer goes with them, and a
// carrier that was on its way, or comes, loads and delivers nothing. Where the slot loses
// frames the offer does not hear of, a carrier holds what it was handed, and its delivery
// shrinks to it.
TEST_F(AssemblyLineEndConsumerTest, FramesTakenOutUnderAnOfferAreNeitherPickedUpNorDelivered) {
    AL_EndConsumerEntity* consumer = lineInto(255);
    alEndConsumer_setItemTemplate(consumer->id, sellItem->id);
    // Runs the belts until the slot holds the wanted number, for at most 3000 ticks, and returns
    // what it really holds so that the caller can assert it.
    const auto fillTo = [&](uint32_t frames) {
        for (int tick = 0; tick < 3000 && consumer->itemBufferSlot.itemCount < frames; ++tick) {
            runBeltTick();
        }
        return static_cast<uint32_t>(consumer->itemBufferSlot.itemCount);
    };
    ASSERT_EQ(fillTo(10), 10u);
    const auto offered = [&] {
        const auto& offers = consumer->logisticsEntityManager.map_providerInfoPerItemTemplateId;
        return offers.empty() ? 0 : offers.begin()->second->availableAmount;
    };
    ASSERT_EQ(offered(), 10);
    GenericLogisticsHandler* sink = logisticsSystemManager->createGenericLogisticsHandler();
    sink->setInteractionPoint({20.0f, 256.0f, 4.5f}, 5.0f);
    int32_t delivered = 0;
    // The return value says how many items the sink accepts: everything it is handed. delivered
    // adds up over the whole test.
    sink->deliveryCallback = [&delivered](ItemTemplate*, int32_t count) {
        delivered += count;
        return count;
    };
    sink->lem.increaseItemRequest(sellItem, 4);
    StandingFrameCarrier carrier;
    // The carrier is free only while the test hands out tasks.
    const auto assignTask = [&carrier] {
        // Opens the carrier for a single logistics tick. If no task came, it is closed again, so
        // that a belt tick later in the test cannot hand it one.
        carrier.setAvailable(true);
        uint64_t hash = 0;
        logisticsSystemManager->lockstep_tickUpdate(&hash, nullptr);
        if ((carrier.flags & LogisticsTransportEntity::FLAG_AVAILABLE) != 0) {
            carrier.setAvailable(false);
        }
        return carrier.hasTaskAssigned;
    };

    // Emptied while the carrier is on its way: its task goes with the offer; a carrier
    // that comes afterwards finds nothing to fetch.
    ASSERT_TRUE(assignTask());
    // The request and the capacity are both four, so four of the ten offered frames are set aside.
    ASSERT_EQ(carrier.reservedItems(), 4);
    EXPECT_EQ(alEndConsumer_emptyItems(consumer->id), 10u);
    EXPECT_EQ(offered(), 0);
    // Emptying through the export withdraws the offer, and this must reach the carrier's task and
    // its reservation as well.
    EXPECT_FALSE(carrier.hasTaskAssigned);
    EXPECT_EQ(carrier.reservedItems(), 0);
    EXPECT_FALSE(assignTask());
    EXPECT_EQ(carrier.carryingItems, 0);
    EXPECT_EQ(delivered, 0);

    // Frames gone behind the offer's back: the carrier loads the one left, or none.
    for (const uint32_t left : {1u, 0u}) {
        // The station's first ten items are used up by now, so each round brings six new ones.
        start->itemBufferSlot.addItems(startItem, 6, false);
        ASSERT_EQ(fillTo(6), 6u);
        ASSERT_TRUE(assignTask());
        ASSERT_EQ(carrier.reservedItems(), 4);
        // Takes frames straight from the slot, past the consumer, so the offer still claims six
        // while one or none is left.
        consumer->itemBufferSlot.removeItems(6 - left);
        carrier.pickUpTask.pickUpItems(carrier);
        EXPECT_EQ(carrier.carryingItems, static_cast<int32_t>(left)) << left;
        // The reservation shrinks from four to what was loaded; a delivery of four with one on
        // board would hand over frames that do not exist.
        EXPECT_EQ(carrier.reservedItems(), static_cast<int32_t>(left)) << left;
        EXPECT_EQ(consumer->itemBufferSlot.itemCount, 0) << left;
        // With nothing loaded there is nothing to deliver, and the task ends at the pick-up.
        EXPECT_EQ(carrier.hasTaskAssigned, left > 0) << left;
        if (left > 0) {
            carrier.completeDropOff();
            // The sink asks for four again.
            sink->lem.increaseItemRequest(sellItem, 1);
        }
        // One in both rounds: the first delivers a single frame, the second adds none.
        EXPECT_EQ(delivered, 1) << left;
        EXPECT_EQ(carrier.carryingItems, 0) << left;
        // What the stale offer still claims is set right before more frames come.
        consumer->logisticsEntityManager.updateProviderInfo(sellItem, 0);
    }
}

// --- the machines through the building manager's section ---

namespace {

// The whole building section packed as a savegame holds it. Comparing these bytes shows any
// difference in a saved field, order included.
std::vector<uint8_t> savedSectionBytes() {
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    SavegameBuffer buffer;
    msgpack::pack(buffer, section);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    // Copies the bytes out, since buffer ends with this function.
    return {bytes, bytes + buffer.size()};
}

void readSection(const std::vector<uint8_t>& bytes, BuildingManagerData& section) {
    // Reading from bytes, not from the live section, gives the tests what a load would really see.
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    handle.get().convert(section);
}

// The lines' items, links and every station's hash, tick after tick.
std::vector<uint64_t> sectionDigests(int32_t ticks) {
    std::vector<uint64_t> digests;
    for (int32_t tick = 0; tick < ticks; ++tick) {
        // The tick comes before the hash, so the first digest describes the world after one tick.
        runBeltTick();
        uint64_t hash = 0;
        for (const auto& [id, each] : assemblyLineSystem->map_assemblyLineSegments) {
            hash = hashFold(hashFold(hash, id), static_cast<uint64_t>(each->railLine.emptySlotsInFront));
            const AL_Segment* next = each->outputConnection.linkedSegment;
            // A segment without a successor adds 0, so losing or gaining a link changes the
            // digest.
            hash = hashFold(hash, next != nullptr ? next->id : 0);
            for (const AL_ItemData* node = each->railLine.cll_itemNodes.head; node != nullptr;
                 node = node->links.next) {
                hash = hashFold(hashFold(hash, node->alItem->id), node->alItem->parentSegment->id);
                hash = hashFold(hash, node->alItem->set_finishedActions.size());
            }
        }
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            hash = hashFold(hash, entity->calculateHash_entitySpecific());
        }
        // One value for each tick: when two runs are compared, the first differing position is the
        // tick at which they part.
        digests.push_back(hash);
    }
    return digests;
}

}  // namespace

class AssemblyLineSectionTest : public AssemblyLineMachineTest {
protected:
    // A start, a producer of action A holding bolts, a rail, and items under way.
    void buildLine() {
        machine = lineThrough<AL_ProducerEntity>(*producer, alot);
        alProducerEntity_setAction(machine->id, AL_PLAYER, AL_ACTION_A);
        giveItems(bolt, 20);
        machine->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
        // Long enough for several items to be on the line at different places, some already worked
        // on.
        for (int tick = 0; tick < 400; ++tick) {
            runBeltTick();
        }
        // A failed ASSERT in a helper leaves just the helper, not the test that called it.
        ASSERT_GE(assemblyLineSystem->map_assemblyLineItems.size(), 2u);
    }
    // A fresh world of the same templates and id counters, loaded from the section.
    void loadIntoFreshWorld(BuildingManagerData& section) {
        // Taken before TearDown and put back after SetUp, which starts a new world of its own. The
        // section must be a separate copy, as everything else of the old world is gone.
        const std::vector<uint64_t> counters(std::begin(entityIdCounters), std::end(entityIdCounters));
        TearDown();
        AssemblyLineMachineTest::SetUp();
        std::copy(counters.begin(), counters.end(), std::begin(entityIdCounters));
        // Loaded last, when the templates that the records name by id are registered again.
        loadBuildingManagerSection(*buildingManager, section);
    }

    AL_ProducerEntity* machine = nullptr;
};

TEST_F(AssemblyLineSectionTest, StationsSegmentsAndItemsSaveLoadSaveTheSameBytesAndGoOnTheSame) {
    buildLine();
    const std::vector<uint8_t> saved = savedSectionBytes();
    BuildingManagerData section;
    readSection(saved, section);
    // Segments ascending by id, every item once.
    std::vector<uint64_t> segmentIds;
    for (const AL_SegmentData& record : section.vec_assemblyLineSegments) {
        segmentIds.push_back(record.id);
    }
    EXPECT_TRUE(std::is_sorted(segmentIds.begin(), segmentIds.end()));
    EXPECT_EQ(section.vec_assemblyLineItems.size(), assemblyLineSystem->map_assemblyLineItems.size());
    // The original world runs on after the save was taken, and its 300 digests are what the loaded
    // world has to repeat. This must happen before the load replaces it.
    const std::vector<uint64_t> wentOn = sectionDigests(300);

    loadIntoFreshWorld(section);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    // Compared before the loaded world is ticked, since a tick would change what is saved.
    EXPECT_EQ(savedSectionBytes(), saved);
    EXPECT_EQ(sectionDigests(300), wentOn);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(AssemblyLineSectionTest, ItemsAndNodesThatCannotBeRestoredAreLoggedAndTheRestLoads) {
    buildLine();
    BuildingManagerData section;
    readSection(savedSectionBytes(), section);
    std::vector<AL_ItemSaveData>& items = section.vec_assemblyLineItems;
    // Three different items are damaged below, each in its own way.
    ASSERT_GE(items.size(), 3u);
    // The first item twice, the second of an unknown object template, whose parts the load
    // still looks for; the first one's part of an unknown colour, the third one's an
    // unknown part: both are kept, drawn in the first list.
    items.push_back(items[0]);
    items[1].al_objectTemplateId = 4242;
    // Noted now, to look for this item after the load.
    const uint64_t unknown = items[1].id;
    ASSERT_FALSE(items[0].vec_renderingObjects.empty());
    ASSERT_FALSE(items[2].vec_renderingObjects.empty());
    items[0].vec_renderingObjects[0].colorVariantId = 999999;
    items[2].vec_renderingObjects[0].alotObjectPartId = 999999;
    // A node naming no item, and one carrying an item a node before it carries.
    AL_SegmentData* carrying = nullptr;
    for (AL_SegmentData& record : section.vec_assemblyLineSegments) {
        if (!record.railLineData.vec_items.empty() && carrying == nullptr) {
            carrying = &record;
        }
    }
    ASSERT_NE(carrying, nullptr);
    // Copied before the gap is changed: a second node with its own id that names the same item.
    AL_ItemDataSaveData copy = carrying->railLineData.vec_items.back();
    copy.id = 0x5300000000fffff1ULL;
    copy.emptySlotsAfterItem = 0;
    // The added node takes 1125 slots with a gap of 0, so the gap before it shrinks by 1125. The
    // line's sum stays right, and the repeated item is the one thing wrong with it.
    carrying->railLineData.vec_items.back().emptySlotsAfterItem -= 1125;
    carrying->railLineData.vec_items.push_back(copy);
    // The doubled record and the item of the unknown object do not load. With 5 items at first the
    // list has 6 records, and 4 items are expected.
    const size_t itemsBefore = items.size() - 2;

    loadIntoFreshWorld(section);
    const std::vector<std::string> messages = log.messages();
    const auto logged = [&](const std::string& text) {
        return std::count(messages.begin(), messages.end(), text);
    };
    EXPECT_EQ(logged(fmt::format("AL_Item::initializeFromSavegame: item {} saved twice", items[0].id)), 1);
    EXPECT_EQ(logged("AL_Item::initializeFromSavegame: alot ptr is null"), 1);
    // The node that carried the dropped second item now finds no item.
    EXPECT_EQ(logged("quor_assert failed: alItem != nullptr"), 1);
    EXPECT_EQ(logged("AL_Item::RenderComponentHelper::initializeFromSavegame: missing cv"), 1);
    // At least one, because the parts of the item with the unknown object are looked for too and
    // can add further lines.
    EXPECT_GE(logged("AL_Item::RenderComponentHelper::initializeFromSavegame: missing op"), 1);
    const AL_Item* unknownPart = assemblyLineSystem->getAssemblyLineItemById(items[2].id);
    ASSERT_NE(unknownPart, nullptr);
    // The unknown part is kept and falls back to index 0.
    EXPECT_EQ(unknownPart->vec_renderingObjects[0].meshMaterialCombinationIdx, 0);
    EXPECT_EQ(logged(fmt::format("AL_ItemData::reinitialize: al item {} carried twice", copy.al_itemId)), 1);
    EXPECT_EQ(assemblyLineSystem->map_assemblyLineItems.size(), itemsBefore);
    EXPECT_EQ(assemblyLineSystem->getAssemblyLineItemById(unknown), nullptr);
    // Every line keeps its width, every item lies on one node.
    expectEveryLineWhole();
    std::set<uint64_t> carried;
    for (const auto& [id, each] : assemblyLineSystem->map_assemblyLineSegments) {
        for (const AL_ItemData* node = each->railLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            // insert gives false for an id it has met before, so an item lying on two nodes fails
            // here.
            EXPECT_TRUE(carried.insert(node->alItem->id).second);
            EXPECT_EQ(node->alItem->parentSegment, each);
        }
    }
    // The digests are not compared; the repaired lines just have to keep running for 100 ticks.
    sectionDigests(100);
}

TEST_F(AssemblyLineMergerTest, LaneValuesOutsideTheirRangeLoadAsBuilt) {
    BuildingManagerData section;
    readSection(savedSectionBytes(), section);
    // The list of merger records is found by its field name, and its entries are held as base
    // records, hence the cast below.
    BuildingRecordList& mergers = *section.classList("vec_assemblyLines_merger");
    ASSERT_EQ(mergers.records.size(), 1u);
    auto& record = static_cast<AL_MergerEntityData&>(*mergers.records[0]);
    // Priorities run from 0 to 2, so the 7 is out of range while the other two values are valid.
    record.priorityByLane = {7, 1, 1};
    const std::vector<uint64_t> counters(std::begin(entityIdCounters), std::end(entityIdCounters));
    TearDown();
    // Calls the machine fixture's SetUp by name: this test's own would place a merger, and the
    // section is to bring the one merger there is.
    AssemblyLineMachineTest::SetUp();
    std::copy(counters.begin(), counters.end(), std::begin(entityIdCounters));
    loadBuildingManagerSection(*buildingManager, section);
    auto* loaded = dynamic_cast<AL_MergerEntity*>(buildingManager->getEntityById(record.id));
    ASSERT_NE(loaded, nullptr);
    // One bad value refuses the whole saved set, and the lanes keep the state of a newly built
    // merger: priority 1 for each, with the turn at lane 1.
    EXPECT_EQ(loaded->lanes.priorityByLane, (std::array<int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(loaded->lanes.nextLaneByPriority, (std::array<int32_t, 3>{-1, 1, -1}));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"AlLanePriorities: saved lane priorities 7 1 1 and turns -1 1 -1 refused"});
}
