// Generic logistics handlers, and the logistics state through a save and a load into a
// fresh manager: the two load steps around the parties' LEMs and the port's drones, as a
// game load runs them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsRecords.h"
#include "entities/records/SavegameRecord.h"
#include "tests/logistics/DronePortTestSupport.h"

namespace {

// Adds a save and a load to the drone port world. A load builds a new manager while the parties
// and ports stay the same objects, so their addresses can still be compared afterwards.
class SavedLogistics : public DronePorts {
protected:
    void SetUp() override {
        DronePorts::SetUp();
        originalManager = logisticsSystemManager;
    }
    // The global goes back to the original manager before the base fixture takes its world down.
    // The loaded managers are freed last, because loaded drones and parties point at their tasks
    // until then.
    void TearDown() override {
        logisticsSystemManager = originalManager;
        DronePorts::TearDown();
        loadedManagers.clear();
    }

    // What a savegame holds of the logistics state, read back through its keys.
    struct Snapshot {
        LogisticsSystemData logistics;
        // Ports and LEMs are matched by index in load(), so no port or party may be added or
        // removed between a save and its load.
        std::vector<TransportDronePortEntityData> ports;
        std::vector<LogisticsEntityManagerData> lems;
    };
    // A member whose key is not written or not read comes back as its default and so shows up in
    // the checks. convert throws when a value has the wrong type.
    template <typename Record>
    static Record packedAndRead(const Record& record) {
        SavegameBuffer buffer;
        msgpack::packer<SavegameBuffer> packer(buffer);
        packer.pack(record);
        const msgpack::object_handle handle =
            unpackSavegameValue(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
        Record read;
        handle.get().convert(read);
        return read;
    }
    Snapshot save() {
        Snapshot snapshot;
        LogisticsSystemData logistics;
        logisticsSystemManager->populateSavegame(logistics);
        snapshot.logistics = packedAndRead(logistics);
        for (TransportDronePortEntity* port : ports) {
            TransportDronePortEntityData record;
            port->fillSavegameRecord(record);
            snapshot.ports.push_back(packedAndRead(record));
        }
        for (const auto& owner : parties) {
            snapshot.lems.push_back(packedAndRead(owner->lem.toSavegame()));
        }
        return snapshot;
    }
    // A fresh manager, the parties' LEMs and the ports' drones loaded again in between its
    // two load steps.
    void load(const Snapshot& snapshot) {
        // The render slots are handed back while the drones can still be reached; after clear()
        // nothing here leads to them.
        for (TransportDronePortEntity* port : ports) {
            for (const auto& drone : port->vec_transportDrones) {
                buildingManager->managedRenderingSystem.deRegisterRenderedGO(drone->renderSlot);
            }
            port->vec_transportDrones.clear();
            port->takeOffArea = nullptr;
        }
        // These maps point at tasks of the previous manager. They are emptied so that what they
        // hold after the load comes from the snapshot.
        for (const auto& owner : parties) {
            owner->lem.map_providerInfoPerItemTemplateId.clear();
            owner->lem.map_deliveryRequestsPerItemTemplateId.clear();
            owner->lem.map_activeProviderTasksPerItemTemplateId.clear();
            owner->lem.map_storageSlotInfoPerEntityIdentifier.clear();
        }
        // The new manager becomes the global one before anything is loaded. The order is fixed:
        // the tasks are created, the LEMs claim theirs, the ports bring back their drones, and the
        // last step links tasks and carriers. Finalizing earlier would meet tasks without a parent
        // and carrier ids that are not registered, as DamagedRecordsAreLoggedAndLeftOut shows.
        loadedManagers.push_back(std::make_unique<LogisticsSystemManager>());
        logisticsSystemManager = loadedManagers.back().get();
        logisticsSystemManager->initializeFromSavegame(snapshot.logistics);
        for (size_t i = 0; i < parties.size(); ++i) {
            parties[i]->lem.loadSavegame(snapshot.lems[i]);
        }
        for (size_t i = 0; i < ports.size(); ++i) {
            ports[i]->initFromSavegame(snapshot.ports[i]);
        }
        logisticsSystemManager->finalizeAfterSavegameLoad(snapshot.logistics);
    }
    // The logistics and port hashes of the next ticks.
    std::vector<uint64_t> hashesOfTicks(int count) {
        // Each tick adds the manager's hash and then one per port, so 150 ticks with one port give
        // 300 values, and the first unequal index leads back to its tick.
        std::vector<uint64_t> hashes;
        for (int i = 0; i < count; ++i) {
            runTicks(1);
            hashes.push_back(logisticsSystemManager->computeDesyncHash(0));
            for (TransportDronePortEntity* port : ports) {
                hashes.push_back(port->calculateHash_entitySpecific());
            }
        }
        return hashes;
    }

    LogisticsSystemManager* originalManager = nullptr;
    std::vector<std::unique_ptr<LogisticsSystemManager>> loadedManagers;
};

TEST_F(SavedLogistics, ADroneFlyingLoadedToARequestComesBackWithItsLinksAndTheHashStreamGoesOn) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    Route trip{landingParty(20, 4), landingParty(4, 20)};
    // The source has 4 plates and the sink wants 6, so the drone carries 4 and 2 stay open.
    // Requested and incoming amounts can then be told apart after the load.
    trip.source.lem.updateProviderInfo(plate, 4);
    trip.sink.lem.increaseItemRequest(plate, 6);
    ASSERT_TRUE(runUntil([&] { return droneOf(port).pickUpCompleted && droneOf(port).idleTimerTicks == 0; }));
    const uint64_t droneId = droneOf(port).id;
    const uint64_t savedTick = tickNumber;
    const Snapshot snapshot = save();
    // Taken after the save, as the reference for the ticks that follow it. The tick number is put
    // back below, or the second run would start 150 ticks late.
    const std::vector<uint64_t> expected = hashesOfTicks(150);

    load(snapshot);
    tickNumber = savedTick;
    const TransportDroneEntity& drone = droneOf(port);
    EXPECT_EQ(drone.id, droneId);
    // Looked up again because the load replaced the task.
    DeliveryRequest* request = requestOf(trip.sink, plate);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->parentEntity, &trip.sink);
    EXPECT_EQ(request->map_assignedTransportEntities.count(droneId), 1u);
    EXPECT_EQ(request->getIncomingItemCount(), 4);
    EXPECT_EQ(request->requestedAmount, 6);
    EXPECT_EQ(drone.dropOffTask.deliveryRequest, request);
    EXPECT_TRUE(drone.hasTaskAssigned);
    EXPECT_TRUE(drone.pickUpCompleted);
    EXPECT_EQ(drone.carryingItems, 4);
    EXPECT_EQ(drone.reservedItems(), 4);
    EXPECT_EQ(drone.itemTemplateToMove, plate);
    EXPECT_TRUE(drone.renderSlot.isAssigned());
    EXPECT_EQ(hashesOfTicks(150), expected);
}

TEST_F(SavedLogistics, RequestsAreServedInTheirSavedOrderByADroneThatWasAvailable) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    runTicks(2);
    LogisticsParty& source = landingParty(20, 4);
    LogisticsParty& later = landingParty(4, 20);
    LogisticsParty& earlier = landingParty(4, 12);
    // The supply covers one of the two requests, so the drone's next trip shows which one was put
    // first.
    source.lem.updateProviderInfo(plate, 4);
    // Made first, farther from the source: still served first.
    earlier.lem.increaseItemRequest(plate, 4);
    later.lem.increaseItemRequest(plate, 4);
    const uint64_t first = requestOf(earlier, plate)->id;
    const uint64_t second = requestOf(later, plate)->id;
    // No tick has run since the requests were made, so both are saved unassigned and the drone is
    // saved as available.
    const Snapshot snapshot = save();

    load(snapshot);
    ASSERT_EQ(logisticsSystemManager->list_deliveryRequests.size(), 2u);
    EXPECT_EQ(logisticsSystemManager->list_deliveryRequests.front()->id, first);
    EXPECT_EQ(logisticsSystemManager->list_deliveryRequests.back()->id, second);
    EXPECT_EQ(logisticsSystemManager->map_availableTransportEntities.count(droneOf(port).id), 1u);
    EXPECT_EQ(droneOf(port).flags, LogisticsTransportEntity::FLAG_AVAILABLE);
    EXPECT_EQ(requestOf(earlier, plate)->parentEntity, &earlier);
    runTicks(1);
    ASSERT_NE(droneOf(port).dropOffTask.deliveryRequest, nullptr);
    EXPECT_EQ(droneOf(port).dropOffTask.deliveryRequest->id, first);
}

TEST_F(SavedLogistics, AHandlerTakesPartThroughItsCallbacksAndComesBackWithItsTasks) {
    GenericLogisticsHandler* handler = logisticsSystemManager->createGenericLogisticsHandler();
    EXPECT_EQ(entityIdTag(handler->id), EntityIdTag::GENERIC_LOGISTICS_HANDLER);
    EXPECT_EQ(logisticsSystemManager->getGenericLogisticsHandlerById(handler->id), handler);
    // A value the next call must overwrite: setting an interaction point puts the mode back to 0.
    // The position is stored twice, as the single interaction point and as the generic one.
    handler->mode = 3;
    handler->setInteractionPoint({0, 500, 0}, 100);
    EXPECT_EQ(handler->mode, 0);
    ASSERT_EQ(handler->lem.vec_interactionPoints.size(), 1u);
    EXPECT_EQ(handler->lem.vec_interactionPoints[0].interactionPosition, (Float3{0, 500, 0}));
    EXPECT_EQ(handler->lem.genericInteractionPoint, (Float3{0, 500, 0}));
    EXPECT_EQ(handler->lem.interactionPointAssignmentDistance, 100.0f);
    handler->lem.updateProviderInfo(plate, 5);

    // No callback yet: nothing moves.
    TestCarrier& carrier = this->carrier(0, 0, 4, false);
    {
        LogCapture log;
        handler->lem.pickUpItems(plate, 2, carrier);
        handler->lem.deliverItems(plate, 2, carrier);
        EXPECT_EQ(log.count("GenericLogisticsHandler::lem_pickUpItems: function ptr not assigned!", 2), 1u);
        EXPECT_EQ(log.count("GenericLogisticsHandler::lem_deliverItems: function ptr not assigned!", 2), 1u);
    }
    int32_t given = 0;
    // The return value is the number of items handed over, and lem_pickUpItems passes it on.
    // Calling that method directly leaves the provider's amount alone: it is still 5 after the
    // load.
    handler->pickUpCallback = [&given](ItemTemplate*, int32_t count) {
        given += count;
        return count;
    };
    EXPECT_EQ(handler->lem_pickUpItems(plate, 2), 2);
    EXPECT_EQ(given, 2);

    const uint64_t handlerId = handler->id;
    const uint64_t providerId = handler->lem.map_providerInfoPerItemTemplateId.at(plate->id)->id;
    // The snapshot holds no test carriers, yet the manager's hash counts carriers. This one leaves
    // before the hash is taken, so that the loaded manager can match it, and is deregistered
    // before it is freed.
    logisticsSystemManager->deRegisterTransportEntity(&carrier);
    carriers.clear();
    const uint64_t hash = logisticsSystemManager->computeDesyncHash(0);
    const Snapshot snapshot = save();
    LogCapture log;
    load(snapshot);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
    GenericLogisticsHandler* loaded = logisticsSystemManager->getGenericLogisticsHandlerById(handlerId);
    ASSERT_NE(loaded, nullptr);
    // Callbacks do not come back with a load and have to be assigned again.
    EXPECT_FALSE(loaded->pickUpCallback);
    EXPECT_EQ(loaded->lem.vec_interactionPoints.size(), 1u);
    ProviderInfo* provider = loaded->lem.map_providerInfoPerItemTemplateId.at(plate->id);
    EXPECT_EQ(provider->id, providerId);
    // This provider belongs to a handler, so its entity stays null and getLEM() has to lead to the
    // handler's LEM. The load must renew that link, because the handler is a new object.
    EXPECT_EQ(provider->parentHandler, loaded);
    EXPECT_EQ(provider->parentEntity, nullptr);
    EXPECT_EQ(provider->availableAmount, 5);
    EXPECT_EQ(provider->getLEM(), &loaded->lem);
    EXPECT_EQ(logisticsSystemManager->computeDesyncHash(0), hash);
}

TEST_F(SavedLogistics, DamagedRecordsAreLoggedAndLeftOut) {
    LogisticsSystemData record;
    // The first step refuses this task for its item, and the last step then finds no task under
    // its id: one bad record, two messages.
    RequestedTaskData unknownItem;
    unknownItem.id = 0x6c00000000000101;
    unknownItem.itemTemplateId = 0xDEAD;
    unknownItem.amount = 3;
    record.vec_deliveryRequests.push_back(unknownItem);
    // The item is valid this time, but no LEM claims the task and its carrier id is not
    // registered. The task is created all the same, and the last step logs both missing links.
    RequestedTaskData orphan = unknownItem;
    orphan.id = 0x6c00000000000102;
    orphan.itemTemplateId = plate->id;
    orphan.vec_assignedTransportEntities = {0x6800000000000777};
    record.vec_deliveryRequests.push_back(orphan);
    AvailableTaskData missing;
    missing.id = 0x6900000000000103;
    missing.itemTemplateId = plate->id;
    record.vec_availableTransportEntities = {0x6800000000000778};
    GenericLogisticsHandlerData handler;
    handler.id = 0x6f00000000000104;
    record.vec_genericHandlers.push_back(handler);
    // The two steps get different records. The provider task is in the second one alone, so the
    // last step looks up a task that was never created.
    LogisticsSystemData finalizeOnly = record;
    finalizeOnly.vec_providerInfos.push_back(missing);

    loadedManagers.push_back(std::make_unique<LogisticsSystemManager>());
    logisticsSystemManager = loadedManagers.back().get();
    LogCapture log;
    logisticsSystemManager->initializeFromSavegame(record);
    logisticsSystemManager->finalizeAfterSavegameLoad(finalizeOnly);
    // The order counts as well as the text: first the messages of the first step, then the missing
    // parent, then the broken links.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "DeliveryRequest::initializeFromSavegame: invalid item template",
                  "LogisticsSystemManager::initializeFromSavegame: handler " + std::to_string(handler.id) +
                      " has no LEM data",
                  "LogisticsSystemManager::finalizeAfterSavegameLoad, task " + std::to_string(orphan.id) +
                      " has no parentEntity/parentHandler assigned.",
                  "LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task (0)",
                  "LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task transport entity (0)",
                  "LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task (2)",
                  "LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task transport entity (available "
                  "entities)"}));
    // The orphan is the one task left, as a missing parent does not remove it. The handler stays
    // too, without LEM data.
    EXPECT_EQ(logisticsSystemManager->umap_tasks.size(), 1u);
    EXPECT_NE(logisticsSystemManager->getGenericLogisticsHandlerById(handler.id), nullptr);
    EXPECT_TRUE(logisticsSystemManager->map_availableTransportEntities.empty());
}

}  // namespace
