/*
 * Places a kennel, finds its buddy among the drawn game objects and plays thirty seconds with it.
 * Placement answers only the kennel's id, so the scan of the objects supplies the critter id that
 * the hold, chat and info calls need. A callback given to the tick loop renews the simulation,
 * prints what a fresh scan shows, and on set seconds holds the buddy or chats with it. When the
 * first scan finds no buddy, no tick is run.
 */
#include "host/Critters.h"

#include <cmath>
#include <cstdio>

#include "host/CritterExportTypes.h"
#include "host/ManagedObjects.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t CRITTER_SECONDS = 30;
constexpr uint64_t HOLD_AT_SECOND = 5;
// Five seconds at 60 ticks each: a hold begun at second 5 runs out at second 10, when the first
// chat falls.
constexpr int32_t HOLD_TICKS = 300;
constexpr uint64_t CHAT_EVERY_SECONDS = 10;
constexpr int32_t VOICE_LINES = 4;
constexpr int32_t ANGRY_VOICE_LINES = 2;
// How long the buddy talks after a chat it answered.
constexpr uint64_t TALKING_TICKS = 120;
constexpr uint8_t CRITTER_ID_TAG = 0x75;

// The player stands west of the kennel.
constexpr std::array<int32_t, 3> PLAYER_AT = {BUDDY_KENNEL_AT[0] - 2, BUDDY_KENNEL_AT[1], BUDDY_KENNEL_AT[2]};

// The buddy as its game object shows it.
struct BuddyView {
    uint64_t critter = 0;
    std::array<int32_t, 3> cell{};
    uint16_t renderWord = 0;
};

// Keeps the first match and leaves the view untouched when there is none, so a fresh view still
// has critter 0. The cell's x and z are floored because a cast rounds toward zero: a buddy drawn
// at x -3.5 is in cell -4, not -3.
bool findBuddy(const NativeLibrary& library, BuddyView& view) {
    const uint64_t buddyTemplate = templateId(TemplateKind::Critter, "_base_buddy");
    bool found = false;
    forEachManagedObject(library, [&](uint64_t owner, uint64_t ownerData, const ManagedGameObjectRenderData& data) {
        // The top byte of an owner's id tells its kind: 0x7500000000000012 >> 56 is 0x75, a
        // critter. The template then leaves out critters other than buddies.
        if (found || (owner >> 56) != CRITTER_ID_TAG || ownerData != buddyTemplate) {
            return;
        }
        found = true;
        view.critter = owner;
        // Drawn on the middle of its cell's floor.
        view.cell = {static_cast<int32_t>(std::floor(data.position.x)), static_cast<int32_t>(data.position.y),
                     static_cast<int32_t>(std::floor(data.position.z))};
        view.renderWord = data.stateValue;
    });
    return found;
}

void enableAroundPlayer(const NativeLibrary& library, uint64_t tick) {
    library.get<native::EnableCritterSimulationFn>("enableCritterSimulationEvent_process")(tick, PLAYER_AT[0],
                                                                                          PLAYER_AT[2]);
}

const char* chatAnswer(int32_t result) {
    switch (result) {
        case 1:
            return "a voice line";
        case 2:
            return "an angry voice line";
        case 3:
            return "no more chats for a while";
        default:
            return "nothing";
    }
}

}  // namespace

// The simulation is enabled even when the kennel did not fit and 0 is answered.
uint64_t placeBuddyKennel(const NativeLibrary& library, uint64_t tick) {
    const uint64_t kennel = placeValidated(library, "_base_buddy_kennel", BUDDY_KENNEL_AT, 0);
    enableAroundPlayer(library, tick);
    return kennel;
}

uint64_t playCritters(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync, bool paced) {
    const uint64_t kennel = placeBuddyKennel(library, firstTick);
    BuddyView buddy;
    // No tick has run since the kennel was placed, so the buddy has to be among the drawn objects
    // already.
    const bool shown = findBuddy(library, buddy);
    std::printf("host: buddy kennel %016llx at (%d, %d, %d); its buddy %016llx %s at (%d, %d, %d)\n",
                static_cast<unsigned long long>(kennel), BUDDY_KENNEL_AT[0], BUDDY_KENNEL_AT[1], BUDDY_KENNEL_AT[2],
                static_cast<unsigned long long>(buddy.critter), shown ? "shown" : "not shown", buddy.cell[0],
                buddy.cell[1], buddy.cell[2]);
    if (!shown) {
        return firstTick;
    }
    const uint64_t critter = buddy.critter;
    const auto interact = library.get<native::CritterInteractionFn>("critterInteractionEvent_process");
    const auto target = library.get<native::CritterInteractionTargetFn>("getCritterInteractionTarget");
    const auto chat = library.get<native::CritterChatFn>("critterChatEvent_process");
    const auto info = library.get<native::CritterInfoFn>("critterManager_getCritterInfo");
    const auto talking = library.get<native::CritterTalkingFn>("critterManager_setCritterTalking");
    playTicks(library, firstTick, CRITTER_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        // Adding 1 counts the tick just run: with firstTick 1000, tick 1299 gives second 5 and
        // starts the hold, and tick 1599 gives second 10 and brings a chat.
        const uint64_t second = (tick + 1 - firstTick) / 60;
        const uint64_t next = tick + 1;
        enableAroundPlayer(library, next);
        BuddyView seen;
        if (findBuddy(library, seen)) {
            std::printf("host:   buddy at (%d, %d, %d), render word 0x%03x, held by %016llx\n", seen.cell[0],
                        seen.cell[1], seen.cell[2], seen.renderWord,
                        static_cast<unsigned long long>(target(critter)));
        } else {
            std::printf("host:   buddy not shown\n");
        }
        if (second == HOLD_AT_SECOND) {
            interact(player, critter, HOLD_TICKS, 0);
            std::printf("host:   the player holds the buddy for %d ticks\n", HOLD_TICKS);
        }
        if (second % CHAT_EVERY_SECONDS == 0) {
            int32_t line = -1;
            const int32_t result = chat(critter, 0, next, VOICE_LINES, ANGRY_VOICE_LINES, &line);
            // Only these two answers come with a voice line, so only they set the buddy talking;
            // after the others line may still be -1.
            if (result == 1 || result == 2) {
                talking(critter, next + TALKING_TICKS);
            }
            uint64_t disabledUntil = 0;
            bool angry = false;
            uint64_t talkingUntil = 0;
            // Asked after the talking time is set, so that the printed state takes it in.
            info(critter, next, &disabledUntil, &angry, &talkingUntil);
            std::printf("host:   the player chats with the buddy: %s (%d), line %d; talking until tick %llu, next chat "
                        "%s\n",
                        chatAnswer(result), result, line, static_cast<unsigned long long>(talkingUntil),
                        angry ? "angry" : "calm");
        }
    });
    return firstTick + CRITTER_SECONDS * 60;
}

}  // namespace host
