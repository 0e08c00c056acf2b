#pragma once
// The elevators' world (tests/transport/ElevatorTestSupport.h: two empty chunks, stone and
// bedrock, a local player, the clips heard) with a freight elevator template on a 2 x 2
// footprint one level high (container speed 6, link value 1) and a second one of another
// link value. A bottom part is placed with item mode 0, a top part with 1.
#include <gtest/gtest.h>

#include <vector>

#include "exports/BuildingManagerExports.h"
#include "foundation/PollingManager.h"
#include "tests/transport/ElevatorTestSupport.h"
#include "transport/FreightElevatorEntity.h"

class FreightWorld : public ElevatorWorld {
public:
    // Also for a case's arrangement.
    using ElevatorWorld::setBlock;

protected:
    static constexpr uint64_t ELEVATOR = 8410;
    static constexpr uint64_t OTHER_KEY_ELEVATOR = 8411;
    static constexpr int32_t SPEED = 6;
    static constexpr int32_t BOTTOM_Y = 20;

    void SetUp() override {
        ElevatorWorld::SetUp();
        for (const auto& [id, key] : {std::pair{ELEVATOR, uint64_t{1}}, std::pair{OTHER_KEY_ELEVATOR, uint64_t{2}}}) {
            BuildableObjectTemplate& tmpl = addTemplate(id, id == ELEVATOR ? "bot_freight" : "bot_freight_other");
            tmpl.typeCode = 30;
            tmpl.size = {2, 1, 2};
            tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
            tmpl.sleepStateMask = SleepBit::HAS_WORK;
            tmpl.typeSpecificData.freightElevatorData = {SPEED, key};
        }
        ore = &addItem(8414, "item_freight_ore");
        plate = &addItem(8415, "item_freight_plate");
        ore->stackSize = 50;
        plate->stackSize = 50;
        standAt(X + 1.0f, BOTTOM_Y + 5.0f, Z + 1.0f);
    }

    uint8_t blockAt(int32_t x, int32_t y, int32_t z) {
        return chunks_getTerrainArray(eastChunk)[chunks_getBlockIdx(static_cast<uint32_t>(x),
                                                                    static_cast<uint32_t>(y),
                                                                    static_cast<uint32_t>(z))];
    }

    static FreightElevatorEntity* place(int32_t y, uint32_t itemMode, uint64_t templateId = ELEVATOR,
                                        int32_t x = X, uint8_t orientation = 0) {
        const int32_t position[3] = {x, y, Z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t id = buildingManager_constructBuildableWrapper(position, templateId, itemMode, orientation,
                                                                      rotation, 0, 0, 0, 0, 0);
        return dynamic_cast<FreightElevatorEntity*>(buildingManager->getEntityById(id));
    }
    // A bottom part at BOTTOM_Y and a top part levels above its top, linked, the shaft mined
    // and both ends ready to send a container.
    struct Pair {
        FreightElevatorEntity* bottom = nullptr;
        FreightElevatorEntity* top = nullptr;
    };
    Pair operatingPair(int32_t levels = 10) {
        Pair pair{place(BOTTOM_Y, 0), place(BOTTOM_Y + 1 + levels, 1)};
        EXPECT_NE(pair.bottom, nullptr);
        EXPECT_NE(pair.top, nullptr);
        stepUntil([&] { return pair.bottom->state == FreightElevatorState::OPERATING; }, 400);
        EXPECT_EQ(pair.top->state, FreightElevatorState::OPERATING);
        // Both ends ready to send.
        stepUntil([&] { return pair.bottom->timerNextPossibleContainerSpawn_bottom >= 180 &&
                               pair.bottom->timerNextPossibleContainerSpawn_top >= 180; },
                  100);
        return pair;
    }

    // Items into the part as its input loaders put them, one at a time.
    static int32_t load(FreightElevatorEntity& part, ItemTemplate* item, int32_t count) {
        int32_t taken = 0;
        for (int32_t i = 0; i < count; ++i) {
            taken += part.getLI()->loader_tryAddItem(item) ? 1 : 0;
        }
        return taken;
    }
    // Items out of the part as an unfiltered output loader takes them.
    static int32_t unload(FreightElevatorEntity& part, int32_t count) {
        int32_t taken = 0;
        ILoaderInterface_Building& side = *part.getLI();
        for (ItemTemplate* item = side.loader_getRemovableItem(); item != nullptr && taken < count;
             item = side.loader_getRemovableItem()) {
            if (!side.loader_canRemoveItem(item)) {
                break;
            }
            side.loader_removeItem(item);
            ++taken;
        }
        return taken;
    }
    static int32_t countOf(const ItemSet& set, const ItemTemplate* item) {
        const int32_t entry = set.findEntry(item->id);
        return entry < 0 ? 0 : set.counts[static_cast<size_t>(entry)];
    }

    // The link-state events of the polling queue: (id, state, value, other id).
    struct LinkEvent {
        uint64_t id = 0;
        uint64_t state = 0;
        uint64_t value = 0;
        uint64_t other = 0;
        bool operator==(const LinkEvent&) const = default;
    };
    static std::vector<LinkEvent> takeLinkEvents() {
        std::vector<LinkEvent> found;
        for (const PollingEvent& event : takeEvents()) {
            if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
                event.get<uint64_t>(8) == FreightElevatorEntity::LINK_EVENT) {
                found.push_back(
                    {event.get<uint64_t>(16), event.get<uint64_t>(24), event.get<uint64_t>(32), event.get<uint64_t>(40)});
            }
        }
        return found;
    }

    ItemTemplate* ore = nullptr;
    ItemTemplate* plate = nullptr;
};
