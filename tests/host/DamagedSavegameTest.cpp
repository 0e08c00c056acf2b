// Saves of the host's own games, played and saved by the host, loaded into the linked
// library with one change at a time, as a damaged file or a hostile peer would hand them
// over: each load logs its errors, then the game ticks and saves without a sanitizer
// report or a trap. A loop of loads of randomly changed copies, not run by CI, goes with
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "exports/CharacterExports.h"
#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "host/HandCrafting.h"
#include "host/SampleContent.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "support/SavegameDocument.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// A save the host wrote: the document and what its file beside it keeps.
struct HostSaveFiles {
    // The packed msgpack document, exactly the bytes of the saved file.
    std::vector<uint8_t> document;
    // Word 0 of the .host file. It goes back into the library's settings when the save is loaded.
    uint64_t seed = 0;
    // Word 1 of the .host file: the number of the first tick to run after a load.
    uint64_t nextTick = 0;
    // What follows the first five words of the .host file, handed to the library as it stands
    // after the document has been loaded.
    std::vector<uint8_t> libraryBlock;
};

// Read in binary through stream buffer iterators, so no byte is skipped as white space. A file
// that cannot be opened gives an empty vector, which callers have to check for.
std::vector<uint8_t> bytesOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the index-th 8-byte word, lowest byte first: the bytes 01 02 00 00 00 00 00 00 give
// 0x0201, which is 513. The caller makes sure that (index + 1) * 8 bytes are there.
uint64_t wordOf(const std::vector<uint8_t>& bytes, size_t index) {
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) {
        // The byte is widened before the shift. As a plain int it could not be shifted by 32 bits
        // or more.
        word |= static_cast<uint64_t>(bytes[index * 8 + i]) << (8 * i);
    }
    return word;
}

// The host run with the arguments, saving into a folder of this process's own.
HostSaveFiles hostSaveOf(const std::string& arguments, const std::string& name) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlund_damaged_" + name + "_" + std::to_string(getpid()));
    // Leftovers of an earlier process with the same id must go, or an old game.sav could pass for
    // the new one when the host fails.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "game.sav";
    const std::string command =
        std::string(VORLUND_HOST_PATH) + " --unpaced " + arguments + " --save '" + file.string() + "' > /dev/null 2>&1";
    // A failed run is reported but does not end the function, which has a value to return. The
    // document then normally comes back empty, so each test asserts that it is not before it goes
    // on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    HostSaveFiles save;
    save.document = bytesOfFile(file);
    const std::vector<uint8_t> host = bytesOfFile(file.string() + ".host");
    // Five words make a header of 40 bytes, of which only words 0 and 1 are used here. A shorter
    // file leaves seed and tick at 0 and the block empty.
    if (host.size() >= 5 * 8) {
        save.seed = wordOf(host, 0);
        save.nextTick = wordOf(host, 1);
        save.libraryBlock.assign(host.begin() + 5 * 8, host.end());
    }
    std::filesystem::remove_all(folder);
    return save;
}

// The whole scripted game (every scene the host plays), saved at its end, and the
// save-and-continue check's base and lines; each played once per test process.
const HostSaveFiles& fullGameSave() {
    // A local static runs the host at the first call only, so a test process that needs no full
    // game does not pay for one. The object lives until the process ends, which lets HostSaveGame
    // keep a reference to it.
    static const HostSaveFiles save = hostSaveOf("--threads 2 --seed 99", "full");
    return save;
}
const HostSaveFiles& roundtripSave() {
    static const HostSaveFiles save = hostSaveOf("--threads 2 --roundtrip 0", "roundtrip");
    return save;
}

// The first map below the value that holds the key, depth first; null when none does.
msgpack::object* mapHolding(msgpack::object& from, std::string_view key) {
    if (from.type == msgpack::type::MAP) {
        // A map's own keys are looked at before its children, so the value passed in may itself be
        // the answer. The map is returned rather than the key's value, so that a caller can change
        // several keys of the same record.
        if (SavegameDocument::valueOf(from, key) != nullptr) {
            return &from;
        }
        for (uint32_t i = 0; i < from.via.map.size; ++i) {
            // Only the values of a map are searched, not its keys.
            if (msgpack::object* found = mapHolding(from.via.map.ptr[i].val, key)) {
                return found;
            }
        }
    } else if (from.type == msgpack::type::ARRAY) {
        for (uint32_t i = 0; i < from.via.array.size; ++i) {
            if (msgpack::object* found = mapHolding(from.via.array.ptr[i], key)) {
                return found;
            }
        }
    }
    return nullptr;
}

// A game started as the host starts one, the save loaded in place of a new game's start.
class HostSaveGame {
public:
    // Only a reference is kept, so the files must outlive the game.
    explicit HostSaveGame(const HostSaveFiles& files) : files_(files) {}
    // Cleans up only after a load has initialized the library. Each game has to be gone before the
    // next one loads, since they share the one linked library.
    ~HostSaveGame() {
        if (running_) {
            cleanupNativePlugin();
        }
    }
    // A copy would clean up the same library a second time.
    HostSaveGame(const HostSaveGame&) = delete;
    HostSaveGame& operator=(const HostSaveGame&) = delete;

    // The order matters: the library is initialized, the sample content registered and
    // post-processed, and only then is the document read, whose records name templates. The
    // library block and the client character follow once the world is there.
    void load(const std::vector<uint8_t>& document) {
        initializeLinkedLibrary({.seed = files_.seed, .desyncHash = 1, .desyncDetection = 1, .hashAll = 1,
                                 .workerThreads = 2});
        // Set right after the initialization, so that the destructor cleans up even when a later
        // step throws.
        running_ = true;
        templateManager_initialize_gameStart();
        host::registerSampleContent(NativeHost::linkedLibrary(), VORLUND_SOURCE_DIR "/host/content");
        templateManager_postProcess();
        loadThroughExports(document);
        // The block comes from the untouched save, not from the changed document: only the
        // document is under test.
        chunks_fromSavegame_readLibData(files_.libraryBlock.data(), static_cast<uint32_t>(files_.libraryBlock.size()));
        characterManager_setClientCharacter(host::PLAYER);
        tick_ = files_.nextTick;
    }
    // Each tick runs the event-level actions first and then the update, both with the same number;
    // the counter moves on in the second call. From a saved tick of 100, tick(60) runs 100 to 159
    // and leaves 160. The hashes are dropped, as a damaged game has nothing to be compared with.
    void tick(int count) {
        for (int i = 0; i < count; ++i) {
            uint64_t ignored = 0;
            uint64_t hash = 0;
            lockstepTickUpdate_eventLevelActions(tick_, &ignored);
            lockstep_tickUpdate(tick_++, &hash);
        }
    }

private:
    const HostSaveFiles& files_;
    uint64_t tick_ = 0;
    bool running_ = false;
};

// A change to the document; false when the document has nothing it could change.
using Damage = std::function<bool(SavegameDocument&)>;

struct DamageCase {
    // Names the case in the trace of a failure.
    const char* what;
    Damage damage;
    // A part of the message logged for it.
    const char* logged;
};

// Sets the key of the first map below the path that holds it.
Damage setting(std::initializer_list<SavegameDocument::Step> path, const char* key,
               std::function<void(msgpack::object&)> set) {
    // The steps are copied because an initializer list's elements are gone once the call that made
    // them ends, while the returned function runs much later. The key is kept as a bare pointer,
    // so it has to be a string literal or live as long.
    const std::vector<SavegameDocument::Step> steps(path);
    return [steps, key, set](SavegameDocument& document) {
        msgpack::object* at = &document.root();
        for (const SavegameDocument::Step& step : steps) {
            // A step with a key goes into a map, one without a key goes to an element of an array
            // by index.
            at = step.key != nullptr ? SavegameDocument::valueOf(*at, step.key)
                                     : SavegameDocument::elementOf(*at, step.index);
            if (at == nullptr) {
                return false;
            }
        }
        // The search starts at the end of the path and takes the first holder only. With the path
        // to vec_pipes and the key content_l, one pipe's fluid box changes and the others stay as
        // saved.
        msgpack::object* holder = mapHolding(*at, key);
        if (holder == nullptr) {
            return false;
        }
        set(*SavegameDocument::valueOf(*holder, key));
        // True means the key was found and handed to the setter, not that the setter altered it.
        return true;
    };
}

std::function<void(msgpack::object&)> toInteger(int64_t value) {
    return [value](msgpack::object& at) { SavegameDocument::setInteger(at, value); };
}
std::function<void(msgpack::object&)> toFloat(float value) {
    return [value](msgpack::object& at) { SavegameDocument::setFloat(at, value); };
}

class DamagedHostSave : public testing::Test {
protected:
    // Loads the damaged copy, ticks and saves; answers the load's log.
    static std::vector<CapturedLogLine> loadTickAndSave(const HostSaveFiles& files, const Damage& damage,
                                                        int ticks) {
        // Parsed anew from the saved bytes, so the change stays in this copy and the next case
        // starts from the whole save.
        SavegameDocument document(files.document);
        // A damage that finds no target fails the test. Otherwise a case would pass unnoticed once
        // the host's game no longer holds the record it is about.
        EXPECT_TRUE(damage(document)) << "nothing to damage";
        const std::vector<uint8_t> damaged = document.bytes();
        // Destroyed on return, after the ticks and the save, which leaves the library cleaned up
        // for the next case.
        HostSaveGame game(files);
        std::vector<CapturedLogLine> lines;
        {
            // The capture ends with this block, so errors logged during the ticks are not mistaken
            // for the load's. The lines are copied out before it goes.
            LogCapture log;
            game.load(damaged);
            lines = log.lines;
        }
        game.tick(ticks);
        EXPECT_FALSE(saveThroughExports().empty());
        return lines;
    }
    // Looks for the text anywhere in a message, so a case need not spell out ids or numbers that
    // vary with the save.
    static bool logged(const std::vector<CapturedLogLine>& lines, const std::string& text) {
        for (const CapturedLogLine& line : lines) {
            if (line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(DamagedHostSave, TheHostsGameChangedOnceLoadsWithItsErrorsAndPlaysOn) {
    // Being constexpr, the value can be used in the lambda below that captures nothing.
    constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF_F = std::numeric_limits<float>::infinity();
    const std::vector<DamageCase> cases = {
        {"a segment's belt piece id 0",
         setting({"buildingManagerData", "vec_conveyorSegments", 0}, "vec_beltLineTemplateIds",
                 [](msgpack::object& ids) { SavegameDocument::setInteger(ids.via.array.ptr[0], 0); }),
         "names missing belt piece"},
        {"a duplicate energy-system id",
         [](SavegameDocument& document) {
             msgpack::object* systems = document.find({"energySystemManagerData", "vec_energySystems"});
             // With fewer than two systems there is no second id to overwrite, and the case
             // reports that it had nothing to change.
             if (systems == nullptr || SavegameDocument::size(*systems) < 2) {
                 return false;
             }
             msgpack::object* first = document.find({"energySystemManagerData", "vec_energySystems", 0, "id"});
             msgpack::object* second = document.find({"energySystemManagerData", "vec_energySystems", 1, "id"});
             *second = *first;
             return true;
         },
         "map_energySystems.find(energySystem->id)"},
        {"a chunk group's id changed",
         setting({"energySystemManagerData", "vec_energySystems", 0, "vec_chunkGroups", 0}, "id", toInteger(777777)),
         "holds no building part"},
        {"a building part's block one off",
         setting({"buildingManagerData", "vec_buildingParts", 3}, "blockIdx",
                 [](msgpack::object& at) { SavegameDocument::setInteger(at, static_cast<int64_t>(at.via.u64) + 1); }),
         "is not the block of its box"},
        {"a building part in another system's group",
         [](SavegameDocument& document) {
             // The part takes the id of the second system's first group. That id exists in the
             // document, so a mere check for an unknown group would not notice the change.
             msgpack::object* groups = document.find({"energySystemManagerData", "vec_energySystems", 1,
                                                      "vec_chunkGroups", 0, "id"});
             msgpack::object* part = document.find({"buildingManagerData", "vec_buildingParts", 0, "chunkGroupId"});
             if (groups == nullptr || part == nullptr) {
                 return false;
             }
             *part = *groups;
             return true;
         },
         "BuildingPartEntity::initFromSavegame: chunk group"},
        {"a converter's adjacency bonus INT64_MIN",
         setting({"buildingManagerData", "vec_resourceConverter"}, "powerReductionBonus_adjacency",
                 toInteger(std::numeric_limits<int64_t>::min())),
         "powerReductionBonus_adjacency"},
        {"a mining drone's charge INT64_MIN",
         setting({"buildingManagerData", "vec_droneMiners"}, "storedCharge_kJ_fpm",
                 toInteger(std::numeric_limits<int64_t>::min())),
         "storedCharge_kJ_fpm"},
        {"a fluid box of NaN litres", setting({"buildingManagerData", "vec_pipes"}, "content_l", toFloat(NAN_F)),
         "content_l is nan"},
        {"a fluid box of +inf litres", setting({"buildingManagerData", "vec_pipes"}, "content_l", toFloat(INF_F)),
         "content_l is inf"},
        {"a fluid box of -inf litres", setting({"buildingManagerData", "vec_tanks"}, "content_l", toFloat(-INF_F)),
         "content_l is -inf"},
        {"a fluid box without capacity",
         [](SavegameDocument& document) {
             msgpack::object* pipes = document.find({"buildingManagerData", "vec_pipes"});
             msgpack::object* box = pipes != nullptr ? mapHolding(*pipes, "capacity_l") : nullptr;
             if (box == nullptr) {
                 return false;
             }
             // Both values are set: a capacity of 0 with 5 litres inside is over the limit
             // whatever the box held before. The map that holds capacity_l has to hold content_l
             // too.
             SavegameDocument::setFloat(*SavegameDocument::valueOf(*box, "capacity_l"), 0.0f);
             SavegameDocument::setFloat(*SavegameDocument::valueOf(*box, "content_l"), 5.0f);
             return true;
         },
         "exceeds its capacity"},
        {"a pump's IO box of NaN litres", setting({"buildingManagerData", "vec_pumps"}, "content_l", toFloat(NAN_F)),
         "IOFluidBox::initFromSavegame: content_l is nan"},
        {"a module's IO box of +inf litres",
         setting({"buildingManagerData", "vec_modularEntityModules"}, "content_l", toFloat(INF_F)),
         "content_l is inf"},
        {"a transport drone's glide of 0 ticks in all",
         [](SavegameDocument& document) {
             msgpack::object* ports =
                 document.find({"buildingManagerData", "extraData02", "vec_transportDronePorts"});
             msgpack::object* drone = ports != nullptr ? mapHolding(*ports, "idleTimerTransitionTotal") : nullptr;
             if (drone == nullptr) {
                 return false;
             }
             // The timer is left at 5 of a total of 0, so a share computed as one over the other
             // would divide by zero. Both keys must stand in the same map.
             SavegameDocument::setInteger(*SavegameDocument::valueOf(*drone, "idleTimerTransitionTotal"), 0);
             SavegameDocument::setInteger(*SavegameDocument::valueOf(*drone, "idleTimerTransition"), 5);
             return true;
         },
         "idleTimerTransition"},
        {"a transport drone at NaN",
         setting({"buildingManagerData", "extraData02", "vec_transportDronePorts"}, "position",
                 [](msgpack::object& at) {
                     // Without an x nothing changes here although the damage still answers true.
                     // The missing log message then fails the case.
                     if (msgpack::object* x = SavegameDocument::valueOf(at, "x")) {
                         SavegameDocument::setFloat(*x, NAN_F);
                     }
                 }),
         "transport drone position"},
    };
    const HostSaveFiles& files = fullGameSave();
    ASSERT_FALSE(files.document.empty());
    for (const DamageCase& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Each case gets its own library start, load and 60 ticks, so no case sees what an earlier
        // one left behind.
        const std::vector<CapturedLogLine> lines = loadTickAndSave(files, entry.damage, 60);
        EXPECT_TRUE(logged(lines, entry.logged)) << entry.what;
    }
}

// Each building part of the save-and-continue check's save in turn names the group of the
// next id: its own, another of its system, another system's, or none. The load mends the
// grid and 600 ticks run. The parts of one group make the same change: the first of each
// group stands for them, so that the test grows with the groups, not with every floor tile.
TEST_F(DamagedHostSave, EachPartNamingAnotherGroupInTurnLoadsAndPlays600Ticks) {
    const HostSaveFiles& files = roundtripSave();
    ASSERT_FALSE(files.document.empty());
    // Only read, to list the parts and their groups. The changes are made in the copies that
    // loadTickAndSave parses.
    SavegameDocument document(files.document);
    msgpack::object* parts = document.find({"buildingManagerData", "vec_buildingParts"});
    ASSERT_NE(parts, nullptr);
    const uint32_t count = SavegameDocument::size(*parts);
    // Guards against a save with hardly any buildings, for which the loop below would prove next
    // to nothing.
    ASSERT_GT(count, 20u);
    std::set<uint64_t> groupsTried;
    for (uint32_t i = 0; i < count; ++i) {
        const msgpack::object* saved =
            document.find({"buildingManagerData", "vec_buildingParts", static_cast<int>(i), "chunkGroupId"});
        ASSERT_NE(saved, nullptr) << i;
        // The insert answers false for a group id seen before. Parts in groups 7, 7 and 8 give two
        // loads, for the first and the third part.
        if (!groupsTried.insert(SavegameDocument::unsignedOf(*saved)).second) {
            continue;
        }
        SCOPED_TRACE("part record " + std::to_string(i));
        const Damage nextGroup = [i](SavegameDocument& copy) {
            msgpack::object* group =
                copy.find({"buildingManagerData", "vec_buildingParts", static_cast<int>(i), "chunkGroupId"});
            if (group == nullptr) {
                return false;
            }
            // One up from the saved id: a part in group 41 then names group 42, whether or not
            // such a group exists.
            SavegameDocument::setUnsigned(*group, SavegameDocument::unsignedOf(*group) + 1);
            return true;
        };
        // The log is not checked, because the messages depend on what the next id turns out to be.
        // What counts is that the change applies, the ticks run and the save is not empty.
        loadTickAndSave(files, nextGroup, 600);
    }
}

// --- a loop of loads of randomly changed copies (not run by CI) ---

// A value of the tree that a change may hit, with where it stands: its container and the
// keys on the way to it.
struct ChangeSite {
    // Points into the document's own tree, so a site is of use only while that document lives.
    msgpack::object* value;
    // Null for the section itself, which rules out dropping or doubling it as an array entry.
    msgpack::object* container;
    // Reads like buildingManagerData.vec_pipes[3].content_l, so that a report shows where the
    // change hit.
    std::string path;
};

void collectSites(msgpack::object& at, msgpack::object* container, const std::string& path,
                  std::vector<ChangeSite>& sites) {
    if (at.type == msgpack::type::MAP) {
        for (uint32_t i = 0; i < at.via.map.size; ++i) {
            const msgpack::object& key = at.via.map.ptr[i].key;
            // A msgpack string carries its length and no closing zero, so the size must be passed
            // along.
            const std::string name =
                key.type == msgpack::type::STR ? std::string(key.via.str.ptr, key.via.str.size) : std::string("?");
            collectSites(at.via.map.ptr[i].val, &at, path + "." + name, sites);
        }
    } else if (at.type == msgpack::type::ARRAY) {
        for (uint32_t i = 0; i < at.via.array.size; ++i) {
            collectSites(at.via.array.ptr[i], &at, path + "[" + std::to_string(i) + "]", sites);
        }
    }
    // Maps and arrays are sites as well as the plain values in them, so a change can replace a
    // whole record by a number. They come after their children in the list.
    sites.push_back({&at, container, path});
}

// One random change of the copy for the seed; its description.
std::string changeAtRandom(SavegameDocument& document, std::vector<uint8_t>& bytes, uint64_t seed) {
    // The seed alone decides the change: the generator's sequence is fixed by the C++ standard, so
    // the same number on the same save makes the same copy again.
    std::mt19937_64 random(seed);
    // A plain remainder gives the same result with every standard library, which
    // std::uniform_int_distribution does not promise. Zero choices give 0 without using up a draw.
    const auto roll = [&random](uint64_t below) { return below == 0 ? 0 : random() % below; };
    // Rolls 0, 1 and 2 of ten: about three copies in ten have raw bytes changed, the others one
    // value of the tree.
    if (roll(10) < 3) {
        // A few bytes of the packed document.
        std::string what = "bytes";
        // One to three bytes. The same position may come up twice, and a byte may happen to get
        // the value it had.
        for (uint64_t n = 1 + roll(3); n > 0; --n) {
            const size_t at = roll(bytes.size());
            bytes[at] = static_cast<uint8_t>(random());
            what += " " + std::to_string(at);
        }
        // Returns without packing the document again, so the bytes go to the load even if they no
        // longer form valid msgpack.
        return what;
    }
    // One value of the buildings', the grids' or the logistics' sections.
    static const char* const SECTIONS[] = {"buildingManagerData", "energySystemManagerData", "logisticsSystemData",
                                           "characterManagerData"};
    // The bound has to match the number of entries in SECTIONS.
    const char* section = SECTIONS[roll(4)];
    std::vector<ChangeSite> sites;
    if (msgpack::object* root = document.find({section})) {
        collectSites(*root, nullptr, section, sites);
    }
    std::vector<uint64_t> ids;
    for (const ChangeSite& site : sites) {
        // Integers with a nonzero top byte are collected as ids, the byte that kind 11 replaces.
        // 0x0500000000000001 is taken, a plain count such as 42 is not.
        if (site.value->type == msgpack::type::POSITIVE_INTEGER && (site.value->via.u64 >> 56) != 0) {
            ids.push_back(site.value->via.u64);
        }
    }
    // The section is missing from the document; the bytes stay as saved and the load runs
    // unchanged.
    if (sites.empty()) {
        return "nothing";
    }
    const ChangeSite& site = sites[roll(sites.size())];
    msgpack::object& value = *site.value;
    // Sixteen kinds, 0 to 15; 15 has no case of its own and falls to the default.
    const uint64_t kind = roll(16);
    std::string what = site.path + " kind " + std::to_string(kind);
    switch (kind) {
        case 0: SavegameDocument::setInteger(value, 0); break;
        case 1: SavegameDocument::setInteger(value, -1); break;
        case 2: SavegameDocument::setInteger(value, std::numeric_limits<int64_t>::min()); break;
        case 3: SavegameDocument::setInteger(value, std::numeric_limits<int64_t>::max()); break;
        case 4: SavegameDocument::setUnsigned(value, std::numeric_limits<uint64_t>::max()); break;
        case 5: SavegameDocument::setInteger(value, std::numeric_limits<int32_t>::max()); break;
        case 6: SavegameDocument::setInteger(value, std::numeric_limits<int32_t>::min()); break;
        case 7: SavegameDocument::setFloat(value, std::numeric_limits<float>::quiet_NaN()); break;
        case 8: SavegameDocument::setFloat(value, roll(2) == 0 ? HUGE_VALF : -HUGE_VALF); break;
        case 9: SavegameDocument::setFloat(value, roll(2) == 0 ? 1e30f : 0.0f); break;
        case 10:
            if (!ids.empty()) {
                // The value now names another object of the same section, an id that exists but
                // may belong to the wrong kind of thing.
                SavegameDocument::setUnsigned(value, ids[roll(ids.size())]);
            }
            break;
        case 11:
            // Another class's tag on an id.
            if (value.type == msgpack::type::POSITIVE_INTEGER) {
                // The lower 56 bits stay and the top byte is rolled anew: 0x0500000000000007 with
                // a roll of 9 becomes 0x0900000000000007.
                value.via.u64 = (value.via.u64 & 0x00ffffffffffffffULL) | (roll(256) << 56);
            }
            break;
        case 12:
            if (value.type == msgpack::type::POSITIVE_INTEGER || value.type == msgpack::type::NEGATIVE_INTEGER) {
                // Negative integers lie in the same eight bytes of the union, so the cast brings
                // back the signed value: -3 becomes -2 or -4.
                SavegameDocument::setInteger(value, static_cast<int64_t>(value.via.u64) + (roll(2) == 0 ? 1 : -1));
            }
            break;
        case 13:
            // An entry of an array dropped.
            if (site.container != nullptr && site.container->type == msgpack::type::ARRAY) {
                // The value points into the container's element array, so the distance from its
                // start is the index.
                SavegameDocument::erase(*site.container, static_cast<uint32_t>(site.value - site.container->via.array.ptr));
            }
            break;
        case 14:
            // An entry of an array twice.
            if (site.container != nullptr && site.container->type == msgpack::type::ARRAY) {
                document.append(*site.container, value);
            }
            break;
        default:
            if (value.type == msgpack::type::FLOAT32 || value.type == msgpack::type::FLOAT64) {
                // msgpack keeps floats of both sizes as a double in f64. Times 1e20, 3.0 becomes
                // 3e20, and anything beyond about 3.4e18 overflows a float to infinity.
                SavegameDocument::setFloat(value, static_cast<float>(value.via.f64) * 1e20f);
            } else {
                // Strings, maps, arrays, booleans and nil become a random integer here too, which
                // gives a record a field of the wrong type.
                SavegameDocument::setInteger(value, static_cast<int64_t>(random()));
            }
            break;
    }
    bytes = document.bytes();
    return what;
}

// Runs the loads [first, end) in this (child) process, telling the parent through fd which
// one it is at; ends the process.
[[noreturn]] void runChangedLoads(const HostSaveFiles& files, uint64_t first, uint64_t end, int fd) {
    // The errors' messages before a trap tell which check it was.
    registerNativeDebugCallback([](const char* text, int32_t level) {
        if (level == 2) {
            // Only the first line of a message is printed, since the parent reads this output line
            // by line.
            const char* lineEnd = std::strchr(text, '\n');
            std::fprintf(stderr, "error: %.*s\n", static_cast<int>(lineEnd != nullptr ? lineEnd - text : std::strlen(text)),
                         text);
        }
    });
    for (uint64_t load = first; load < end; ++load) {
        // The number goes into the pipe before the load starts, so after a crash the last number
        // there is the load that caused it.
        const std::string at = std::to_string(load) + "\n";
        if (write(fd, at.data(), at.size()) < 0) {
            _exit(3);
        }
        std::vector<uint8_t> bytes = files.document;
        SavegameDocument document(files.document);
        const std::string what = changeAtRandom(document, bytes, load);
        // The parent looks for a line starting with this load number and colon to find the change
        // that led to a crash.
        std::fprintf(stderr, "load %llu: %s\n", static_cast<unsigned long long>(load), what.c_str());
        {
            // The block ends the game, and with it the library's run, before the next load
            // initializes it again.
            HostSaveGame game(files);
            game.load(bytes);
            game.tick(10);
            saveThroughExports();
        }
    }
    // Leaves without exit handlers or static destructors, which in a forked child would act on
    // copies of the parent's state.
    _exit(0);
}

// The DISABLED_ prefix makes GoogleTest skip it unless disabled tests are asked for. The parent
// forks children that each run a batch of loads, so a crash ends one child and not the loop.
TEST_F(DamagedHostSave, DISABLED_ManyRandomlyChangedCopiesLoadPlayAndSave) {
    const char* loadsText = std::getenv("VORLUND_FUZZ_LOADS");
    const char* firstText = std::getenv("VORLUND_FUZZ_FIRST");
    const char* jobsText = std::getenv("VORLUND_FUZZ_JOBS");
    // Loads first to first + count: a crash's load is run again alone by its number.
    const uint64_t first = firstText != nullptr ? std::strtoull(firstText, nullptr, 10) : 0;
    // An end number, not a count: a first of 500 and a count of 100 give 600. The default is 10000
    // loads.
    const uint64_t loads = first + (loadsText != nullptr ? std::strtoull(loadsText, nullptr, 10) : 10000);
    // Text that is no number reads as 0 and is raised to one job; with none, the loop below would
    // have no child to wait for.
    const int jobs = jobsText != nullptr ? std::max(1, std::atoi(jobsText)) : 1;
    // A child reports at most 40 numbers of up to 21 bytes, 840 in all. That fits into a pipe's
    // buffer, so the parent can wait for the child's end before it reads anything.
    constexpr uint64_t BATCH = 40;
    // Made before the first fork, so the children inherit the save in memory and do not run the
    // host themselves.
    const HostSaveFiles& files = fullGameSave();
    ASSERT_FALSE(files.document.empty());
    struct Child {
        pid_t pid;
        int fd;
        uint64_t end;
        // The first load of the child's batch; it is not moved on while the child runs.
        uint64_t at;
        std::string errors;
    };
    std::map<pid_t, Child> running;
    // Ordered by load number, so the report at the end lists the crashes in that order.
    std::map<uint64_t, std::string> crashes;
    uint64_t next = first;
    uint64_t done = 0;
    const std::string folder = std::filesystem::temp_directory_path() / ("vorlund_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto spawn = [&](uint64_t first, uint64_t end) {
        int pipeFds[2];
        // An assertion here leaves only the lambda, not the test.
        ASSERT_EQ(pipe(pipeFds), 0);
        // Named after the first load. A child that takes over after a crash starts at a later
        // number, so it does not overwrite the report of the one before.
        const std::string errors = folder + "/child_" + std::to_string(first) + ".txt";
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            const FILE* redirected = std::freopen(errors.c_str(), "w", stderr);
            if (redirected == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
                _exit(4);
            }
            // Each line out before a crash can cut it off.
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            // Does not return, so the child never reaches the parent's code below.
            runChangedLoads(files, first, end, pipeFds[1]);
        }
        // With the write end still open here, the read loop would not see the end of the pipe.
        // Closing it now also keeps later children from inheriting it.
        close(pipeFds[1]);
        running[pid] = {pid, pipeFds[0], end, first, errors};
    };
    while (next < loads || !running.empty()) {
        while (static_cast<int>(running.size()) < jobs && next < loads) {
            // The last batch may be shorter: loads 0 to 100 go out as 0 to 40, 40 to 80 and 80 to
            // 100, each end excluded.
            const uint64_t end = std::min(loads, next + BATCH);
            spawn(next, end);
            next = end;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        auto found = running.find(pid);
        if (found == running.end()) {
            continue;
        }
        // Copied first, because erasing the entry destroys it.
        Child child = found->second;
        running.erase(found);
        // The last load the child began.
        std::string progress;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(child.fd, buffer, sizeof(buffer))) > 0) {
            progress.append(buffer, static_cast<size_t>(count));
        }
        close(child.fd);
        // The search starts before the closing line break to find the one that ends the line
        // before. In "7\n8\n" it starts at index 2, finds index 1, and the number is read from
        // index 2: 8. With a single line nothing is found and reading starts at 0.
        const size_t lastLine = progress.rfind('\n', progress.size() >= 2 ? progress.size() - 2 : 0);
        // An empty pipe means the child ended before it reported a load, so its first one is
        // blamed.
        const uint64_t last = progress.empty() ? child.at
                                               : std::strtoull(progress.c_str() + (lastLine == std::string::npos ? 0 : lastLine + 1),
                                                               nullptr, 10);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            done += child.end - child.at;
            std::filesystem::remove(child.errors);
            continue;
        }
        // The crash's first report line and the change that led to it.
        std::ifstream in(child.errors);
        std::string line;
        std::string change;
        std::string report;
        // A sanitizer's first line, else the last error logged before the end (a trap's).
        std::string lastError;
        while (std::getline(in, line)) {
            // The colon keeps load 1 from matching the line of load 10. Errors logged by earlier
            // loads of the same child are forgotten at this point.
            if (line.rfind("load " + std::to_string(last) + ":", 0) == 0) {
                change = line;
                lastError.clear();
            }
            if (line.rfind("error: ", 0) == 0) {
                lastError = line;
            }
            if (report.empty() && (line.find("runtime error") != std::string::npos ||
                                   line.find("ERROR: AddressSanitizer") != std::string::npos)) {
                report = line;
            }
        }
        if (report.empty()) {
            report = lastError;
        }
        // The status is the raw word from waitpid, not the exit code: on Linux a child that ended
        // with _exit(4) shows as 1024.
        crashes[last] = change + " | " + (report.empty() ? "exit status " + std::to_string(status) : report);
        // Counts the loads up to and including the crashed one: from 40 to a crash at 52 makes 13.
        done += last - child.at + 1;
        if (last + 1 < child.end) {
            // The rest of the batch goes to a new child that starts after the crashed load. It
            // takes the place just freed, so the number of jobs is not exceeded.
            spawn(last + 1, child.end);
        }
    }
    std::printf("fuzz: %llu changed copies loaded, played 10 ticks and saved: %zu crashed\n",
                static_cast<unsigned long long>(done), crashes.size());
    for (const auto& [load, text] : crashes) {
        std::printf("fuzz: crash at load %llu: %s\n", static_cast<unsigned long long>(load), text.c_str());
    }
    // The crashes' whole reports stay for reading.
    if (crashes.empty()) {
        std::filesystem::remove_all(folder);
    } else {
        std::printf("fuzz: the reports are in %s\n", folder.c_str());
    }
    // Any crash fails the test, but only after all loads have been tried and the reports printed.
    EXPECT_TRUE(crashes.empty());
}

}  // namespace
