#pragma once
// A running library with logistics parties (buildings with an LEM whose point the test
// sets) and small carriers of their own, which stand where the test puts them and never
// fly: the tests move them through their task by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTask.h"
#include "logistics/LogisticsTransportEntity.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

// A building that takes part in logistics and hands over whatever it is asked for.
class LogisticsParty : public TestLockstepBuilding {
public:
    using TestLockstepBuilding::TestLockstepBuilding;

    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &lem; }
    int32_t lem_pickUpItems(ItemTemplate*, int32_t count) override {
        pickedUp += count;
        return count;
    }
    int32_t lem_deliverItems(ItemTemplate*, int32_t count) override {
        delivered += count;
        return count;
    }

    LogisticsEntityManager lem{this};
    int32_t pickedUp = 0;
    int32_t delivered = 0;
};

// A carrier that stands still at its position.
class TestCarrier : public LogisticsTransportEntity {
public:
    TestCarrier(const Float3& at, int32_t itemCapacity)
        : LogisticsTransportEntity(makeEntityId(EntityIdTag::TRANSPORT_DRONE)), position(at), capacity(itemCapacity) {
        logisticsSystemManager->registerTransportEntity(this);
    }

    Float3 getPosition() const override { return position; }
    int32_t getItemCapacity() const override { return capacity; }
    void undock() override { ++undocks; }
    uint64_t computeDesyncHash() const override { return id; }

    Float3 position;
    int32_t capacity;
    int undocks = 0;
};

class LogisticsWorld : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        partyTemplate = &addTemplate(5600, "bot__logistics_party");
        plate = &addItem(5601, "it__plate");
        gear = &addItem(5602, "it__gear");
    }
    void TearDown() override {
        carriers.clear();
        parties.clear();
        EntityWorld::TearDown();
    }

    // A party whose point is (x, 0, z).
    LogisticsParty& party(float x, float z) {
        parties.push_back(build<LogisticsParty>(*partyTemplate, EntityIdTag::GENERIC, {0, 0, 0}, {1, 1, 1}));
        parties.back()->lem.genericInteractionPoint = {x, 0.0f, z};
        return *parties.back();
    }

    // The usual route: a provider of plates at (0, 0, 0), a request for them at (x, 0, z).
    struct Route {
        LogisticsParty& source;
        LogisticsParty& sink;
    };
    Route route(int32_t offered, int32_t requested, float x = 10, float z = 0) {
        LogisticsParty& source = party(0, 0);
        LogisticsParty& sink = party(x, z);
        source.lem.updateProviderInfo(plate, offered);
        sink.lem.increaseItemRequest(plate, requested);
        return {source, sink};
    }

    // A registered carrier at (x, 0, z); available when asked.
    TestCarrier& carrier(float x, float z, int32_t capacity, bool available = true) {
        carriers.push_back(std::make_unique<TestCarrier>(Float3{x, 0.0f, z}, capacity));
        if (available) {
            carriers.back()->setAvailable(true);
        }
        return *carriers.back();
    }

    // Gives an available carrier a task from the source to the target, as the manager does.
    static void send(TestCarrier& entity, const LogisticsTransportTask::PickUpTask& source,
                     const LogisticsTransportTask::DropOffTask& target) {
        entity.pickUpTask = source;
        entity.dropOffTask = target;
        entity.startTask(true);
    }
    static LogisticsTransportTask::PickUpTask from(ProviderInfo* provider) { return {provider, nullptr, nullptr}; }
    static LogisticsTransportTask::PickUpTask from(ActiveProviderTask* task) { return {nullptr, task, nullptr}; }
    static LogisticsTransportTask::PickUpTask from(StorageSlotInfo* slot) { return {nullptr, nullptr, slot}; }
    static LogisticsTransportTask::DropOffTask to(DeliveryRequest* request) { return {request, nullptr}; }
    static LogisticsTransportTask::DropOffTask to(StorageSlotInfo* slot) { return {nullptr, slot}; }

    // The party's task of each kind for the item (null when it has none).
    static ProviderInfo* providerOf(LogisticsParty& owner, const ItemTemplate* item) {
        return findIn(owner.lem.map_providerInfoPerItemTemplateId, item->id);
    }
    static DeliveryRequest* requestOf(LogisticsParty& owner, const ItemTemplate* item) {
        return findIn(owner.lem.map_deliveryRequestsPerItemTemplateId, item->id);
    }
    static ActiveProviderTask* activeOf(LogisticsParty& owner, const ItemTemplate* item) {
        return findIn(owner.lem.map_activeProviderTasksPerItemTemplateId, item->id);
    }
    static StorageSlotInfo* slotOf(LogisticsParty& owner, uint64_t key) {
        return findIn(owner.lem.map_storageSlotInfoPerEntityIdentifier, key);
    }

    // One tick of the manager without desync detection.
    static void assignmentTick() {
        uint64_t hash = 0;
        logisticsSystemManager->lockstep_tickUpdate(&hash, nullptr);
    }

    BuildableObjectTemplate* partyTemplate = nullptr;
    ItemTemplate* plate = nullptr;
    ItemTemplate* gear = nullptr;
    std::vector<std::unique_ptr<LogisticsParty>> parties;
    std::vector<std::unique_ptr<TestCarrier>> carriers;

private:
    template <typename Task>
    static Task* findIn(const std::map<uint64_t, Task*>& tasks, uint64_t key) {
        const auto found = tasks.find(key);
        return found != tasks.end() ? found->second : nullptr;
    }
};
