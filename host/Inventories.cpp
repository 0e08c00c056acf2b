/*
 * Turns the slot records the library fills in into a line of text or a slot number. Both methods
 * read the inventory anew into a local buffer, so an answer holds only until the inventory next
 * changes.
 */
#include "host/Inventories.h"

#include "exports/ItemExports.h"
#include "host/SampleContent.h"

namespace host {
namespace {

// The running index that marks a slot as holding nothing.
constexpr uint16_t EMPTY = 0xFFFF;

}  // namespace

Inventories::Inventories(const NativeLibrary& library)
    : slotData_(library.get<native::SlotDataFn>("inventoryManager_accessSlotDataById")) {}

std::string Inventories::describe(uint64_t inventory) const {
    InventorySlotDataRecord records[256] = {};
    const uint32_t slotCount = slotData_(inventory, records, 0);
    std::string text;
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (records[i].itemRunningIdx == EMPTY) {
            continue;
        }
        // An item unknown to the sample content has no name and is shown as "?", for example "[3]
        // 2 ?".
        const char* name = sampleItemName(records[i].itemRunningIdx);
        text += (text.empty() ? "" : ", ") + std::string("[") + std::to_string(i) + "] " +
                std::to_string(records[i].itemCount) + " " + (name != nullptr ? name : "?");
    }
    return text.empty() ? "nothing" : text;
}

uint32_t Inventories::slotOf(uint64_t inventory, int32_t runningIdx) const {
    InventorySlotDataRecord records[256] = {};
    const uint32_t slotCount = slotData_(inventory, records, 0);
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (records[i].itemRunningIdx == runningIdx) {
            return i;
        }
    }
    // One past the last slot means the item was not found; it is not a slot to read.
    return slotCount;
}

}  // namespace host
