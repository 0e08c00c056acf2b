#pragma once
// Inventories for tests that link the library's code. No export creates an inventory
// yet (characters and buildings own them), so InventoryOwners stands in for the owners:
// it assigns the entity id and registers the inventory as an owner does. Content is
// registered through the template exports, the inventories are then driven through the
// inventoryManager exports or their own operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/TemplateExports.h"
#include "items/InventoryRegistry.h"
#include "items/QuorInventory.h"
#include "support/LibrarySettings.h"
#include "templates/TemplateManager.h"
#include "templates/TemplateTestSupport.h"

namespace inventorytest {

using templatetest::LogCapture;

// An inventory's entity id: type tag 0x02 in the top byte, a running count below.
inline uint64_t inventoryEntityId(uint64_t count) {
    return (uint64_t{0x02} << 56) | count;
}

struct Item {
    uint64_t id = 0;
    std::string identifier;
    std::string sortName;
    int32_t stackSize = 100;
    int32_t runningIdx = 0;
    int32_t flags = 0;
    int32_t removalRule = 0;
};

inline void registerItem(const Item& item) {
    const uint32_t offset[3] = {0, 0, 0};
    templateManager_registerItemTemplate(item.id, item.identifier.c_str(), 0, "name", item.sortName.c_str(), "",
                                         item.stackSize, 0, 0, item.runningIdx, 0, 0, 0, offset, 0, item.removalRule, 0, 0);
    if (item.flags != 0) {
        templateManager_setItemTemplateFlag(item.id, item.flags);
    }
}

class InventoryOwners {
public:
    // A registered inventory with the given slots.
    QuorInventory& create(uint32_t slotCount) {
        auto inventory = std::make_unique<QuorInventory>();
        inventory->addSlots(slotCount);
        inventory->entityId = inventoryEntityId(++lastCount_);
        inventoryRegistry->registerInventory(*inventory);
        owned_.push_back(std::move(inventory));
        return *owned_.back();
    }
    void clear() { owned_.clear(); }

private:
    uint64_t lastCount_ = 0;
    std::vector<std::unique_ptr<QuorInventory>> owned_;
};

// The standard content: three items of different stack sizes whose sort names are not
// in id order.
constexpr uint64_t ITEM_A = 1001;  // "beta", stack 100, running index 3
constexpr uint64_t ITEM_B = 1002;  // "Alpha", stack 50, running index 4
constexpr uint64_t ITEM_C = 1003;  // "gamma", stack 20, running index 5
constexpr uint64_t UNKNOWN_ITEM = 4242;

class InventoryTest : public testing::Test {
protected:
    void SetUp() override {
        initializeLinkedLibrary({.visualInventories = 1, .workerThreads = 1});
        templateManager_initialize_gameStart();
        registerItem({ITEM_A, "_base_a", "beta", 100, 3});
        registerItem({ITEM_B, "_base_b", "Alpha", 50, 4});
        registerItem({ITEM_C, "_base_c", "gamma", 20, 5});
        log.lines.clear();
    }
    void TearDown() override {
        owners.clear();
        cleanupNativePlugin();
    }

    static ItemTemplate* item(uint64_t id) { return templateManager_getItemTemplate(id); }

    // The items of every slot below slotCount, locked slots included.
    static int64_t slotSum(const QuorInventoryInternal& inventory) {
        int64_t sum = 0;
        for (uint32_t i = 0; i < inventory.slotCount; ++i) {
            sum += inventory.slots[i].itemCount;
        }
        return sum;
    }

    static void put(QuorInventoryInternal& inventory, uint32_t slotIdx, uint64_t itemId, uint32_t count) {
        QuorInventorySlot& slot = inventory.slots[slotIdx];
        inventory.totalItemCount += static_cast<int32_t>(count) - static_cast<int32_t>(slot.itemCount);
        slot.itemTemplate = item(itemId);
        slot.itemCount = count;
    }

    LogCapture log;
    InventoryOwners owners;
};

}  // namespace inventorytest
