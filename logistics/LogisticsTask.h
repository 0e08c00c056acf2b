#pragma once
// The standing offers, demands and storage places of one logistics party, one per item.
// A task never holds items: it holds an amount and the transport entities assigned to
// it, and derives from their reservations what is still free. When its amount changes it
// tells those entities, which take up more or give back what no longer exists; a take-back
// that reaches an entity's whole reservation makes the entity give its task up.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"

class BuildableEntity;
class GenericLogisticsHandler;
class LogisticsEntityManager;
class LogisticsTransportEntity;
struct ItemTemplate;

// The horizontal distance between two points in 32-bit floats; y does not count.
float logisticsHorizontalDistance(const Float3& a, const Float3& b);

// A transport entity with its distance to a task's point: the callbacks' sort lists.
using DistanceAndTransportEntity = std::pair<float, LogisticsTransportEntity*>;

class LogisticsTask {
public:
    // Who owns a task: a building or a generic handler. A task the savegame loader makes
    // has neither until its owner's LEM loads and adopts it.
    struct Parent {
        Parent(BuildableEntity* entity) : entity(entity) {}
        Parent(GenericLogisticsHandler* handler) : handler(handler) {}
        static Parent restoredFromSavegame() {
            Parent parent(static_cast<BuildableEntity*>(nullptr));
            parent.restored = true;
            return parent;
        }
        BuildableEntity* entity = nullptr;
        GenericLogisticsHandler* handler = nullptr;
        bool restored = false;
    };

    LogisticsTask(uint64_t id, Parent parent, ItemTemplate* itemTemplate);
    // Takes itself off the lists of the carriers that still name it.
    virtual ~LogisticsTask();
    LogisticsTask(const LogisticsTask&) = delete;
    LogisticsTask& operator=(const LogisticsTask&) = delete;

    virtual uint64_t computeDesyncHash() const = 0;
    virtual std::string getDebugInformation() const;

    void assignTransportEntity(LogisticsTransportEntity* entity);
    void deAssignTransportEntity(LogisticsTransportEntity* entity);

    // The LEM of the parent building or handler, null without one.
    LogisticsEntityManager* getLEM() const;
    // The parent LEM's general point, from which distances to the task are measured.
    Float3 getPoint() const;
    // The sum of the assigned entities' reservations, kept as they change: the assignment
    // asks it of every task it weighs, for every carrier it hands out.
    int32_t sumOfReservedItems() const { return static_cast<int32_t>(reservedSum_); }

    uint64_t id;
    BuildableEntity* parentEntity;
    // Set instead of parentEntity for a task of a generic handler.
    GenericLogisticsHandler* parentHandler = nullptr;
    ItemTemplate* itemTemplate;
    // Non-owning; an entity is here while its transport task uses this task.
    std::map<uint64_t, LogisticsTransportEntity*> map_assignedTransportEntities;

private:
    friend class LogisticsTransportEntity;

    // Wide, so that the sum wraps as one of 32-bit counts would.
    int64_t reservedSum_ = 0;
};

// Items a party offers passively, fetched when somebody requests them.
class ProviderInfo final : public LogisticsTask {
public:
    ProviderInfo(uint64_t id, Parent parent, ItemTemplate* itemTemplate);

    uint64_t computeDesyncHash() const override;
    std::string getDebugInformation() const override;
    // Not clamped: carriers may have reserved more than a lowered amount.
    int32_t getUnreservedAmount() const;
    // Offers a raise to the nearest carriers, takes a cut back from the farthest.
    void updateProviderInfo(int32_t newAmount);
    void onPickUpCallback(int32_t count);

    int32_t availableAmount = 0;
};

// Items a party wants to get rid of, carried into storage.
class ActiveProviderTask final : public LogisticsTask {
public:
    ActiveProviderTask(uint64_t id, Parent parent, ItemTemplate* itemTemplate);

    uint64_t computeDesyncHash() const override;
    std::string getDebugInformation() const override;
    // 0 when not above 0.
    int32_t getUnreservedAmount() const;
    // Neither tells the assigned carriers; the owning LEM removes the task at 0.
    void increaseRequest(int32_t count);
    void decreaseRequest(int32_t count);

    int32_t availableAmount = 0;
};

// Items a party wants delivered.
class DeliveryRequest final : public LogisticsTask {
public:
    DeliveryRequest(uint64_t id, Parent parent, ItemTemplate* itemTemplate);

    uint64_t computeDesyncHash() const override;
    std::string getDebugInformation() const override;
    int32_t getIncomingItemCount() const;
    // A raise is offered to the carriers still on their way to the pick-up, nearest first.
    void increaseRequest(int32_t count);
    // A cut is taken back first from carriers not yet loaded, then from loaded ones,
    // farthest first in each group.
    void decreaseRequest(int32_t count);
    // The request stays registered at 0.
    void itemsDeliveredCallback(int32_t count);

    int32_t requestedAmount = 0;
};

// One storage slot of a party that gives and takes items.
class StorageSlotInfo final : public LogisticsTask {
public:
    StorageSlotInfo(uint64_t id, Parent parent, ItemTemplate* itemTemplate, int32_t capacity,
                    uint64_t perEntityIdentifier);

    uint64_t computeDesyncHash() const override;
    std::string getDebugInformation() const override;
    int32_t getUnreservedSpace() const;
    int32_t getUnreservedContent() const;
    // New items are offered to the pickers; lost space is taken back from the droppers,
    // items that are gone from the pickers, and freed space offered to droppers not yet
    // loaded.
    void updateItemCount(int32_t newCount);
    // Neither corrects the count; leaving the range is only logged.
    void itemsPickedUpCallback(int32_t count);
    void itemsDeliveredCallback(int32_t count);

    int32_t capacity;
    // The owner's key of the slot.
    uint64_t perEntityIdentifier;
    int32_t itemCount = 0;

private:
    // Reservations of the assigned entities whose drop-off is this slot.
    int32_t incomingReservedItems() const;
};
