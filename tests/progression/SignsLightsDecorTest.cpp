// Signs through their text exports, lights switched by interaction, and world decor that
// grows through the building manager's growing list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/EntityExports.h"
#include "exports/WorldFeatureExports.h"
#include "foundation/HashFold.h"
#include "items/CharacterManager.h"
#include "items/QuorInventory.h"
#include "progression/LightEntity.h"
#include "progression/SignEntity.h"
#include "progression/WorldDecorEntity.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/Chunk.h"

namespace {

constexpr uint64_t DECOR_PLAYER = 0x51a7;

// Holds one template each for a sign and a lamp and two for decor. Sapling and rock share their
// type code and differ in the growth time, which alone decides whether a placed one grows.
class SignsLightsDecor : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        characterManager->createCharacter(DECOR_PLAYER, "player");
        sign = &addTemplate(8701, "bot_sign");
        sign->typeCode = 38;
        sign->size = {1, 1, 1};
        lamp = &addTemplate(8702, "bot_lamp");
        lamp->typeCode = 19;
        lamp->size = {1, 1, 1};
        lamp->energyDemand_kjPerTick_fpm = 2500;
        sapling = &addTemplate(8703, "bot_sapling");
        sapling->typeCode = 13;
        sapling->size = {1, 1, 1};
        sapling->typeSpecificData.worldDecorData.growthTimeSeconds = 1;
        rock = &addTemplate(8704, "bot_rock");
        rock->typeCode = 13;
        rock->size = {1, 1, 1};
    }

    static BuildableEntity* put(BuildableObjectTemplate& tmpl, Int3 p, uint32_t itemMode = 0) {
        return buildingManager->constructBuildable(p, tmpl, itemMode, 0, Quaternion{}, 0, 0);
    }
    static void grow() {
        // One call is one growth step for the decor in the list, so tests can count steps: 59
        // calls bring ticksGrown to 59. After the step that completes its growth a decor is no
        // longer in the list.
        buildingManager->growingWorldDecorEntities.advanceAll(
            8, [](const WorldDecorEntity*) {}, [](WorldDecorEntity* decor) { return decor->advanceGrowthTimer(); });
    }
    struct SignRead {
        std::vector<uint8_t> text;
        // Start values that the tests never set on a sign, so a field the export did not write can
        // be told from one it did.
        uint8_t autoSize = 7;
        float minSize = -1.0f;
        float maxSize = -1.0f;
    };
    static SignRead read(uint64_t id, int32_t capacity) {
        SignRead read;
        // The fill byte shows which bytes the export wrote and which it left alone. A negative
        // capacity gives an empty buffer instead of a huge size.
        read.text.assign(static_cast<size_t>(std::max(capacity, 0)), 0xEE);
        signEntity_getSignText(id, read.text.data(), capacity, &read.autoSize, &read.minSize, &read.maxSize);
        return read;
    }

    BuildableObjectTemplate* sign = nullptr;
    BuildableObjectTemplate* lamp = nullptr;
    BuildableObjectTemplate* sapling = nullptr;
    BuildableObjectTemplate* rock = nullptr;
};

TEST_F(SignsLightsDecor, ASignKeepsItsBytesAndTellsAVisibleChunk) {
    auto* entity = static_cast<SignEntity*>(put(*sign, {4, 20, 4}));
    ASSERT_NE(entity, nullptr);
    // A fixed value for a new sign: any change in what is hashed or in which order fails here.
    EXPECT_EQ(entity->calculateHash_entitySpecific(), 1118593565u);
    // The zero in the middle shows that the text is counted bytes and not a terminated string: the
    // length must be 4, not 2.
    const uint8_t text[] = {'H', 'i', 0, '!'};
    eastChunk->isVisible = 1;
    // Drops the events of the placement, so that exactly one is left to find after the text is
    // set.
    takeEvents();
    ASSERT_TRUE(signEntity_setSignText(entity->id, text, 4, 1, 8.0f, 20.0f));
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint64_t>(8), 12u);
    EXPECT_EQ(events[0].get<uint64_t>(16), entity->id);
    EXPECT_EQ(signEntity_getSignTextLength(entity->id), 4);
    // Room for 6 with 4 bytes of text: the last two keep the fill byte, so nothing is written past
    // the text.
    SignRead whole = read(entity->id, 6);
    EXPECT_EQ(whole.text, (std::vector<uint8_t>{'H', 'i', 0, '!', 0xEE, 0xEE}));
    EXPECT_EQ(whole.autoSize, 1);
    EXPECT_EQ(whole.minSize, 8.0f);
    EXPECT_EQ(whole.maxSize, 20.0f);
    // A smaller buffer takes the first bytes.
    EXPECT_EQ(read(entity->id, 2).text, (std::vector<uint8_t>{'H', 'i'}));

    // An empty text still sets the sizes; an invisible chunk hears nothing. A byte other
    // than 1 is no.
    eastChunk->isVisible = 0;
    // 0x100 is not zero, but its low byte is, so auto size turns from 1 to 0. Null bytes are
    // accepted because the length is 0; with a length they are refused.
    ASSERT_TRUE(signEntity_setSignText(entity->id, nullptr, 0, 0x100, 3.0f, 4.0f));
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(signEntity_getSignTextLength(entity->id), 0);
    // A read without room for any text still delivers auto size and the two sizes.
    const SignRead empty = read(entity->id, 0);
    EXPECT_EQ(empty.autoSize, 0);
    EXPECT_EQ(empty.minSize, 3.0f);
}

TEST_F(SignsLightsDecor, BadSignCallsChangeNothing) {
    auto* entity = static_cast<SignEntity*>(put(*sign, {4, 20, 4}));
    const uint64_t lampId = put(*lamp, {6, 20, 4})->id;
    const uint8_t text[] = {'o', 'k'};
    // A valid text first, with bytes and sizes unlike those of the bad calls, so that a partial
    // change would be seen.
    ASSERT_TRUE(signEntity_setSignText(entity->id, text, 2, 1, 5.0f, 9.0f));
    const uint8_t other[] = {'n', 'o'};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SetCase {
        const char* what;
        uint64_t id;
        const uint8_t* bytes;
        int32_t length;
        float minSize;
    };
    // Each row spoils one argument and keeps the others valid, so a refusal can only come from the
    // one named.
    const SetCase sets[] = {
        {"unknown id", 0x3f00000000000777ull, other, 2, 1.0f},
        {"a lamp", lampId, other, 2, 1.0f},
        {"null bytes with a length", entity->id, nullptr, 2, 1.0f},
        {"negative length", entity->id, other, -1, 1.0f},
        {"size not finite", entity->id, other, 2, nan},
    };
    LogCapture log;
    for (const SetCase& c : sets) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(signEntity_setSignText(c.id, c.bytes, c.length, 0, c.minSize, 2.0f));
    }
    // -1 means there is no such sign, which keeps it apart from 0, the length of an empty text.
    EXPECT_EQ(signEntity_getSignTextLength(0x3f00000000000777ull), -1);
    EXPECT_EQ(signEntity_getSignTextLength(lampId), -1);
    EXPECT_EQ(entity->vec_signText, (std::vector<uint8_t>{'o', 'k'}));
    EXPECT_EQ(entity->textMinSize, 5.0f);

    // Reads that cannot be served write nothing.
    uint8_t buffer[4] = {9, 9, 9, 9};
    uint8_t autoSize = 7;
    float minSize = -1.0f;
    float maxSize = -1.0f;
    // Each of these calls has a single fault: negative capacity, no buffer, no place for auto
    // size, none for the minimum, unknown id. One bad argument must hold back the other outputs as
    // well.
    signEntity_getSignText(entity->id, buffer, -1, &autoSize, &minSize, &maxSize);
    signEntity_getSignText(entity->id, nullptr, 4, &autoSize, &minSize, &maxSize);
    signEntity_getSignText(entity->id, buffer, 4, nullptr, &minSize, &maxSize);
    signEntity_getSignText(entity->id, buffer, 4, &autoSize, nullptr, &maxSize);
    signEntity_getSignText(0x3f00000000000777ull, buffer, 4, &autoSize, &minSize, &maxSize);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(autoSize, 7);
    EXPECT_EQ(minSize, -1.0f);
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(SignsLightsDecor, TwoInteractionsRestoreALight) {
    auto* light = static_cast<LightEntity*>(put(*lamp, {4, 20, 4}));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->calculateHash_entitySpecific(), 1185u);
    // The lamp's demand is taken over from its template when it is placed.
    EXPECT_EQ(light->energyGridManager.desiredPermanentDemand_kjPerTick_fpm, 2500);
    // The starting state is remembered and not assumed, so the test holds for lamps that start on
    // or off.
    const uint8_t first = light->isEnabled;
    buildableObjectInteraction_processEvent(light->id, 0, DECOR_PLAYER);
    EXPECT_NE(light->isEnabled, first);
    // Another second argument than before, 3 instead of 0, switches the light just the same.
    buildableObjectInteraction_processEvent(light->id, 3, DECOR_PLAYER);
    EXPECT_EQ(light->isEnabled, first);
}

TEST_F(SignsLightsDecor, DecorOfOneSecondGrowsInSixtyAdvancesUnlessPlacedNeverToGrow) {
    auto* growing = static_cast<WorldDecorEntity*>(put(*sapling, {4, 20, 4}));
    // The same sapling with item mode 255 starts as fully grown, so the mode overrides the growth
    // time of the template.
    auto* never = static_cast<WorldDecorEntity*>(put(*sapling, {6, 20, 4}, 255));
    auto* still = static_cast<WorldDecorEntity*>(put(*rock, {8, 20, 4}));
    EXPECT_EQ(growing->ticksGrown, 0);
    EXPECT_EQ(never->ticksGrown, -1);
    EXPECT_EQ(still->ticksGrown, -1);
    EXPECT_EQ(buildingManager->growingWorldDecorEntities.size(), 1u);
    // Growth runs at 60 ticks per second, so one second takes 60 steps. Stopping at 59 catches a
    // timer that ends one step early.
    for (int i = 0; i < 59; ++i) {
        grow();
    }
    EXPECT_EQ(growing->ticksGrown, 59);
    EXPECT_EQ(growing->calculateHash_entitySpecific(), hashFold(0, 59));
    grow();
    // The counter does not stay at 60: -1 marks fully grown, the value that decor which never
    // grows has from the start.
    EXPECT_EQ(growing->ticksGrown, -1);
    EXPECT_TRUE(buildingManager->growingWorldDecorEntities.empty());
    // Fully grown, it hashes as the saved unsigned word.
    EXPECT_EQ(growing->calculateHash_entitySpecific(), hashFold(0, 0xFFFFFFFFu));

    // A growing decor's demolition takes it out of the list; a loaded one grows again unless
    // it was saved fully grown.
    auto* young = static_cast<WorldDecorEntity*>(put(*sapling, {10, 20, 4}));
    grow();
    WorldDecorEntityData record;
    young->fillSavegameRecord(record);
    // The savegame keeps the counter as an unsigned word, so 1 is stored as it is and -1 as
    // 0xFFFFFFFF.
    EXPECT_EQ(record.ticksGrown, 1u);
    LogCapture log;
    QuorInventory scratch;
    scratch.addSlots(8);
    ASSERT_TRUE(buildingManager->demolishBuildable(young, nullptr, &scratch, false));
    EXPECT_TRUE(buildingManager->growingWorldDecorEntities.empty());
    EXPECT_TRUE(log.lines.empty());
    // One value for fully grown and one in the middle of growth: the first must stay out of the
    // list, while 5 goes on from 5.
    for (const uint32_t saved : {0xFFFFFFFFu, 5u}) {
        auto loaded = build<WorldDecorEntity>(*sapling, EntityIdTag::WORLD_DECOR, {12, 20, 4}, {1, 1, 1});
        record.ticksGrown = saved;
        loaded->initFromSavegame(record);
        EXPECT_EQ(buildingManager->growingWorldDecorEntities.contains(loaded->id), saved != 0xFFFFFFFFu);
        EXPECT_EQ(static_cast<uint32_t>(loaded->ticksGrown), saved);
        // Taken out by hand, so that the list does not keep this round's entity when the next
        // round begins. For the fully grown one there is nothing to remove.
        buildingManager->growingWorldDecorEntities.erase(loaded->id);
    }
}

}  // namespace
