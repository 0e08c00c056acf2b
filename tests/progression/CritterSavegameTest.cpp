// The critter section: how its records read, which saved critters a load refuses, and a
// world of critters saved, loaded into a new game and played on, where every critter walks
// as in the game that went on.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/CritterExports.h"
#include "savegame/WorldSectionRecords.h"
#include "support/LogCapture.h"
#include "tests/progression/CritterWorld.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// A map of one key whose value the packer writes.
template <typename Value>
std::vector<uint8_t> critterRecordWith(const char* key, const Value& value) {
    // Writes a record with a single field, so that the reader meets the other fields as missing.
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string(key));
    packer.pack(value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    // Copies the bytes out as a pointer range, since the buffer ends with this function.
    return {bytes, bytes + buffer.size()};
}

// Reading works on top of the given record: a missing position leaves {1, 2, 3} as it was and a
// new record at the origin, and a position with only y gives {0, 7, 0}.
TEST(CritterRecords, AMissingCellIsTheOriginACellKeyReadsAloneAndAByteTakesAtMost255) {
    CritterData record;
    record.position = {1, 2, 3};
    readSavegameBytes(critterRecordWith("id", 5), record);
    EXPECT_EQ(record.position, (Int3{1, 2, 3}));
    CritterData fresh;
    readSavegameBytes(critterRecordWith("id", 5), fresh);
    EXPECT_EQ(fresh.position, (Int3{0, 0, 0}));
    readSavegameBytes(critterRecordWith("position", std::map<std::string, int32_t>{{"y", 7}}), fresh);
    EXPECT_EQ(fresh.position, (Int3{0, 7, 0}));
    readSavegameBytes(critterRecordWith("roamingMode", 255), fresh);
    EXPECT_EQ(fresh.roamingMode, 255);
    // msgpack checks the range when it converts to a byte, so 256 throws rather than wrapping to
    // 0.
    EXPECT_THROW(readSavegameBytes(critterRecordWith("roamingMode", 256), fresh), msgpack::type_error);
    CritterSystemData section;
    readSavegameBytes(critterRecordWith("nextCritterVecIdxToUpdate", 5), section);
    EXPECT_EQ(section.nextCritterVecIdxToUpdate, 5);
}

using CritterLoad = CritterWorld;

TEST_F(CritterLoad, ALoadLeavesOutTheCrittersTheStepCouldNotWorkWithAndTheIdsThatNameNone) {
    const uint64_t chunk0 = chunkIdOf(0, 0);
    // Builds a record the load accepts, with the critter tag in the id's top byte and the count
    // below it. Each refused record starts from this and changes one thing, so its refusal has one
    // cause.
    const auto good = [&](uint64_t count) {
        CritterData record;
        record.id = (uint64_t{EntityIdTag::CRITTER} << 56) | count;
        record.critterTemplateId = CRITTER_TEMPLATE;
        record.parentChunkId = chunk0;
        record.position = {4, GROUND, 4};
        return record;
    };
    struct Refused {
        const char* name;
        std::function<void(CritterData&)> change;
        std::string message;
    };
    const std::string prefix = "CritterEntity::initFromSavegame: ";
    // The message is searched for within the log line, so the later entries give only the reason.
    // Cell x = 40 lies in chunk 1, not 0, and six chats are one more than the five a critter
    // remembers.
    const Refused refused[] = {
        {"unknown template", [](CritterData& r) { r.critterTemplateId = 12345; }, prefix + "invalid critter template 12345"},
        {"unknown chunk", [](CritterData& r) { r.parentChunkId = chunkIdOf(7, 7); },
         prefix + "invalid parent chunk " + std::to_string(chunkIdOf(7, 7))},
        {"not a critter's id", [](CritterData& r) { r.id = (uint64_t{0x72} << 56) | 3; },
         prefix + "critter " + std::to_string((uint64_t{0x72} << 56) | 3) + " refused: not a critter id"},
        {"a cell outside its chunk", [](CritterData& r) { r.position.x = 40; }, "its cell lies outside its chunk"},
        {"a tether beyond 32 bits", [](CritterData& r) { r.tetherDistance = 0x80000000u; },
         "tether distance out of range"},
        {"no such direction", [](CritterData& r) { r.queuedDirection = 4; }, "no such walk direction"},
        {"six chats", [](CritterData& r) { r.vec_lastChatInteractionTickIds.assign(6, 1); },
         "more chats remembered than a critter keeps"},
    };
    CritterSystemData data;
    data.vec_critterData.push_back(good(1));
    uint64_t count = 2;
    for (const Refused& r : refused) {
        // A number of its own for each record, 2 to 8, so that none is refused as a duplicate
        // instead.
        CritterData record = good(count++);
        r.change(record);
        data.vec_critterData.push_back(record);
    }
    data.vec_critterData.push_back(good(1));
    const uint64_t kept = good(1).id;
    // Critter 2 was refused for its template and 99 was not in the data, so two of the three ids
    // drop out.
    data.vec_enabledCritters = {good(2).id, kept, good(99).id};
    data.vec_enabledChunkIds = {chunk0, chunkIdOf(7, 7)};
    // A negative cursor is kept as saved although the list gets shorter; lockstep_tickUpdate takes
    // it modulo the list's length.
    data.nextCritterVecIdxToUpdate = -2;

    LogCapture log;
    critterManager->initFromSavegame(data);
    const std::vector<std::string> messages = log.messages();
    // 7 refusals, then the duplicate, the unknown chunk and the shortened list: 10 lines in this
    // order. The assertion stops the test here on another count, as the checks below index into
    // the messages.
    ASSERT_EQ(messages.size(), std::size(refused) + 3);
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_NE(messages[i].find(refused[i].message), std::string::npos) << refused[i].name << ": " << messages[i];
    }
    EXPECT_EQ(messages[std::size(refused)],
              "CritterManager::initFromSavegame: critter " + std::to_string(kept) + " exists already");
    EXPECT_EQ(messages[std::size(refused) + 1],
              "CritterManager::initFromSavegame: invalid chunk " + std::to_string(chunkIdOf(7, 7)));
    EXPECT_EQ(messages[std::size(refused) + 2],
              "CritterManager::initFromSavegame: 2 ids of the simulation list name no critter; left out (level 1)");
    EXPECT_EQ(critterManager->umap_critters.size(), 1u);
    EXPECT_EQ(critterManager->vec_enabledCritters, std::vector<uint64_t>{kept});
    EXPECT_EQ(critterManager->umap_enabledChunks.size(), 1u);
    EXPECT_EQ(critterManager->nextCritterVecIdxToUpdate, -2);

    // The chunks' own lists: one names it in the wrong chunk, its own chunk misses it.
    CritterEntity* critter = critterManager->findCritter(kept);
    // Puts the critter into chunk (1, 0) by hand while its own chunk (0, 0) does not list it yet;
    // finalizeSavegameLoad has to remove the first entry and add the second.
    chunkAt(1)->map_critters[kept] = critter;
    log.lines.clear();
    critterManager->finalizeSavegameLoad();
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"CritterManager::finalizeSavegameLoad: chunk " + std::to_string(chunkIdOf(1, 0)) +
                                            " lists critter " + std::to_string(kept) + " of another chunk",
                                        "CritterManager::finalizeSavegameLoad: critter " + std::to_string(kept) +
                                            " missing in its chunk " + std::to_string(chunk0)}));
    EXPECT_TRUE(chunkAt(1)->map_critters.empty());
    EXPECT_EQ(chunkAt(0)->map_critters.at(kept), critter);
}

// A world of 3 x 3 flat chunks with tethered and free critters, saved after some play.
class CritterRoundTrip : public SampleContentGame {
protected:
    static constexpr uint64_t SEED = 4242;
    static constexpr int TICKS_AFTER_SAVE = 600;

    // Every critter's cell, step and walk, by id.
    using Critters = std::map<uint64_t, std::tuple<int32_t, int32_t, int32_t, uint8_t, uint8_t, uint64_t>>;
    // Copies the state into a map ordered by id, so two games compare equal whatever order
    // umap_critters holds them in. The tick of the last update is included, so a critter visited
    // at another time shows up too.
    static Critters critters() {
        Critters seen;
        for (const auto& [id, critter] : critterManager->umap_critters) {
            seen[id] = {critter->position.x, critter->position.y, critter->position.z, critter->lastUpdateType,
                        critter->queuedDistance, critter->lastTickUpdateId};
        }
        return seen;
    }
    // What the critters did each second after the save.
    std::vector<Critters> playOn() {
        std::vector<Critters> seconds;
        for (int i = 0; i < TICKS_AFTER_SAVE; ++i) {
            tick();
            // Holds after 60, 120 and so on up to 600 ticks, so ten records come back.
            if (i % 60 == 59) {
                seconds.push_back(critters());
            }
        }
        return seconds;
    }
};

// Plays one game on past its save, then loads the save into a second game and plays the same 600
// ticks there. Saving again must give the same bytes, and the ten records must match those of the
// first game.
TEST_F(CritterRoundTrip, ALoadedGameSavesTheSameSectionAndItsCrittersWalkAsInTheGameThatWentOn) {
    startSampleGame(SEED, [] {});
    for (int32_t z = -1; z <= 1; ++z) {
        for (int32_t x = -1; x <= 1; ++x) {
            insertTestChunk(x, z, flatGround);
        }
    }
    CritterTemplate* buddy =
        templateManager_getCritterTemplate(host::templateId(host::TemplateKind::Critter, "_base_buddy"));
    ASSERT_NE(buddy, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
        // On the flat ground's top.
        const Int3 cell{-20 + 6 * i, 10, (i % 3) * 9 - 9};
        CritterEntity* critter = CritterEntity::initNew(*buddy, cell);
        ASSERT_NE(critter, nullptr);
        // Critters 0 and 4 stay untethered; the other six get a tether of 3 at their starting
        // cell, so the save holds both kinds.
        if (i % 4 != 0) {
            critter->roamingMode = CritterEntity::ROAMING_TETHERED;
            critter->tetherPos = cell;
            critter->tetherDistance = 3;
        }
    }
    // And a kennel with its buddy, constructed as a player builds it: a building only
    // registered would raise its category's construction count at the load.
    BuildableObjectTemplate* kennelKind = templateManager_getBuildableObjectTemplate(
        host::templateId(host::TemplateKind::BuildableObject, "_base_buddy_kennel"));
    ASSERT_NE(kennelKind, nullptr);
    BuildableEntity* constructed = buildingManager->constructBuildable({4, 10, 4}, *kennelKind, 0, 0, Quaternion{}, 0, 0);
    ASSERT_NE(constructed, nullptr);
    const uint64_t kennelId = constructed->id;
    const uint64_t kennelCritter = static_cast<BuddyKennelEntity*>(buildingManager->getEntityById(kennelId))->critterId;
    ASSERT_NE(critterManager->findCritter(kennelCritter), nullptr);
    // Enables the chunks around the origin for 3600 ticks, enough for the 900 before the save and
    // the 600 after it; critters in chunks that are not enabled do not move.
    enableCritterSimulationEvent_process(tick_, 0, 0);
    for (int i = 0; i < 900; ++i) {
        tick();
    }
    // Done just before the save so that it holds a remembered chat and a special interaction of
    // 200 ticks that is still running.
    int32_t line = 0;
    critterChatEvent_process(critterManager->vec_enabledCritters.front(), 0, tick_, 4, 2, &line);
    critterInteractionEvent_process(7, critterManager->vec_enabledCritters.back(), 200, 3);

    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
    const Critters atSave = critters();
    const std::vector<Critters> wentOn = playOn();
    // They walked on after the save.
    EXPECT_NE(wentOn.back(), atSave);
    endGame();

    // The same seed, but no chunks, critters or kennel are made here: they have to come from the
    // save.
    startSampleGame(SEED, [] {});
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
    EXPECT_EQ(critters(), atSave);
    const auto* kennel = dynamic_cast<BuddyKennelEntity*>(buildingManager->getEntityById(kennelId));
    ASSERT_NE(kennel, nullptr);
    EXPECT_EQ(kennel->critterId, kennelCritter);
    // Compared before the first tick, while the loaded state is still that of the save.
    EXPECT_EQ(saveThroughExports(), saved);
    // Goes on from the tick of the save, because the records compared below hold tick numbers.
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);
}

}  // namespace
