#pragma once
// A game for the item events, linked into the test: content through the template
// exports, characters through the character exports, storages and buildings with item
// buffers standing in for their owners (no export builds them yet), chunks put straight
// into the chunk maps. The events are then called as the host calls them; the player
// messages, change callbacks and building notices they cause are recorded.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/InertBuildableEntity.h"
#include "exports/CharacterExports.h"
#include "exports/ItemEventExports.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/InventoryTestSupport.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemEvents.h"
#include "support/LibrarySettings.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace itemeventtest {

using inventorytest::LogCapture;

// The content: ids, stack sizes, and what sets each item apart.
constexpr uint64_t ORE = 2001;       // stack 50
constexpr uint64_t PLATE = 2002;     // stack 100
constexpr uint64_t COAL = 2003;      // stack 20, solid fuel (category lock 1 takes it)
constexpr uint64_t KEEPSAKE = 2004;  // stack 10, removal rule 2: the last one stays
constexpr uint64_t BADGE = 2005;     // stack 5, removal rule 1: never destroyed nor dropped
constexpr uint64_t UNKNOWN_ITEM = 4242;

constexpr uint64_t PLAYER = 0x5157A1;  // the local player
constexpr uint64_t OTHER = 0x0BEEF2;   // another player
constexpr uint64_t NOBODY = 0xDEAD;

// The template of a TestBuilding, made before the building that is built with it.
struct TestBuildingTemplate {
    explicit TestBuildingTemplate(uint32_t slotCount) {
        tmpl.identifier = "_test_building";
        tmpl.vec_itemBufferMap.assign(slotCount, 0);
    }
    BuildableObjectTemplate tmpl;
};

// A building with item-buffer slots, as the entity model's buildings will offer them.
class TestBuilding final : public TestBuildingTemplate, public InertBuildableEntity {
public:
    explicit TestBuilding(uint32_t slotCount)
        : TestBuildingTemplate(slotCount),
          InertBuildableEntity(makeEntityId(0x50), Int3{}, 0, Quaternion{}, Int3{1, 1, 1}, &tmpl, 0, 0),
          slots(slotCount) {}
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotIdx) override {
        return slotIdx < slots.size() ? &slots[slotIdx] : nullptr;
    }
    void itemBufferManualModificationCallback() override { ++notices; }

    uint64_t itemCount() const {
        uint64_t sum = 0;
        for (const ItemBufferSlot& slot : slots) {
            sum += slot.itemCount;
        }
        return sum;
    }

    std::vector<ItemBufferSlot> slots;
    int32_t notices = 0;
};

class ItemEventTest : public testing::Test {
protected:
    void SetUp() override { messages().clear(); }

    void TearDown() override { endGame(); }

    // Ends the game, so that a table of cases can play each case in a game of its own.
    void endGame() {
        for (const auto& building : buildings_) {
            if (buildingManager != nullptr) {
                buildingManager->map_buildableEntities.erase(building->id);
            }
        }
        buildings_.clear();
        storages_.clear();
        if (started_) {
            cleanupNativePlugin();
            started_ = false;
        }
        registerNativeErrorMessageCallback(nullptr);
        messages().clear();
        changed().clear();
    }

    void startGame(bool visualInventories = false) {
        LibrarySettings settings;
        settings.visualInventories = visualInventories ? 1 : 0;
        settings.workerThreads = 1;
        initializeLinkedLibrary(settings);
        started_ = true;
        templateManager_initialize_gameStart();
        inventorytest::registerItem({ORE, "_ore", "ore", 50, 0});
        inventorytest::registerItem({PLATE, "_plate", "plate", 100, 1});
        inventorytest::registerItem({COAL, "_coal", "coal", 20, 2, static_cast<int32_t>(ItemFlag::SOLID_FUEL)});
        inventorytest::registerItem({KEEPSAKE, "_keepsake", "keepsake", 10, 3, 0, 2});
        inventorytest::registerItem({BADGE, "_badge", "badge", 5, 4, 0, 1});
        templateManager_postProcess();
        registerNativeErrorMessageCallback([](int32_t code) { messages().push_back(code); });
        createCharacter(PLAYER);
        createCharacter(OTHER);
        characterManager_setClientCharacter(PLAYER);
        log.lines.clear();
    }

    void createCharacter(uint64_t hash) {
        uint64_t inventoryId = 0;
        characterManager_createNew(hash, "someone", &inventoryId);
        character(hash).inventory.changeCallback = &recordChange;
    }

    static Character& character(uint64_t hash) { return *characterManager->findCharacter(hash); }
    static QuorInventory& inventoryOf(uint64_t hash) { return character(hash).inventory; }

    // A storage inventory, registered and told of changes as a building owner does it.
    QuorInventory& storage(uint32_t slotCount, uint8_t categoryLock = CategoryLockKind::NONE) {
        auto inventory = std::make_unique<QuorInventory>();
        inventory->addSlots(slotCount);
        inventory->categoryLock = categoryLock;
        inventory->entityId = makeEntityId(0x02);
        inventory->changeCallback = &recordChange;
        inventoryRegistry->registerInventory(*inventory);
        storages_.push_back(std::move(inventory));
        return *storages_.back();
    }

    TestBuilding& building(uint32_t slotCount) {
        buildings_.push_back(std::make_unique<TestBuilding>(slotCount));
        // Found by id as a registered building is; the test keeps owning it.
        buildingManager->map_buildableEntities[buildings_.back()->id] = buildings_.back().get();
        return *buildings_.back();
    }

    static ItemTemplate* item(uint64_t id) { return templateManager_getItemTemplate(id); }

    // Sets a slot's contents and keeps the total in step (count 0 empties it).
    static void put(QuorInventoryInternal& inventory, uint32_t slotIdx, uint64_t itemId, uint32_t count) {
        QuorInventorySlot& slot = inventory.slots[slotIdx];
        inventory.totalItemCount += static_cast<int32_t>(count) - static_cast<int32_t>(slot.itemCount);
        slot.itemTemplate = count == 0 ? nullptr : item(itemId);
        slot.itemCount = count;
    }
    static void put(ItemBufferSlot& slot, uint64_t itemId, uint16_t count) {
        slot.itemTemplate = count == 0 ? nullptr : item(itemId);
        slot.itemCount = count;
    }

    // Every item in the inventory, locked slots included.
    static uint64_t itemCount(const QuorInventoryInternal& inventory) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < inventory.slotCount; ++i) {
            sum += inventory.slots[i].itemCount;
        }
        return sum;
    }

    static std::vector<int32_t>& messages() {
        static std::vector<int32_t> codes;
        return codes;
    }
    // The inventory ids whose owners were told of a change, in order.
    static std::vector<uint64_t>& changed() {
        static std::vector<uint64_t> ids;
        return ids;
    }
    static void recordChange(uint64_t inventoryId, uint64_t) { changed().push_back(inventoryId); }

    static std::vector<PollingEvent> takeEvents() {
        std::vector<PollingEvent> events;
        events.swap(*pollingEvents);
        return events;
    }

    LogCapture log;

private:
    std::vector<std::unique_ptr<QuorInventory>> storages_;
    std::vector<std::unique_ptr<TestBuilding>> buildings_;
    bool started_ = false;
};

// A table of event cases: the player's inventory (P), a storage of four slots (S) and two
// buildings, B with two slots (one stack, and 20 items) and C with one (one stack). Each
// case plays in a game of its own.
struct Stack {
    char where;
    uint32_t slot;
    uint64_t item;
    uint32_t count;
};

struct EventWorld {
    QuorInventory& player;
    QuorInventory& storage;
    TestBuilding& b;
    TestBuilding& c;
};

struct EventCase {
    const char* name;
    std::vector<Stack> before;
    std::function<void(EventWorld&)> event;
    // Every item afterwards; any slot not listed is empty.
    std::vector<Stack> after;
    std::vector<int32_t> messages = {};
    // The inventory owners told of a change, in order (P, S).
    std::string told = "";
    // The notices of buildings B and C.
    int32_t bNotices = 0;
    int32_t cNotices = 0;
    // Locks, flags and capacities beyond the defaults.
    std::function<void(EventWorld&)> prepare = {};
};

class EventTable : public ItemEventTest {
protected:
    void run(const std::vector<EventCase>& cases) {
        for (const EventCase& eventCase : cases) {
            SCOPED_TRACE(eventCase.name);
            startGame();
            QuorInventory& storageInventory = storage(4);
            TestBuilding& b = building(2);
            TestBuilding& c = building(1);
            b.slots[0].setLockState(-1, nullptr, 0, 0, 0);
            b.slots[1].setLockState(20, nullptr, 0, 0, 0);
            c.slots[0].setLockState(-1, nullptr, 0, 0, 0);
            EventWorld world{inventoryOf(PLAYER), storageInventory, b, c};
            if (eventCase.prepare) {
                eventCase.prepare(world);
            }
            for (const Stack& stack : eventCase.before) {
                place(world, stack);
            }
            eventCase.event(world);
            expectContents(world, eventCase.after);
            EXPECT_EQ(messages(), eventCase.messages);
            std::string told;
            for (uint64_t id : changed()) {
                told += id == world.player.entityId ? 'P' : id == world.storage.entityId ? 'S' : '?';
            }
            EXPECT_EQ(told, eventCase.told);
            EXPECT_EQ(b.notices, eventCase.bNotices);
            EXPECT_EQ(c.notices, eventCase.cNotices);
            EXPECT_TRUE(world.player._revalidateTotalItemCount(false));
            EXPECT_TRUE(world.storage._revalidateTotalItemCount(false));
            endGame();
        }
    }

private:
    static void place(EventWorld& world, const Stack& stack) {
        switch (stack.where) {
        case 'P':
            put(world.player, stack.slot, stack.item, stack.count);
            break;
        case 'S':
            put(world.storage, stack.slot, stack.item, stack.count);
            break;
        case 'B':
            put(world.b.slots[stack.slot], stack.item, static_cast<uint16_t>(stack.count));
            break;
        default:
            put(world.c.slots[stack.slot], stack.item, static_cast<uint16_t>(stack.count));
            break;
        }
    }

    static void expectContents(const EventWorld& world, const std::vector<Stack>& after) {
        auto expected = [&](char where, uint32_t slot) -> std::pair<uint64_t, uint32_t> {
            for (const Stack& stack : after) {
                if (stack.where == where && stack.slot == slot) {
                    return {stack.item, stack.count};
                }
            }
            return {0, 0};
        };
        auto check = [&](char where, uint32_t slot, const ItemTemplate* held, uint32_t count) {
            const auto [item, itemCount] = expected(where, slot);
            EXPECT_EQ(held == nullptr ? 0 : held->id, item) << where << slot;
            EXPECT_EQ(count, itemCount) << where << slot;
        };
        for (uint32_t i = 0; i < world.player.slotCount; ++i) {
            check('P', i, world.player.slots[i].itemTemplate, world.player.slots[i].itemCount);
        }
        for (uint32_t i = 0; i < world.storage.slotCount; ++i) {
            check('S', i, world.storage.slots[i].itemTemplate, world.storage.slots[i].itemCount);
        }
        for (uint32_t i = 0; i < world.b.slots.size(); ++i) {
            check('B', i, world.b.slots[i].itemTemplate, world.b.slots[i].itemCount);
        }
        check('C', 0, world.c.slots[0].itemTemplate, world.c.slots[0].itemCount);
    }
};

}  // namespace itemeventtest
