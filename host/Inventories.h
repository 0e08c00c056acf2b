#pragma once
// The host reads inventories as the game's user interface does: slot by slot, by the
// items' running indices.
#include <cstdint>
#include <string>

#include "host/NativeLibrary.h"
#include "host/ItemExportTypes.h"

namespace host {

class Inventories {
public:
    explicit Inventories(const NativeLibrary& library);

    // "[slot] count name" for every slot that holds something, or "nothing".
    std::string describe(uint64_t inventory) const;
    // The first slot holding the item (by running index), or the slot count.
    uint32_t slotOf(uint64_t inventory, int32_t runningIdx) const;

private:
    native::SlotDataFn slotData_;
};

}  // namespace host
