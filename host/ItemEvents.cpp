/*
 * Plays a fixed script of item events between the player and a newly created partner, printing
 * both inventories after each inventory event. The steps build on each other: the split takes from
 * the slot the first move filled, and the quick take brings back what went over before. Slots are
 * mostly looked up by running index just before an event, since earlier events can shift the
 * stacks.
 */
#include "host/ItemEvents.h"

#include <cstdio>
#include <string>

#include "exports/ItemExports.h"
#include "host/ContentHash.h"
#include "host/Inventories.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"

namespace host {
namespace {

// The mode given to the move, quick move, quick insert and quick take events.
constexpr uint32_t SIMULATED_WITH_MESSAGES = 1;
// Fixed point as the library counts positions: 10000 to the block.
constexpr int64_t BLOCK = 10000;

// Kept at namespace scope because the callback is a plain function pointer and its lambda can
// capture nothing. It holds just the latest code, and 0 until one arrives.
int32_t lastItemEventMessage = 0;

}  // namespace

uint64_t playItemEvents(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const auto createCharacter = library.get<native::CreateCharacterFn>("characterManager_createNew");
    const auto addItem = library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    const auto move = library.get<native::ItemMoveFn>("itemMoveEvent_wrapper");
    const auto split = library.get<native::ItemSplitFn>("itemSplitStackEvent_wrapper");
    const auto quickMove = library.get<native::ItemQuickMoveFn>("itemQuickMoveEvent_wrapper");
    const auto quickInsert = library.get<native::ItemQuickAllFn>("itemQuickInsertEvent_wrapper");
    const auto quickTake = library.get<native::ItemQuickAllFn>("itemQuickTakeEvent_wrapper");
    const auto destroy = library.get<native::ItemDestroyFn>("itemDestroyEvent_wrapper");
    const auto drop = library.get<native::ItemDropFn>("ItemDropEvent_processEvent");
    const auto pickUp = library.get<native::DroppedItemPickUpFn>("DroppedItemInteractionEvent_processEvent");
    // Registered before the first event, so that messages from the whole script can reach it.
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastItemEventMessage = code; });
    const Inventories inventories(library);

    const uint64_t partner = PARTNER;
    uint64_t partnerInventory = 0;
    createCharacter(partner, "partner", &partnerInventory);
    addItem(partnerInventory, templateId(TemplateKind::Item, "_base_xenoferrite_plates"), 10, 0);
    // Reads both inventories again at each call, so the lines show the state after the event just
    // played.
    auto show = [&](const char* what) {
        std::printf("host: %s\n", what);
        std::printf("host:   player holds %s\n", inventories.describe(playerInventory).c_str());
        std::printf("host:   partner holds %s\n", inventories.describe(partnerInventory).c_str());
    };
    show("a partner joins with plates of its own");

    // Running indices, which slotOf compares, not the template ids that addItem takes; they must
    // agree with the sample content's numbering.
    const int32_t technumOre = 1;
    const int32_t rods = 4;
    const int32_t xenoferriteOre = 0;
    move(playerInventory, inventories.slotOf(playerInventory, technumOre), partnerInventory, 5, player,
         SIMULATED_WITH_MESSAGES);
    show("the player moves its technum ore onto the partner's slot 5");
    // Here the partner is the acting character: one item goes from its slot 5 to the player's slot
    // 9.
    split(partnerInventory, 5, playerInventory, 9, 1, partner, 1);
    show("the partner splits one technum ore back into the player's slot 9");
    // The receiving inventory comes first here, the reverse of move and split.
    quickMove(partnerInventory, playerInventory, inventories.slotOf(playerInventory, rods), player,
              SIMULATED_WITH_MESSAGES);
    show("the player quick-moves its rods to the partner");
    quickInsert(partnerInventory, playerInventory, player, SIMULATED_WITH_MESSAGES);
    show("the player quick-inserts: only the kinds the partner holds go over");
    // The receiver still comes first, so the two inventories swap places compared with the quick
    // insert.
    quickTake(playerInventory, partnerInventory, player, SIMULATED_WITH_MESSAGES);
    show("the player quick-takes everything from the partner");
    destroy(0, playerInventory, inventories.slotOf(playerInventory, xenoferriteOre), 1, 0);
    show("the player destroys one xenoferrite ore");

    // No chunk is streamed in yet (the host does not stream the world), so the ground
    // under the player takes nothing and the ore stays in the inventory.
    drop(0, playerInventory, inventories.slotOf(playerInventory, xenoferriteOre), 1, 0, 35 * BLOCK / 10, 70 * BLOCK,
         45 * BLOCK / 10, 0);
    // The position is computed in whole numbers, multiplying before dividing: 35 * 10000 / 10 is
    // 35000, which is 3.5 blocks.
    show("the player drops a xenoferrite ore at (3.5, 70, 4.5), where no chunk is loaded yet");
    pickUp(player, 1, 0);
    std::printf("host: picking up a stack that is not there changes nothing (last player message %d)\n",
                lastItemEventMessage);
    return partnerInventory;
}

}  // namespace host
