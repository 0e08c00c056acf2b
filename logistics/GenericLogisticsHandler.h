#pragma once
// A logistics party that is not a building: a world-level owner places its LEM at a fixed
// point and moves items in and out through two callbacks. The manager creates, owns and
// destroys it; the callbacks are not saved, so the owner installs them again after a load.
#include <cstdint>
#include <functional>

#include "logistics/LogisticsEntityManager.h"

struct ItemTemplate;

class GenericLogisticsHandler {
public:
    // Each answers how many of the items it gave or took.
    using ItemCallback = std::function<int32_t(ItemTemplate*, int32_t)>;

    explicit GenericLogisticsHandler(uint64_t id) : id(id) {}
    GenericLogisticsHandler(const GenericLogisticsHandler&) = delete;
    GenericLogisticsHandler& operator=(const GenericLogisticsHandler&) = delete;

    // The LEM's one interaction point and general point, with the distance within which an
    // approaching carrier is given it.
    void setInteractionPoint(const Float3& point, float assignmentDistance);

    // Without a callback nothing moves, logged.
    int32_t lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count);
    int32_t lem_deliverItems(ItemTemplate* itemTemplate, int32_t count);

    // Tag 0x6F.
    uint64_t id;
    // Saved and restored for the owner; logistics does not read it.
    uint8_t mode = 0;
    ItemCallback pickUpCallback;
    ItemCallback deliveryCallback;
    LogisticsEntityManager lem{this};
};
