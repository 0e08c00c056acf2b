// A character's interactions and chats with a critter through the exports, as the host
// calls them, and what they answer for ids and pointers they cannot use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/CritterExports.h"
#include "support/LogCapture.h"
#include "tests/progression/CritterWorld.h"

namespace {

constexpr uint64_t PLAYER = 501;
constexpr uint64_t PARTNER = 502;

class CritterChats : public CritterWorld {
protected:
    void SetUp() override {
        CritterWorld::SetUp();
        critter = spawn({4, GROUND, 4})->id;
    }

    // The answer and the line of a chat with 4 voice lines and 2 angry ones.
    std::pair<int32_t, int32_t> chat(uint64_t tick, int32_t lines = 4, int32_t angryLines = 2) {
        int32_t line = -1;
        const int32_t result = critterChatEvent_process(critter, 99, tick, lines, angryLines, &line);
        return {result, line};
    }
    size_t remembered() const { return critterManager->findCritter(critter)->vec_lastChatInteractionTickIds.size(); }

    uint64_t critter = 0;
};

TEST_F(CritterChats, APlainInteractionBelongsToOneCharacterAndASpecialOneRunsUntilItsTimerIsUsedUp) {
    critterInteractionEvent_process(PLAYER, critter, 300, 0);
    EXPECT_EQ(getCritterInteractionTarget(critter), PLAYER);
    critterInteractionEvent_process(PARTNER, critter, 600, 0);
    EXPECT_EQ(getCritterInteractionTarget(critter), PLAYER);
    // The same character renews its own.
    critterInteractionEvent_process(PLAYER, critter, 600, 0);
    EXPECT_EQ(critterManager->findCritter(critter)->interactionTickTimer, 600);

    uint64_t character = 0;
    int32_t type = 0;
    uint8_t updateId = 0;
    EXPECT_FALSE(getCritterSpecialInteractionTarget(critter, &character, &type, &updateId));
    critterInteractionEvent_process(PARTNER, critter, 60, 7);
    ASSERT_TRUE(getCritterSpecialInteractionTarget(critter, &character, &type, &updateId));
    EXPECT_EQ(character, PARTNER);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(updateId, 1);
    // One runs: a second is ignored.
    critterInteractionEvent_process(PLAYER, critter, 60, 9);
    ASSERT_TRUE(getCritterSpecialInteractionTarget(critter, &character, &type, &updateId));
    EXPECT_EQ(character, PARTNER);
    EXPECT_EQ(type, 7);
    // It shows in the render word until a step finds its timer used up and ends it.
    CritterEntity& stepped = *critterManager->findCritter(critter);
    EXPECT_EQ(stepped.renderWord() & 0x100, 0x100);
    stepped.tickUpdate(60);
    EXPECT_TRUE(getCritterSpecialInteractionTarget(critter, &character, &type, &updateId));
    stepped.tickUpdate(120);
    EXPECT_FALSE(getCritterSpecialInteractionTarget(critter, &character, &type, &updateId));
    EXPECT_EQ(stepped.renderWord() & 0x100, 0);
    critterInteractionEvent_process(PLAYER, critter, 60, 9);
    ASSERT_TRUE(getCritterSpecialInteractionTarget(critter, &character, &type, &updateId));
    EXPECT_EQ(character, PLAYER);
    EXPECT_EQ(updateId, 2);
}

TEST_F(CritterChats, FiveChatsWithinTheWindowMakeTheNextAngryAndTheThirdAngryOneDisablesChatting) {
    // Voice lines in turn, each chat remembered, at most five.
    for (uint64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chat(1000 + 600 * i), std::make_pair(1, static_cast<int32_t>(i % 4))) << i;
    }
    EXPECT_EQ(remembered(), 5u);
    uint64_t disabledUntil = 1;
    bool angry = false;
    uint64_t talkingUntil = 1;
    critterManager_getCritterInfo(critter, 3500, &disabledUntil, &angry, &talkingUntil);
    EXPECT_TRUE(angry);
    EXPECT_EQ(disabledUntil, 0u);
    EXPECT_EQ(talkingUntil, 0u);
    // The oldest chat, at 1000, is 7200 ticks old at 8200: calm again there.
    critterManager_getCritterInfo(critter, 8200, &disabledUntil, &angry, &talkingUntil);
    EXPECT_FALSE(angry);

    // While it talks a chat is refused and not remembered.
    critterManager_setCritterTalking(critter, 3600);
    EXPECT_EQ(chat(3599).first, 0);
    EXPECT_EQ(remembered(), 5u);
    EXPECT_EQ(chat(3600), std::make_pair(2, 0));
    EXPECT_EQ(chat(3700), std::make_pair(2, 1));
    EXPECT_EQ(chat(3800), std::make_pair(3, 0));
    EXPECT_EQ(remembered(), 5u);
    critterManager_getCritterInfo(critter, 3800, &disabledUntil, &angry, &talkingUntil);
    EXPECT_EQ(disabledUntil, 21800u);
    EXPECT_EQ(talkingUntil, 3600u);
    EXPECT_EQ(chat(21799).first, 0);
    // Long after, a calm chat with the next voice line, and the angry run starts over.
    EXPECT_EQ(chat(40000), std::make_pair(1, 1));
    EXPECT_EQ(critterManager->findCritter(critter)->amountAngryVoicelinesPlayedInSuccession, 0);
}

TEST_F(CritterChats, UnknownIdsAnswerNothingNullOutsAreRefusedAndABranchWithoutVoiceLinesAnswersZero) {
    LogCapture log;
    const uint64_t unknown = critter + 1;
    critterInteractionEvent_process(PLAYER, unknown, 300, 0);
    EXPECT_EQ(getCritterInteractionTarget(unknown), 0u);
    uint64_t character = 5;
    int32_t type = 5;
    uint8_t updateId = 5;
    EXPECT_FALSE(getCritterSpecialInteractionTarget(unknown, &character, &type, &updateId));
    int32_t line = 5;
    EXPECT_EQ(critterChatEvent_process(unknown, 0, 100, 4, 2, &line), 0);
    uint64_t disabledUntil = 5;
    bool angry = true;
    uint64_t talkingUntil = 5;
    critterManager_getCritterInfo(unknown, 100, &disabledUntil, &angry, &talkingUntil);
    critterManager_setCritterTalking(unknown, 100);
    EXPECT_EQ(std::vector<uint64_t>({character, static_cast<uint64_t>(type), updateId, static_cast<uint64_t>(line),
                                     disabledUntil, talkingUntil}),
              std::vector<uint64_t>(6, 5));
    EXPECT_TRUE(angry);
    EXPECT_TRUE(log.lines.empty());

    // A null out-pointer: logged, nothing written, the chat not remembered.
    critterInteractionEvent_process(PLAYER, critter, 60, 3);
    EXPECT_FALSE(getCritterSpecialInteractionTarget(critter, nullptr, &type, &updateId));
    EXPECT_EQ(critterChatEvent_process(critter, 0, 100, 4, 2, nullptr), 0);
    critterManager_getCritterInfo(critter, 100, &disabledUntil, nullptr, &talkingUntil);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(disabledUntil, 5u);
    EXPECT_EQ(remembered(), 0u);
    EXPECT_EQ(log.lines.size(), 3u);

    // No voice lines to choose from: 0, nothing written or remembered; the angry count is
    // not looked at while the chat is calm.
    log.lines.clear();
    EXPECT_EQ(chat(100, 0, 2), std::make_pair(0, -1));
    EXPECT_EQ(chat(100, -3, 2), std::make_pair(0, -1));
    EXPECT_EQ(remembered(), 0u);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "critterChatEvent_process: critter " + std::to_string(critter) +
                                      " has 0 voice lines to choose from",
                                  "critterChatEvent_process: critter " + std::to_string(critter) +
                                      " has -3 voice lines to choose from"}));
    for (uint64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chat(200 + i, 4, 0).first, 1);
    }
    log.lines.clear();
    EXPECT_EQ(chat(300, 4, 0), std::make_pair(0, -1));
    EXPECT_EQ(chat(300, 0, 2), std::make_pair(2, 0));
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
