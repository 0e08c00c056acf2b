// A building's LEM: its tasks at the manager, its interaction points and its debug text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logistics/LogisticsTestSupport.h"

namespace {

using LogisticsEntityManagers = LogisticsWorld;

// An amount of 0 withdraws the offer. The provider leaves the building, the manager's id lookup
// and its item list, and the carrier on its way loses its task, which also takes the 5 announced
// plates off the sink's request. The request itself stays.
TEST_F(LogisticsEntityManagers, AProviderInfoComesAndGoesWithItsAmountAndItsCarriersGiveUp) {
    LogisticsParty& source = party(0, 0);
    LogisticsParty& sink = party(10, 0);
    source.lem.updateProviderInfo(plate, 5);
    ProviderInfo* provider = providerOf(source, plate);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->availableAmount, 5);
    EXPECT_EQ(provider->parentEntity, &source);
    EXPECT_EQ(logisticsSystemManager->getTaskById(provider->id), provider);
    ASSERT_NE(logisticsSystemManager->getProviderInfosForItem(plate->id), nullptr);
    sink.lem.increaseItemRequest(plate, 5);
    TestCarrier& drone = carrier(0, 0, 10);
    send(drone, from(provider), to(requestOf(sink, plate)));

    // The id is copied now because the provider is gone after the next call and must not be read
    // through the pointer.
    const uint64_t providerId = provider->id;
    source.lem.updateProviderInfo(plate, 0);
    EXPECT_EQ(providerOf(source, plate), nullptr);
    EXPECT_EQ(logisticsSystemManager->getTaskById(providerId), nullptr);
    // Null and not an empty list: the item's entry goes with its last provider.
    EXPECT_EQ(logisticsSystemManager->getProviderInfosForItem(plate->id), nullptr);
    EXPECT_FALSE(drone.hasTaskAssigned);
    EXPECT_EQ(requestOf(sink, plate)->getIncomingItemCount(), 0);
    // Withdrawing what is not offered is no error.
    LogCapture log;
    source.lem.updateProviderInfo(plate, 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LogisticsEntityManagers, RequestsAndActiveProvidersAreRemovedWhenNothingRemains) {
    LogisticsParty& owner = party(0, 0);
    owner.lem.increaseItemRequest(plate, 10);
    // Requests add up, 10 - 4 = 6, and the one that comes to 0 is removed from the building and
    // from the manager's list.
    owner.lem.decreaseItemRequest(plate, 4);
    EXPECT_EQ(owner.lem.getItemRequest(plate->id), 6);
    owner.lem.decreaseItemRequest(plate, 6);
    EXPECT_EQ(requestOf(owner, plate), nullptr);
    EXPECT_TRUE(logisticsSystemManager->list_deliveryRequests.empty());

    struct Step {
        int32_t setTo;
        int32_t amount;
        bool exists;
    };
    // The call sets an amount and does not add to it: 7, then 3, then 9 read back as just that.
    // Setting 0 removes the task, and a second 0 finds nothing and stays silent.
    for (const Step step : {Step{7, 7, true}, Step{3, 3, true}, Step{9, 9, true}, Step{0, 0, false}, Step{0, 0, false}}) {
        LogCapture log;
        owner.lem.setActiveItemProviderTask(gear, step.setTo);
        EXPECT_EQ(activeOf(owner, gear) != nullptr, step.exists) << step.setTo;
        EXPECT_EQ(owner.lem.getActiveItemProviderTask(gear->id), step.amount) << step.setTo;
        EXPECT_EQ(logisticsSystemManager->map_activeProviderTasks.size(), step.exists ? 1u : 0u) << step.setTo;
        EXPECT_TRUE(log.lines.empty()) << step.setTo;
    }
    // Decreasing what does not exist is logged, unlike setting it to 0 above, since a decrease
    // presumes that something was asked for or offered before.
    LogCapture log;
    owner.lem.decreaseItemRequest(plate, 1);
    owner.lem.decreaseActiveItemProviderTask(gear, 1);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"LogisticsEntityManager::removeItemRequest: called but no requests exists.",
                                        "LogisticsEntityManager::decreaseActiveItemProviderTask: called but no "
                                        "requests exists."}));
}

TEST_F(LogisticsEntityManagers, StorageSlotsAreKeptByTheirKey) {
    LogisticsParty& owner = party(0, 0);
    // The last argument is the key within the building, the 10 is the capacity that the delivery
    // below runs into.
    owner.lem.registerStorageSlotInfo(plate, 10, 1);
    LogCapture log;
    // The key is taken, so the first registration stands and the slot keeps plate.
    owner.lem.registerStorageSlotInfo(gear, 5, 1);
    // The differing item is logged and the slot still takes the count, as the 8 read below shows;
    // the call after it names an unknown key and reaches no slot.
    owner.lem.updateItemCountInStorageSlot(1, gear, 8);
    owner.lem.updateItemCountInStorageSlot(2, plate, 8);
    StorageSlotInfo* slot = slotOf(owner, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->itemTemplate, plate);
    EXPECT_EQ(slot->itemCount, 8);
    // 8 + 4 = 12 goes over the capacity of 10: it is logged, but the count is not cut, as the
    // delivery has already happened.
    slot->itemsDeliveredCallback(4);
    EXPECT_EQ(slot->itemCount, 12);
    owner.lem.deRegisterStorageSlotInfo(1);
    owner.lem.deRegisterStorageSlotInfo(1);
    EXPECT_EQ(logisticsSystemManager->getStorageSlotInfosForItem(plate->id), nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "LogisticsEntityManager::registerStorageSlotInfo: slot exists already!",
                                  "LogisticsEntityManager::updateItemCountInStorageSlot: item template mismatch!",
                                  "LogisticsEntityManager::updateItemCountInStorageSlot: slot not found!",
                                  "StorageSlotInfo::itemsDeliveredCallback: went over capacity",
                                  "LogisticsEntityManager::deRegisterStorageSlotInfo: slot not found!"}));
}

TEST_F(LogisticsEntityManagers, InteractionPointsTakeTurnsAndSpaceTheirDescents) {
    LogisticsParty& owner = party(0, 0);
    owner.lem.vec_interactionPoints.resize(3);
    std::vector<int32_t> turns;
    // Four turns over three points show the wrap back to 0.
    for (int i = 0; i < 4; ++i) {
        turns.push_back(owner.lem.assignInteractionPoint());
    }
    EXPECT_EQ(turns, (std::vector<int32_t>{0, 1, 2, 0}));

    owner.lem.vec_interactionPoints[1].landingPermissionTimerTicks = 60;
    EXPECT_TRUE(owner.lem.getDescendPermission(1, 1000));
    // More than 60 ticks must have passed since the last granted descent, so 1060 is refused and
    // 1061 granted. The refused calls leave lastDescentTickId alone; were they noted, steady
    // asking would push the permission off for good.
    for (const uint64_t tick : {1001u, 1030u, 1060u}) {
        EXPECT_FALSE(owner.lem.getDescendPermission(1, tick)) << tick;
    }
    EXPECT_TRUE(owner.lem.getDescendPermission(1, 1061));
    EXPECT_EQ(owner.lem.vec_interactionPoints[1].lastDescentTickId, 1061u);
    // Without a timer every descent is granted and nothing is noted.
    EXPECT_TRUE(owner.lem.getDescendPermission(0, 5));
    EXPECT_TRUE(owner.lem.getDescendPermission(0, 5));
    EXPECT_EQ(owner.lem.vec_interactionPoints[0].lastDescentTickId, 0u);

    owner.lem.enablePostInteractionTransition(2, {1, 2, 3}, 40);
    Float3 position;
    int32_t ticks = 0;
    EXPECT_TRUE(owner.lem.isPostInteractionTransitionEnabled(2, &position, &ticks));
    EXPECT_EQ(position, (Float3{1, 2, 3}));
    EXPECT_EQ(ticks, 40);
    // The transition was enabled for point 2 alone, so point 0 reports none.
    EXPECT_FALSE(owner.lem.isPostInteractionTransitionEnabled(0, &position, &ticks));
}

// Each call logs its complaint and returns a harmless default: -1 as the point with the turn left
// at 0, the building's own position (3, 0, 4), permission to descend so that no carrier hangs in
// the air, and no idle ticks.
TEST_F(LogisticsEntityManagers, WithoutPointsOrWithABadIndexNothingIsReadOrWritten) {
    LogisticsParty& owner = party(3, 4);
    LogCapture log;
    EXPECT_EQ(owner.lem.assignInteractionPoint(), -1);
    EXPECT_EQ(owner.lem.nextAssignedInteractionPoint, 0);
    EXPECT_EQ(owner.lem.getInteractionPosition(0), (Float3{3, 0, 4}));
    EXPECT_TRUE(owner.lem.getDescendPermission(-1, 10));
    EXPECT_EQ(owner.lem.getPostInteractionIdleTicks(2), 0);
    // The start values are marks that show a refused query leaves its outputs unwritten.
    Float3 position{9, 9, 9};
    int32_t ticks = 7;
    EXPECT_FALSE(owner.lem.isPostInteractionTransitionEnabled(0, &position, &ticks));
    EXPECT_EQ(position, (Float3{9, 9, 9}));
    EXPECT_EQ(ticks, 7);
    // Enabling on a bad index must not grow the list to fit it.
    owner.lem.enablePostInteractionTransition(0, {}, 1);
    EXPECT_TRUE(owner.lem.vec_interactionPoints.empty());
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "LogisticsEntityManager::assignInteractionPoint: requires at least one interaction point",
                  "LogisticsEntityManager::getInteractionPosition: invalid interactionIdx: 0",
                  "LogisticsEntityManager::getDescendPermission: invalid interactionIdx: -1",
                  "LogisticsEntityManager::getPostInteractionIdleTicks: invalid interactionIdx: 2",
                  "LogisticsEntityManager::isPostInteractionTransitionEnabled: invalid interactionIdx: 0",
                  "LogisticsEntityManager::enablePostInteractionTransition: invalid interactionIdx: 0"}));
}

TEST_F(LogisticsEntityManagers, TheDebugTextListsTheTasksByKindOrSaysThereAreNone) {
    LogisticsParty& owner = party(0, 0);
    const std::string header = "LEM DEBUG FOR ENTITY " + std::to_string(owner.id) + " (bot__logistics_party)";
    {
        // The capture is limited to this block, so the texts asked for further down do not land in
        // it.
        LogCapture log;
        EXPECT_EQ(owner.lem.getDebugInformation(), header + "\nNo LS tasks!");
        // Logged at info level; the capture keeps a line's text up to its first break.
        EXPECT_EQ(log.messages(), std::vector<std::string>{header + " (level 0)"});
    }
    owner.lem.updateProviderInfo(plate, 3);
    owner.lem.increaseItemRequest(gear, 2);
    // A kind without tasks gets no heading, so two of the sections appear, passive providers ahead
    // of requests.
    EXPECT_EQ(owner.lem.getDebugInformation(), header + "\nPASSIVE PROVIDERS:\n" +
                                                   providerOf(owner, plate)->getDebugInformation() +
                                                   "\nDELIVERY REQUESTS:\n" +
                                                   requestOf(owner, gear)->getDebugInformation());
}

// The order of folding is part of the result: first the points' last descents, then the next turn,
// then the providers' item ids, then the slots' keys. The provided 3 and the capacity 4 do not
// enter, so a difference in amounts does not show in this hash.
TEST_F(LogisticsEntityManagers, TheHashFoldsTheDescentsTheTurnAndTheTaskKeys) {
    LogisticsParty& owner = party(0, 0);
    owner.lem.vec_interactionPoints.resize(2);
    owner.lem.vec_interactionPoints[1].lastDescentTickId = 77;
    owner.lem.nextAssignedInteractionPoint = 1;
    owner.lem.updateProviderInfo(plate, 3);
    owner.lem.registerStorageSlotInfo(gear, 4, 9);
    // A rotation to the right by 7 bits. For 77, which is below 128, nothing remains at the bottom
    // and the value moves up to bit 57.
    const auto rot = [](uint64_t value) { return (value >> 7) | (value << 57); };
    // The same step as in the lines below, hash += rot(hash + value), but with the hash still 0:
    // the first point has no descent and adds nothing.
    uint64_t expected = rot(0) + rot(77);
    expected += rot(expected + 1);
    expected += rot(expected + plate->id);
    expected += rot(expected + 9);
    EXPECT_EQ(owner.lem.computeDesyncHash(), expected);

    // Demolition withdraws every task.
    owner.lem.deRegisterAll();
    EXPECT_TRUE(logisticsSystemManager->umap_tasks.empty());
    EXPECT_TRUE(owner.lem.map_providerInfoPerItemTemplateId.empty());
    EXPECT_TRUE(owner.lem.map_storageSlotInfoPerEntityIdentifier.empty());
}

}  // namespace
