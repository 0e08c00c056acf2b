// The headless host's run command, as a person runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the host printed, with its exit status checked; run in folder when one is given.
// Unpaced: the hashes do not depend on the clock, so the runs need not wait for it.
// What a shell command printed (stdout and stderr), its exit status in status.
std::string commandOutput(const std::string& command, int& status) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    status = -1;
    if (pipe == nullptr) {
        return "";
    }
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, read);
    }
    status = pclose(pipe);
    return output;
}

std::string runHostProcess(const std::string& arguments, const std::filesystem::path& folder) {
    const std::string inFolder = folder.empty() ? "" : "cd '" + folder.string() + "' && ";
    int status = 0;
    const std::string output = commandOutput(inFolder + VORLUND_HOST_PATH + " --unpaced " + arguments, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    return output;
}

// A whole game takes a while under the sanitizers, and the tests below look at different
// parts of the same few runs: each distinct run (arguments, and which repetition) plays once
// in this process and its output serves every test that asks for it.
std::string cachedRun(const std::string& arguments, const std::filesystem::path& folder, int repetition) {
    static std::map<std::string, std::string> outputs;
    const std::string key = std::to_string(repetition) + "|" + folder.string() + "|" + arguments;
    const auto found = outputs.find(key);
    if (found != outputs.end()) {
        return found->second;
    }
    std::string output = runHostProcess(arguments, folder);
    outputs.emplace(key, output);
    return output;
}

std::string runHost(const std::string& arguments, const std::filesystem::path& folder = {}) {
    return cachedRun(arguments, folder, 0);
}

// A second, separate run of the same arguments: to show that two runs agree.
std::string runHostAgain(const std::string& arguments) {
    return cachedRun(arguments, {}, 1);
}

// The lines of a run that start with one of the prefixes, in order.
std::string linesStarting(const std::string& output, const std::vector<std::string>& prefixes);

// The lines of the tick loop that contain the text.
std::string tickLines(const std::string& output, const std::string& text = " hash ") {
    std::string lines;
    size_t at = 0;
    while ((at = output.find("host: tick ", at)) != std::string::npos) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end - at + 1);
        if (line.find(text) != std::string::npos) {
            lines += line;
        }
        at = end;
    }
    return lines;
}

TEST(HeadlessHost, TwoRunsOfTheSameTicksPrintTheSameHashes) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string lines = tickLines(first);
    EXPECT_NE(first.find("host: running 120 ticks at 60 Hz\n"), std::string::npos) << first;
    // Every 60 ticks, after the 29 ticks of hand crafting.
    EXPECT_NE(lines.find("host: tick 88 hash "), std::string::npos) << first;
    EXPECT_NE(lines.find("host: tick 148 hash "), std::string::npos) << first;
    // The marker, the three section headers and the energy systems of the base's two
    // floors: 558 bytes with the terminator.
    EXPECT_NE(lines.find("desync text 558 bytes"), std::string::npos) << lines;
    EXPECT_EQ(tickLines(runHostAgain("--threads 1 --desync --ticks 120")), lines);
    EXPECT_EQ(tickLines(runHost("--threads 8 --desync --ticks 120")), lines);
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    // Without desync checks no building is hashed: the lines prove little, and say so by
    // leaving out the desync text.
    const std::string plain = runHost("--threads 1 --ticks 120");
    EXPECT_NE(tickLines(plain).find("host: tick 148 hash "), std::string::npos) << plain;
    EXPECT_EQ(tickLines(plain).find("desync text"), std::string::npos) << plain;
}

TEST(HeadlessHost, BuildsABaseWhoseTicksHashAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const auto has = [&first](const std::string& text) { return first.find(text) != std::string::npos; };
    EXPECT_TRUE(has("at (-2, 133, -2)\n")) << first;
    EXPECT_FALSE(has("host: base station 0000000000000000")) << first;
    EXPECT_TRUE(has("host: placed 10 conveyors from (-5, 133, -4) east and a storage ")) << first;
    // The start area is not shown, so its buildings send no records of their own.
    EXPECT_TRUE(has(" polling records\n")) << first;
    EXPECT_TRUE(has("host: running 600 ticks at 60 Hz\n")) << first;
    EXPECT_TRUE(has("host: placed an assembler ")) << first;
    EXPECT_TRUE(has("host: the player puts 5 plates into the storage: yes, it holds 5 plates\n")) << first;
    // Ore from the west storage over the belt into the east one, through two loaders.
    EXPECT_TRUE(has("host: the west storage is filled with 60 ore: yes\n")) << first;
    EXPECT_TRUE(has("host: tick 88: west storage ")) << first;
    const std::string loaderLines = tickLines(first, ": west storage ");
    const size_t last = loaderLines.rfind("host: tick 628: west storage ");
    ASSERT_NE(last, std::string::npos) << loaderLines;
    int west = -1;
    int east = -1;
    unsigned movedItem = 0;
    unsigned long long movedAt = 0;
    ASSERT_EQ(std::sscanf(loaderLines.c_str() + last,
                          "host: tick 628: west storage %d ore, east storage %d ore, input loader last moved item %u "
                          "at tick %llu",
                          &west, &east, &movedItem, &movedAt),
              4)
        << loaderLines;
    // Nothing made on the way: what is not in either storage is on the belt.
    EXPECT_GT(east, 0) << loaderLines;
    EXPECT_LE(west + east, 60) << loaderLines;
    EXPECT_EQ(movedItem, 0u) << loaderLines;
    EXPECT_GT(movedAt, 88u) << loaderLines;
    EXPECT_TRUE(has("host: storage demolished into the player: yes, refund 1 logistic container and 5 plates\n"))
        << first;
    // A belt into a balancer whose two outputs run through loaders into two storages: each
    // second both hold the same ore, within one.
    EXPECT_TRUE(has("host: the balancer's storage is filled with 60 ore: yes\n")) << first;
    const std::string balancerLines = tickLines(first, ": balancer storages: ");
    int seconds = 0;
    size_t at = 0;
    while ((at = balancerLines.find("host: tick ", at)) != std::string::npos) {
        unsigned long long tick = 0;
        int left = -1;
        int right = -1;
        ASSERT_EQ(std::sscanf(balancerLines.c_str() + at,
                              "host: tick %llu: balancer storages: left %d ore, right %d ore", &tick, &left, &right),
                  3)
            << balancerLines;
        EXPECT_LE(std::abs(left - right), 1) << balancerLines;
        if (tick == 628) {
            EXPECT_GT(left + right, 20) << balancerLines;
        }
        ++seconds;
        at = balancerLines.find('\n', at);
    }
    EXPECT_EQ(seconds, 10) << balancerLines;
    // The player is the client character: the library draws the ore on the base's belts.
    EXPECT_TRUE(has("host: the base's 4 chunks are shown and within the camera frustum\n")) << first;
    const std::string drawnLines = tickLines(first, ": ore drawn on belts: ");
    EXPECT_NE(drawnLines.find(": ore drawn on belts: 1 block(s), "), std::string::npos) << drawnLines;
    EXPECT_TRUE(has("host: the player digs the Xenoferrite ore nearest to its base, at (")) << first;
    EXPECT_TRUE(has("): yes, gained 10 Xenoferrite ore\n")) << first;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;

    // One hash line a second, after the 29 ticks of hand crafting.
    const std::string lines = tickLines(first);
    EXPECT_NE(lines.find("host: tick 88 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: tick 628 hash "), std::string::npos) << lines;
    for (const std::string threads : {"1", "8"}) {
        const std::string again = threads == "1" ? runHostAgain("--threads 1 --desync --ticks 120") : runHost("--threads 8 --desync --ticks 120");
        EXPECT_EQ(tickLines(again), lines) << threads;
        EXPECT_EQ(tickLines(again, ": west storage "), loaderLines) << threads;
        EXPECT_EQ(tickLines(again, ": balancer storages: "), balancerLines) << threads;
        EXPECT_EQ(tickLines(again, ": ore drawn on belts: "), drawnLines) << threads;
    }
}

// Frame kits go from a storage over a belt into the start station, which puts frames onto
// its rail; every run shows the same items at the same ticks.
TEST(HeadlessHost, RunsAnAssemblyLineAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    EXPECT_NE(first.find(" start 4e00000000000001, 20 rails\n"
                         "host: the storage is filled with 40 frame kits: yes; the start station makes frames\n"),
              std::string::npos)
        << first;
    const std::vector<std::string> lineLines = {"host: tick ", "host:   assembly line: "};
    const std::string lines = linesStarting(first.substr(first.find("host: assembly line at ")), lineLines);
    EXPECT_NE(lines.find("host: tick 3028 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host:   assembly line: 12 items seen, newest item 540000000000000c: stage 0, 0 actions, "
                         "error 0\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    const std::string again = runHost("--threads 8 --desync --ticks 120");
    EXPECT_EQ(linesStarting(again.substr(again.find("host: assembly line at ")), lineLines), lines);
}

// A row of floor blocks across a chunk border carries one energy system under both of its
// assemblers until the border block goes, then two; every run prints the same.
TEST(HeadlessHost, SplitsAFloorGridAcrossAChunkBorderAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: energy grid: ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find("host: energy grid: 40 floor blocks from (-20, 160, -60) to x 19, an assembler on each end\n"),
              std::string::npos)
        << first;
    const std::vector<std::string> gridLines = {"host: tick ", "host:   energy systems: ", "host: energy grid: "};
    const std::string lines = linesStarting(first.substr(from), gridLines);
    const size_t demolished = lines.find("host: energy grid: the floor block at x 0 demolished: yes\n");
    ASSERT_NE(demolished, std::string::npos) << lines;
    // Five seconds on one grid, five on two, each id a live system.
    const auto countOf = [](const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(countOf(lines.substr(0, demolished), "(one grid, both live)"), 5u) << lines;
    EXPECT_EQ(countOf(lines.substr(demolished), "(two grids, both live)"), 5u) << lines;
    EXPECT_EQ(countOf(lines, " grid"), 10u + 2u) << lines;
    unsigned long long westBefore = 0, eastBefore = 0, westAfter = 0, eastAfter = 0;
    ASSERT_EQ(std::sscanf(lines.c_str() + lines.find("host:   energy systems: "),
                          "host:   energy systems: west assembler %llu, east assembler %llu", &westBefore, &eastBefore),
              2)
        << lines;
    ASSERT_EQ(std::sscanf(lines.c_str() + lines.rfind("host:   energy systems: "),
                          "host:   energy systems: west assembler %llu, east assembler %llu", &westAfter, &eastAfter),
              2)
        << lines;
    EXPECT_EQ(westBefore, eastBefore);
    // The west side holds the smaller chunk-group ids: it keeps the system.
    EXPECT_EQ(westAfter, westBefore);
    EXPECT_GT(eastAfter, westAfter);
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: energy grid: ")), gridLines), lines) << run;
    }
}

// Poles joined by power lines share a pole grid; a line out of range is refused with its
// code, and taking one line down splits the grid; every run prints the same.
TEST(HeadlessHost, JoinsAndSplitsPoleGridsAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: power lines: ");
    ASSERT_NE(from, std::string::npos) << first;
    const std::vector<std::string> poleLines = {"host: tick ", "host:   pole grids: ", "host: power lines: ",
                                                "host:   connect "};
    const std::string lines = linesStarting(first.substr(from), poleLines);
    EXPECT_NE(lines.find("host:   connect A-B: joined (kind 0, message 0)\n"
                         "host:   connect B-C: joined (kind 0, message 0)\n"
                         "host:   connect C-D: refused (kind 0, message 1101)\n"),
              std::string::npos)
        << lines;
    const size_t removed = lines.find("host: power lines: B-C taken down: yes, its item back (message 0)\n");
    ASSERT_NE(removed, std::string::npos) << lines;
    unsigned long long a = 0, b = 0, c = 0, d = 0;
    const std::string format = "host:   pole grids: A %llu, B %llu, C %llu, D %llu";
    ASSERT_EQ(std::sscanf(lines.c_str() + lines.find("host:   pole grids: "), format.c_str(), &a, &b, &c, &d), 4);
    EXPECT_TRUE(a == b && b == c && c != d) << lines;
    ASSERT_EQ(std::sscanf(lines.c_str() + lines.rfind("host:   pole grids: "), format.c_str(), &a, &b, &c, &d), 4);
    EXPECT_TRUE(a == b && b != c && c != d && a != d) << lines;
    EXPECT_LT(lines.find("host:   pole grids: "), removed);
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: power lines: ")), poleLines), lines) << run;
    }
}

// A 30-piece belt previewed and upgraded as far as 20 items go, then a corner of sheds
// blown up with debris left below; every run prints the same.
TEST(HeadlessHost, UpgradesABeltAndBlastsACornerAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string from = "host: a belt of 30 conveyors at ";
    ASSERT_NE(first.find(from), std::string::npos) << first;
    const std::string lines = linesStarting(first.substr(first.find(from)),
                                            {"host: a belt", "host: upgrade", "host: upgraded", "host: hash after",
                                             "host: dynamite"});
    EXPECT_NE(lines.find("host: upgrade preview with 20 Conveyor II: has items 1, 30 conveyors and 0 slopes, 10 and 0 "
                         "missing, enough 0\n"
                         "host: upgraded the run around the middle: the player holds 0 Conveyor II and 20 Conveyor\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("host: dynamite at (22, 150, 72) radius 3 removed 4 of 5 sheds and left 16 debris\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    const std::string again = runHost("--threads 8 --desync --ticks 120");
    EXPECT_EQ(linesStarting(again.substr(again.find(from)),
                            {"host: a belt", "host: upgrade", "host: upgraded", "host: hash after", "host: dynamite"}),
              lines);
}

// Frames go through a producer, a painter, a splitter, a merger into an end consumer, which
// the host empties each second; every run consumes the same frames at the same ticks.
TEST(HeadlessHost, RunsTheAssemblyLineMachinesAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: assembly-line machines at ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find(": placed\nhost: the line makes welded frames, painted, split and merged again; the end "
                         "consumer takes frames: 0\n"),
              std::string::npos)
        << first;
    const std::vector<std::string> machineLines = {"host: tick ", "host:   machines: "};
    const std::string lines = linesStarting(first.substr(from), machineLines);
    EXPECT_NE(lines.find("host:   machines: 1 frames consumed (1 this second)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("painter paint 50.00 l"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: assembly-line machines at ")), machineLines), lines)
            << run;
    }
}

// Ore goes from a storage through loaders and a belt into a biomass-burning furnace and its
// plates the same way into a second storage: about 30 a minute, alike in every run.
TEST(HeadlessHost, RunsAFurnaceLineAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: furnace line at ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find(": placed\nhost: 40 ore stored, recipe set: yes, biomass quick-inserted by the partner: yes\n"),
              std::string::npos)
        << first;
    const std::vector<std::string> furnaceLines = {"host:   furnace: ", "host: the furnace made "};
    const std::string lines = linesStarting(first.substr(from), furnaceLines);
    EXPECT_NE(lines.find("host: the furnace made 29 plates in 60 seconds: 29.0 plates per minute\n"),
              std::string::npos)
        << lines;
    // Its loaders start a tick late: their grid's first settlement comes with the first tick.
    EXPECT_NE(lines.find("host:   furnace: state 0, progress 0.48, biomass 39, stored 305.0 kJ"), std::string::npos)
        << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: furnace line at ")), furnaceLines), lines) << run;
    }
}

// A transport drone port under a pole keeps its drones docked; once the pole is gone it holds
// its column within 300 ticks and offers its three drones; the section, hashes included,
// alike in every run.
TEST(HeadlessHost, ADronePortWaitsForItsColumnAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: transport drone port ");
        const size_t end = output.find('\n', output.find("host: the drone port after its column cleared", from));
        return from == std::string::npos || end == std::string::npos ? std::string() : output.substr(from, end - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("a power pole on its roof: placed\n"), std::string::npos) << first;
    const size_t cleared = first.find("host: the pole on the drone port demolished: yes\n");
    ASSERT_NE(cleared, std::string::npos) << first;
    const std::string blocked = first.substr(0, cleared);
    EXPECT_EQ(blocked.find("available 0, busy 0, must empty 0, take-off clearance 0\n"),
              blocked.find("host:   drone port: ") + std::string("host:   drone port: ").size())
        << blocked;
    EXPECT_EQ(blocked.find("take-off clearance 1"), std::string::npos) << blocked;
    EXPECT_NE(first.find("host: the drone port after its column cleared: 3 of 3 drones available, take-off "
                         "clearance 1"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("[native"), std::string::npos) << first;
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A construction warehouse stocked by the partner, a supply drone port and a construction
// drone port rebuild the modular factory: the drone waits docked for material, builds it in
// and has the factory finished, after which it flies home; the section, hashes included,
// alike in every run.
TEST(HeadlessHost, RebuildsTheModularFactoryWithDronesAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: construction warehouse, construction drone port and supply drone port");
        const size_t end = output.find("host: drone-ship station ", from);
        return from == std::string::npos || end == std::string::npos ? std::string() : output.substr(from, end - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("west of the modular factory: placed\n"), std::string::npos) << first;
    EXPECT_NE(first.find("host: the partner stocks the warehouse: plates 40, rods 20, rubble 3\n"), std::string::npos)
        << first;
    EXPECT_NE(first.find("host: the player asks the warehouse for gears it does not hold: message 1030\n"),
              std::string::npos)
        << first;
    for (const char* state : {"construction drone: recharging, site none", "construction drone: docked, site none",
                              "construction drone: building, site linked", "construction drone: flying home, site none"}) {
        EXPECT_NE(first.find(state), std::string::npos) << state << "\n" << first;
    }
    // The supply drones fly the material over, and the grid under the warehouse and the port
    // feeds the port's recharge and the warehouse's recycling.
    EXPECT_NE(first.find("host:   supply drones: 0 docked, 1 flying at ("), std::string::npos) << first;
    EXPECT_NE(first.find("grid: port 60 kJ/s, warehouse 0 kJ/s, satisfaction 1.00\n"), std::string::npos) << first;
    EXPECT_NE(first.find(", warehouse 60 kJ/s, satisfaction 1.00\n"), std::string::npos) << first;
    const size_t lastSupply = first.rfind("; the site took in ");
    ASSERT_NE(lastSupply, std::string::npos) << first;
    int took = -1;
    int needed = -1;
    ASSERT_EQ(std::sscanf(first.c_str() + lastSupply, "; the site took in %d of %d", &took, &needed), 2) << first;
    EXPECT_GT(took, 0) << first;
    EXPECT_EQ(took, needed) << first;
    EXPECT_NE(first.find("host: the factory after its rebuild: under construction 0, drone ports 0, can be enabled 1\n"),
              std::string::npos)
        << first;
    EXPECT_NE(tickLines(first).find(" hash "), std::string::npos) << first;
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A ship station filled from a storage flies its cargo to a receiving station, whose loader
// empties it into a second storage, and comes back; the section, hashes included, alike in
// every run.
TEST(HeadlessHost, ADroneShipCarriesOreToAReceivingStationAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: drone-ship station ");
        const size_t end = output.find('\n', output.find("host: in 15 seconds the drone ship carried ", from));
        return from == std::string::npos || end == std::string::npos ? std::string() : output.substr(from, end - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("40 blocks east: placed\n"), std::string::npos) << first;
    EXPECT_NE(first.find("host: the ship flies to \"East harbour\" once it has waited 4 seconds with cargo or is full; "
                         "60 ore stocked: yes\n"),
              std::string::npos)
        << first;
    for (const char* seen : {"host:   ship station charging, ", "host:   ship station flying out, ",
                             "receiving station ready (2)", "host:   ship station returning, "}) {
        EXPECT_NE(first.find(seen), std::string::npos) << seen << "\n" << first;
    }
    EXPECT_EQ(first.find("host: in 15 seconds the drone ship carried 0 ore"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native"), std::string::npos) << first;
    EXPECT_NE(tickLines(first), "");
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A train of a locomotive and an appended wagon runs over 30 track pieces to their end, a
// loading station links the middle piece, the wagon is decoupled and demolished; the
// section, hashes included, alike in every run.
TEST(HeadlessHost, RunsATrainToTheEndOfItsTracksAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: trains: 30 track pieces");
        const size_t demolished = output.find("host: trains: the wagon demolished", from);
        const size_t end = output.find("host:   trains ", demolished);
        return from == std::string::npos || demolished == std::string::npos || end == std::string::npos
                   ? std::string()
                   : output.substr(from, output.find('\n', end) + 1 - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    for (const char* seen : {"host: trains: 30 track pieces shown from x -56 to 63 (y 150, z -20)\n",
                             "[native info] LINKED TRACKS (0)\n", "[native info] LINKED TRACKS (1)\n",
                             "wagon appended behind it: yes\n", ": 2 vehicles, speed 4, front end on piece ",
                             ": 2 vehicles, speed 0, front end on piece 0 slot 0\n", "host:   trains 2, vehicles shown 2\n",
                             "host:   trains 1, vehicles shown 1\n"}) {
        EXPECT_NE(first.find(seen), std::string::npos) << seen << "\n" << first;
    }
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_NE(tickLines(first), "");
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A freight elevator over the base links, carries ore up and plates down, and both
// storages change: alike in every run.
TEST(HeadlessHost, RunsAFreightElevatorBothWaysAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: freight elevator parts ");
        size_t last = from;
        for (size_t at = from; at != std::string::npos; at = output.find("host:   freight elevator: ", at + 1)) {
            last = at;
        }
        return from == std::string::npos ? std::string() : output.substr(from, output.find('\n', last) + 1 - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    for (const char* seen : {"11 levels above, ore below (40) and plates above (20) stored: yes\n",
                             "bottom state 2, top state 2, containers 1 up and 1 down;"}) {
        EXPECT_NE(first.find(seen), std::string::npos) << seen << "\n" << first;
    }
    const size_t lastLine = first.rfind("host:   freight elevator: ");
    unsigned oreAbove = 0;
    unsigned platesLeft = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + first.find("storage above ", lastLine), "storage above %u ore, plates storage %u",
                          &oreAbove, &platesLeft),
              2)
        << first;
    EXPECT_GT(oreAbove, 0u) << first;
    EXPECT_LT(platesLeft, 20u) << first;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_NE(tickLines(first), "");
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A minecart depot in a pit, switched on with a rail miner and 8 track items: it starts up,
// its miner drills west and lays all 8 pieces, the minecarts bring the vein's ore home to the
// storage through the loaders, then the miner waits for tracks until the depot is switched
// off and everything comes home; the section, hashes included, alike in every run.
TEST(HeadlessHost, AMinecartDepotDrillsLaysTracksAndHaulsOreAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: minecart depot ");
        const size_t end = output.find("host: the minecart depot is off again: ", from);
        return from == std::string::npos || end == std::string::npos
                   ? std::string()
                   : output.substr(from, output.find('\n', end) + 1 - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    for (const char* seen : {"a rail miner and 8 track items: placed\n",
                             "host:   depot display 2 (timer 301), miner state 0, miner at x 100.00, 2 pieces, "
                             "minecarts 0 to the depot and 0 back, storage 0 ore\n",
                             "host:   depot display 1 (timer 0), miner state 4, drilling, miner at x ",
                             ", 10 pieces, minecarts 0 to the depot and 1 back, storage 64 ore\n",
                             "host:   depot display 1 (timer 0), miner state 4, missing tracks, miner at x 64.02, 10 "
                             "pieces, minecarts 0 to the depot and 0 back, storage 64 ore\n",
                             "host:   depot display 3 (timer ",
                             "host:   depot display 0 (timer 0), miner state 0, missing tracks, miner home, 10 pieces, "
                             "minecarts 0 to the depot and 0 back, storage 64 ore\n",
                             "host: the minecart depot is off again: yes\n"}) {
        EXPECT_NE(first.find(seen), std::string::npos) << seen << "\n" << first;
    }
    // The ore arrives while the miner is still out laying pieces.
    EXPECT_NE(first.find(", 5 pieces, minecarts 0 to the depot and 0 back, storage 31 ore\n"), std::string::npos)
        << first;
    // The minecarts drawn on the line: some second shows loaded ones under way to the depot,
    // some later one empty ones running back.
    int mostToDepot = 0;
    int mostBack = 0;
    for (size_t at = first.find(" pieces, minecarts "); at != std::string::npos;
         at = first.find(" pieces, minecarts ", at + 1)) {
        int toDepot = 0;
        int back = 0;
        ASSERT_EQ(std::sscanf(first.c_str() + at, " pieces, minecarts %d to the depot and %d back", &toDepot, &back), 2)
            << first.substr(at, 80);
        mostToDepot = std::max(mostToDepot, toDepot);
        mostBack = std::max(mostBack, back);
    }
    EXPECT_GT(mostToDepot, 0) << first;
    EXPECT_GT(mostBack, 0) << first;
    EXPECT_EQ(first.find("[native"), std::string::npos) << first;
    EXPECT_NE(tickLines(first), "");
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// The base station's furnaces served by hand, an auto smelter, a greenhouse and an item
// dissolver fed by loaders: their figures, alike in every run.
TEST(HeadlessHost, RunsTheSmallFactoriesAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: _base_auto_smelter line at ");
    ASSERT_NE(from, std::string::npos) << first;
    const std::vector<std::string> factoryLines = {"host: _base_", "host: small factories ", "host:   base station ",
                                                   "host: in 20 seconds "};
    const std::string lines = linesStarting(first.substr(from), factoryLines);
    EXPECT_NE(lines.find("host: _base_greenhouse line at (-20, 175, 47) east: 6e00000000000001, placed\n"
                         "host: _base_item_dissolver line at (-20, 175, 50) east: 6300000000000001, placed\n"
                         "host: small factories stocked: yes\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("host: in 20 seconds the base station gave 79 items, the auto smelter 9 plates, the "
                         "greenhouse 8 spores\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("auto smelter 28.4/min, errorState 0; greenhouse 25.3/min, errorState 0; dissolver took "
                         "75.8/min, state 2\n"),
              std::string::npos)
        << lines;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: _base_auto_smelter line at ")), factoryLines), lines)
            << run;
    }
}

// A smelter on a pole grid, fed by a biomass burner over two poles, makes about 30 plates a
// minute at full satisfaction; the section, hashes included, alike in every run.
TEST(HeadlessHost, PowersASmelterFromABiomassBurnerAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: powered smelter at ");
        const size_t end = output.find('\n', output.find("host: the powered smelter made ", from));
        return from == std::string::npos || end == std::string::npos ? std::string() : output.substr(from, end - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("host:   line pole-smelter: joined (kind 0)\n"), std::string::npos) << first;
    EXPECT_NE(first.find("2000 ms recipe set: yes, 50 biomass quick-inserted into the burner: yes\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("satisfaction 10000, drawn 5.0 kJ; burner: biomass 49, stored 5.0 kJ, used 5.0 kJ"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("host: the powered smelter made 29 plates in 60 seconds: 29.0 plates per minute at "
                         "satisfaction 10000"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("[native"), std::string::npos) << first;
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A solar panel and a battery on a pole with an assembler: the panel follows the sun from 30
// to 90 degrees, the battery fills with the surplus; a cut line splits the grid and joining
// it again makes one, alike in every run.
TEST(HeadlessHost, PowersAnAssemblerFromTheSunAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: solar power at ");
        const size_t end = output.find('\n', output.find("host: line pole-panel joined again: ", from));
        return from == std::string::npos || end == std::string::npos ? std::string() : output.substr(from, end - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("host:   lines pole-panel, pole-battery, pole-assembler: joined; one pole grid: yes\n"),
              std::string::npos)
        << first;
    // 30 degrees: 27.999 kJ/s, short of the assembler's 30 kJ/s while it crafts; 90 degrees: 60 kJ/s.
    EXPECT_NE(first.find("host:   panel 27.9990 kJ/s (in the sun), battery 0.00 of 100.00 kJ, grid satisfaction 9332"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("host:   panel 60.0000 kJ/s (in the sun), battery "), std::string::npos) << first;
    const size_t cut = first.find("host: line pole-panel cut: yes; pole grid of the pole ");
    ASSERT_NE(cut, std::string::npos) << first;
    unsigned long long poleGrid = 0;
    unsigned long long panelGrid = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + cut, "host: line pole-panel cut: yes; pole grid of the pole %llu, of the panel %llu",
                          &poleGrid, &panelGrid),
              2);
    EXPECT_NE(poleGrid, panelGrid);
    const size_t again = first.find("host: line pole-panel joined again: yes; pole grid of the pole ");
    ASSERT_NE(again, std::string::npos) << first;
    ASSERT_EQ(std::sscanf(first.c_str() + again,
                          "host: line pole-panel joined again: yes; pole grid of the pole %llu, of the panel %llu",
                          &poleGrid, &panelGrid),
              2);
    EXPECT_EQ(poleGrid, panelGrid);
    EXPECT_EQ(first.find("[native"), std::string::npos) << first;
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// A drone miner on the surface ore sends its drones out and its ore over a loader, a belt and
// a second loader into a storage, alike in every run.
TEST(HeadlessHost, RunsADroneMinerAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: drone miner ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find(", east of it loader, belt, loader, storage: placed\n", from), std::string::npos) << first;
    const std::vector<std::string> minerLines = {"host:   drone miner: ", "host: the drone miner brought "};
    const std::string lines = linesStarting(first.substr(from), minerLines);
    EXPECT_NE(lines.find("host: the drone miner brought "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("host: the drone miner brought 0 ore"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        const size_t againFrom = again.find("host: drone miner ");
        ASSERT_NE(againFrom, std::string::npos) << run;
        EXPECT_EQ(linesStarting(again.substr(againFrom), minerLines), lines) << run;
    }
}

// An ore-vein miner drives its rail through the vein's shell to the core, and its minecarts,
// depot, belt and loader take the ore into a storage, alike in every run.
TEST(HeadlessHost, RunsAnOreVeinMinerAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: ore vein with its core at ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find(", west of it belt, loader, storage: placed\n", from), std::string::npos) << first;
    const std::vector<std::string> minerLines = {"host:   ore-vein miner: ", "host: the ore-vein miner mined "};
    const std::string lines = linesStarting(first.substr(from), minerLines);
    // It mines the shell (state 1), ships by minecart, and ends at the core (state 5)
    // without mining fluid.
    EXPECT_NE(lines.find("step state 1 (error 0)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("minecarts loaded 1"), std::string::npos) << lines;
    EXPECT_NE(lines.find("step state 5 (error 0), rail 3 blocks"), std::string::npos) << lines;
    EXPECT_NE(lines.find("at the core it lacks mining fluid\n"), std::string::npos) << lines;
    // What it mines each second: the shell's hits, never fewer in all than a second before,
    // until both steps are through; the stored ore follows.
    int32_t before = 0;
    int32_t seconds = 0;
    for (size_t at = lines.find("ore-vein miner: mined "); at != std::string::npos;
         at = lines.find("ore-vein miner: mined ", at + 1)) {
        int32_t now = 0;
        int32_t all = 0;
        ASSERT_EQ(std::sscanf(lines.c_str() + at, "ore-vein miner: mined %*d ore this second, %d of the shell's %d", &now,
                              &all),
                  2)
            << lines;
        EXPECT_GE(now, before) << lines;
        before = now;
        ++seconds;
    }
    EXPECT_EQ(seconds, 30) << lines;
    EXPECT_EQ(before, 120) << lines;
    EXPECT_NE(lines.find("host: the ore-vein miner mined 120 ore and brought 120 in 30 seconds"), std::string::npos)
        << lines;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        const size_t againFrom = again.find("host: ore vein with its core at ");
        ASSERT_NE(againFrom, std::string::npos) << run;
        EXPECT_EQ(linesStarting(again.substr(againFrom), minerLines), lines) << run;
    }
}

// A pumpjack on the start reservoir pumps its gas from the first second; a fracking tower
// over the ore-vein miner's vein drills two cells down to it and then pumps water into it;
// the section, hashes included, alike in every run.
TEST(HeadlessHost, DrillsForGasAndIntoTheOreVeinAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: pumpjack ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find("water pipe: placed\n", from), std::string::npos) << first.substr(from);
    const std::vector<std::string> drillLines = {"host:   pumpjack: ", "host: tick "};
    const std::string lines = linesStarting(first.substr(from), drillLines);
    // About 6 l a second: its rate a minute since the start climbs towards 360 l.
    EXPECT_NE(lines.find("host:   pumpjack: state 0, drill depth 1, gas 359.2 l per minute, reservoir 752.1 l;"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("fracking tower: state 4, drill state 6, 1 cells drilled"), std::string::npos) << lines;
    EXPECT_NE(lines.find("fracking tower: state 0, drill state 0, 1 cells drilled"), std::string::npos) << lines;
    EXPECT_NE(lines.find("mining fluid 0.007 l last tick"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        const size_t againFrom = again.find("host: pumpjack ");
        ASSERT_NE(againFrom, std::string::npos) << run;
        EXPECT_EQ(linesStarting(again.substr(againFrom), drillLines), lines) << run;
    }
}

// Once the first research is done the sky platform's upgrade takes five gears from the sales
// item warehouse, opens the sales, sells gears for credits at the selling ticks and the
// drones carry the credits down into the currency warehouse; the section, hashes included,
// alike in every run.
TEST(HeadlessHost, SellsGearsThroughTheSkyPlatformAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: sales item warehouse ");
    ASSERT_NE(from, std::string::npos) << first;
    const std::string section = first.substr(from);
    EXPECT_NE(section.find("for gears (answer 0) and sales currency warehouse 7100000000000001 for credits (answer 0) "
                           "at (-26, 185, 72); the player loads 50 gears into the item warehouse\n"
                           "host: sky platform upgrade Sky trade started: yes\n"),
              std::string::npos)
        << section;
    const std::vector<std::string> skyLines = {"host:   sky platform: ", "host: sale at ", "host: tick "};
    const std::string lines = linesStarting(section, skyLines);
    EXPECT_NE(lines.find("Sky trade under way, progress 0.000, 0 of 5 gears delivered; stored 0 gears, 0 credits; "
                         "warehouses: 50 gears, 0 credits\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("5 of 5 gears delivered"), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: sale at tick 45000: today 10 gears sold for 30 credits\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: sale at tick 49500: today 44 gears sold for 132 credits\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Sky trade complete, progress 0.000, 0 of 5 gears delivered; stored 0 gears, 104 credits"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("warehouses: 1 gears, 20 credits\n"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        const size_t againFrom = again.find("host: sales item warehouse ");
        ASSERT_NE(againFrom, std::string::npos) << threads;
        EXPECT_EQ(linesStarting(again.substr(againFrom), skyLines), lines) << threads;
    }
}

// A research station fed by a loader and powered through a pole researches the first
// research in ten seconds, then the endless one level by level, each level a pack more;
// the section, hashes included, alike in every run.
TEST(HeadlessHost, ResearchesAtAStationAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: research station ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find("(stocked), powered through a pole by a burner generator: lines joined, burner fuelled yes\n",
                         from),
              std::string::npos)
        << first.substr(from);
    const std::vector<std::string> researchLines = {"host: research ", "host:   research ", "host: tick "};
    const std::string lines = linesStarting(first.substr(from), researchLines);
    EXPECT_NE(lines.find("host:   research Research basics: progress 0.098; station: state 4, 3 science packs, buffer 3; "),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("host:   research Research basics: progress 1.000; station: state 4, 3 science packs, buffer "
                         "200; plates produced 119, items crafted 1\n"
                         "host: research Research basics complete\n"
                         "host: research Mining research made active at level 0\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("host: research Mining research made active at level 1\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("host:   research Mining research: progress 0.333;"), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: research Mining research made active at level 3\n"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        const size_t againFrom = again.find("host: research station ");
        ASSERT_NE(againFrom, std::string::npos) << threads;
        EXPECT_EQ(linesStarting(again.substr(againFrom), researchLines), lines) << threads;
    }
}

// A buddy kennel by the base makes its buddy on its inner corner cell; the buddy walks out
// and roams while the player keeps simulation enabled, holds still while the player holds
// it and answers the player's chats; the section, hashes included, alike in both runs.
TEST(HeadlessHost, RoamsABuddyAroundItsKennelAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: buddy kennel ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find(" at (8, 133, 8); its buddy 75", from), std::string::npos) << first.substr(from, 200);
    EXPECT_NE(first.find(" shown at (9, 133, 9)\n", from), std::string::npos) << first.substr(from, 200);
    const std::vector<std::string> buddyLines = {"host:   buddy ", "host:   the player ", "host: tick "};
    const std::string lines = linesStarting(first.substr(from), buddyLines);
    // Held for 300 ticks: five steps show the holder (the render word may carry a chat's
    // talking flag beside the held state).
    const std::string held = ", held by ";
    const std::string nobody = ", held by 0000000000000000";
    size_t heldSteps = 0;
    for (size_t at = lines.find(held); at != std::string::npos; at = lines.find(held, at + 1)) {
        heldSteps += lines.compare(at, nobody.size(), nobody) != 0 ? 1 : 0;
    }
    EXPECT_EQ(heldSteps, 5u) << lines;
    // Three chats, each with the next of the four voice lines, while the buddy keeps calm.
    for (const std::string line : {"line 0; ", "line 1; ", "line 2; "}) {
        EXPECT_NE(lines.find("host:   the player chats with the buddy: a voice line (1), " + line), std::string::npos)
            << lines;
    }
    // It leaves the kennel's cell and goes on roaming.
    EXPECT_EQ(lines.find("host:   buddy at (9, 133, 9)"), lines.find("host:   buddy at ")) << lines;
    EXPECT_NE(lines.find("host:   buddy at (12, 133, 1"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    const std::string again = runHost("--threads 8 --desync --ticks 120");
    const size_t againFrom = again.find("host: buddy kennel ");
    ASSERT_NE(againFrom, std::string::npos) << again;
    EXPECT_EQ(linesStarting(again.substr(againFrom), buddyLines), lines);
}

// A floor of 3 x 3 walkway tiles with a ramp east of its middle: its rim railed, its middle
// open, the corner pieces where the ramp's railings meet the floor's; three escalator pieces
// joined in a row; a door opened and locked, whose locked use sends 1012. Alike in every run.
TEST(HeadlessHost, RailsAWalkwayFloorJoinsEscalatorsAndLocksADoorAlikeInEveryRun) {
    const auto section = [](const std::string& output) {
        const size_t from = output.find("host: walkways: ");
        const size_t end = output.find("host:   escalator states:", from);
        return from == std::string::npos || end == std::string::npos
                   ? std::string()
                   : output.substr(from, output.find('\n', end) + 1 - from);
    };
    const std::string first = section(runHost("--threads 1 --desync --ticks 120"));
    ASSERT_FALSE(first.empty());
    for (const char* seen : {"host:   walkway railings, row z+0: 10 8 9\n", "host:   walkway railings, row z+1: 2 0 48\n",
                             "host:   walkway railings, row z+2: 6 4 5\n", "host:   ramp railings 7\n",
                             "host:   escalator states: 1 0 2; door locked (opened, locked, then used), messages: "
                             "1012\n"}) {
        EXPECT_NE(first.find(seen), std::string::npos) << seen << "\n" << first;
    }
    EXPECT_EQ(first.find("[native "), std::string::npos) << first;
    EXPECT_EQ(section(runHostAgain("--threads 1 --desync --ticks 120")), first);
    EXPECT_EQ(section(runHost("--threads 8 --desync --ticks 120")), first);
}

// The beacon's pod breaks its roof and lands with a crater and debris in the corners; the
// scanner goes from its own chunk into ring 1, one chunk every 2 seconds; the sign's text
// reads back; the section, hashes included, alike in every run.
TEST(HeadlessHost, CallsDownAPodAndScansChunksAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: world features ");
    ASSERT_NE(from, std::string::npos) << first;
    const std::string scene = first.substr(from);
    EXPECT_NE(scene.find("switched on: yes (code 0)"), std::string::npos) << scene;
    EXPECT_NE(scene.find("21 bytes read back \"Drop zone: keep clear\", auto size 1 from 6 to 24"),
              std::string::npos)
        << scene;
    const std::vector<std::string> featureLines = {"host:   pod: ", "host: tick "};
    const std::string lines = linesStarting(scene, featureLines);
    EXPECT_NE(lines.find("pod: called 1, landed 0, crater 1, last layer destroyed 0, roof parts destroyed 0, 0 debris"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("pod: called 1, landed 1, crater 1, last layer destroyed 230, roof parts destroyed 4,"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("scanner: ring 0, chunk 00000002fffffffc at 0.49, 0 chunks scanned"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("scanner: ring 1, chunk 00000003fffffffd at 0.98, 5 chunks scanned"), std::string::npos)
        << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        const size_t againFrom = again.find("host: world features ");
        ASSERT_NE(againFrom, std::string::npos) << run;
        EXPECT_EQ(linesStarting(again.substr(againFrom), featureLines), lines) << run;
    }
}

// The monument's three stages (1 s, 2 s, none) are delivered, started and finished in turn;
// the lab, finished at once, takes its science packs from the loader; the tower runs on full
// power from its burner; every run alike.
TEST(HeadlessHost, RaisesAMonumentFillsALabAndPowersARadioTowerAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: super buildings at ");
    ASSERT_NE(from, std::string::npos) << first;
    const std::string scene = first.substr(from);
    EXPECT_NE(scene.find(" at level 1, state 4, fed by a loader from a storage of 8 science packs (stocked); radio "
                         "tower 6600000000000001 joined to a burner through a pole: yes, biomass: yes, switched on: "
                         "yes (code 0, message 0)\n"),
              std::string::npos)
        << scene;
    const std::vector<std::string> sceneLines = {"host:   monument", "host: tick "};
    const std::string lines = linesStarting(scene, sceneLines);
    for (const char* expected :
         {"monument: level -1, state 2, 0 ms left; research lab: 8 science packs; radio tower: state 1, 100 % power\n"
          "host: tick ",
          "monument: level 0, state 2, 1000 ms left;", "monument: stage finished, level 1\n",
          "monument: stage started, state 4, level 2\n"}) {
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;
    }
    for (const std::string run : {"--threads 1 --desync --ticks 120", "--threads 8 --desync --ticks 120"}) {
        const std::string again = run == "--threads 1 --desync --ticks 120" ? runHostAgain(run) : runHost(run);
        const size_t againFrom = again.find("host: super buildings at ");
        ASSERT_NE(againFrom, std::string::npos) << run;
        EXPECT_EQ(linesStarting(again.substr(againFrom), sceneLines), lines) << run;
    }
}

// A transport drone port beside the end consumer carries its frames up to the sky platform,
// whose hangar asks for 12: each second the frames offered, aboard and stored, the stored
// rising in steps of a drone's load until the hangar is complete; at the end the end
// consumer's tasks, nothing on the way. The section, slots included, alike in every run.
TEST(HeadlessHost, DronesCarryTheEndConsumersFramesToTheSkyPlatformAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const size_t from = first.find("host: logistics: the end consumer ");
    ASSERT_NE(from, std::string::npos) << first;
    EXPECT_NE(first.find(", the sky platform's hangar asks for 12 frames: started\n", from), std::string::npos)
        << first.substr(from, 300);
    const std::vector<std::string> logisticsLines = {"host: tick ", "host:   logistics slot at tick ", "host:   frames: ",
                                                     "[native info] LEM DEBUG FOR ENTITY ", "PASSIVE PROVIDERS:",
                                                     "[PasProv("};
    const std::string lines = linesStarting(first.substr(from), logisticsLines);
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(lines, "host:   logistics slot at tick "), 60u) << lines;
    EXPECT_EQ(count(lines, "host:   frames: "), 60u) << lines;
    // Frames go aboard; the stored never fall and reach the hangar's 12 a load at a time.
    std::vector<int> stored;
    bool aboard = false;
    for (size_t at = lines.find("host:   frames: "); at != std::string::npos;
         at = lines.find("host:   frames: ", at + 1)) {
        int offered = -1;
        int inFlight = -1;
        int kept = -1;
        ASSERT_EQ(std::sscanf(lines.c_str() + at, "host:   frames: %d offered, %d in flight, %d stored", &offered,
                              &inFlight, &kept),
                  3)
            << lines.substr(at, 120);
        EXPECT_GE(inFlight, 0) << lines.substr(at, 120);
        aboard = aboard || inFlight > 0;
        stored.push_back(kept);
    }
    ASSERT_EQ(stored.size(), 60u);
    EXPECT_TRUE(aboard) << lines;
    EXPECT_EQ(stored.front(), 0) << lines;
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end())) << lines;
    std::vector<int> steps = stored;
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    EXPECT_EQ(steps, (std::vector<int>{0, 4, 8, 12})) << lines;
    EXPECT_NE(lines.find("host:   frames: 2 offered, 0 in flight, 12 stored at the sky platform (hangar complete); "
                         "drones available 3, busy 0\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(count(lines, " (_base_al_end_consumer)\nPASSIVE PROVIDERS:\n[PasProv("), 1u) << lines;
    EXPECT_EQ(count(lines, "(available:_base_frame/2), (inc_transports:0/res_items:0)]"), 1u) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: logistics: the end consumer ")), logisticsLines), lines)
            << threads;
    }
    // Without desync detection the slot is not read; the tasks are printed all the same.
    const std::string plain = runHost("--threads 1 --ticks 120");
    EXPECT_EQ(plain.find("host:   logistics slot"), std::string::npos);
    EXPECT_EQ(count(plain, "[native info] LEM DEBUG FOR ENTITY "), 1u);
}

TEST(HeadlessHost, LaysAPipeWhoseWaterSpreadsAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    EXPECT_NE(first.find("host: placed 20 pipe cells from (-10, 150, 40) east\n"
                         "host: the first pipe cell is filled with water: 100.000 l\n"),
              std::string::npos)
        << first;
    // Each second the hash, then the three cells; 100 litres end shared among the 20.
    const std::vector<std::string> fluidLines = {"host: tick ", "host:   pipe litres: "};
    const std::string lines = linesStarting(first.substr(first.find("host: placed 20 pipe cells")), fluidLines);
    EXPECT_NE(lines.find("host: tick 688 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: tick 1228 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host:   pipe litres: first 5.000, middle 5.000, last 5.001\n"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        EXPECT_EQ(linesStarting(again.substr(again.find("host: placed 20 pipe cells")), fluidLines), lines);
    }
}

TEST(HeadlessHost, PumpsPondWaterIntoATankAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string start = "host: a pipe intake in the pond";
    ASSERT_NE(first.find(start), std::string::npos) << first;
    EXPECT_NE(first.find("host: a modular tank with 1 tower(s) and 1 top(s): capacity 1500 l\n"
                         "host: the segment of the first pipe holds 7 buildings (the pump joins both runs)\n"),
              std::string::npos)
        << first;
    // Each second the hash, then the intake, the pump, the tank and the segment.
    const std::vector<std::string> machineLines = {"host: tick ", "host:   intake box "};
    const std::string lines = linesStarting(first.substr(first.find(start)), machineLines);
    EXPECT_NE(lines.find("host: tick 1288 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: tick 1828 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host:   intake box water 2.000 l; pump enabled 1, grid power 2; tank "), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("; segment: 1 element(s), first water\n"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        EXPECT_EQ(linesStarting(again.substr(again.find(start)), machineLines), lines);
    }
}

// A boiler against the intake run's tank burns the biomass a loader brings and boils the
// water into a tank of steam; the section, hashes included, alike in every run.
TEST(HeadlessHost, BoilsTheIntakeRunsWaterIntoSteamAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string start = "host: a boiler at ";
    const std::string end = "host: the boiler filled its tank with ";
    const auto section = [&](const std::string& output) {
        const size_t from = output.find(start);
        const size_t to = output.find('\n', output.find(end, from));
        return from == std::string::npos || to == std::string::npos ? std::string{}
                                                                    : output.substr(from, to + 1 - from);
    };
    const std::string boiling = section(first);
    ASSERT_FALSE(boiling.empty()) << first;
    EXPECT_NE(boiling.find("(-3, 150, 43) against the intake run's tank, a steam tank north of it, fed biomass from a "
                           "storage through loaders: placed\nhost: 20 biomass stored for the boiler: yes\n"),
              std::string::npos)
        << boiling;
    const std::string lines = tickLines(boiling);
    EXPECT_NE(lines.find("host: tick 1888 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: tick 2428 hash "), std::string::npos) << lines;
    // The loader keeps three biomass in the boiler; the steam leaves at the full 120 l/s
    // from the second second on: the rate since the start climbs towards 7200 l a minute.
    EXPECT_NE(boiling.find("host:   boiler: worked 1, biomass 3, water 59.76 l, steam box 2.00 l; steam tank 234.00 l, "
                           "7020 l of steam per minute\n"),
              std::string::npos)
        << boiling;
    EXPECT_NE(boiling.find("steam tank 1194.00 l, 7164 l of steam per minute\n"), std::string::npos) << boiling;
    EXPECT_NE(boiling.find("host: the boiler filled its tank with 1194.0 l of steam in 10 seconds: 7164 l per minute\n"),
              std::string::npos)
        << boiling;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        EXPECT_EQ(section(again), boiling) << threads;
    }
}

TEST(HeadlessHost, RunsABlastFurnaceOnAConvertersHotAirAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string start = "host: a resource converter ";
    const size_t from = first.find(start);
    ASSERT_NE(from, std::string::npos) << first;
    const std::string scene = first.substr(from);
    EXPECT_NE(scene.find(" with their modules, pipes, a tank and an ore belt: 21 of 21 placed\n"
                         "host: the grid of 5 floor blocks over the converter's power module and the ore loader: "
                         "laid\n"),
              std::string::npos)
        << scene;
    EXPECT_NE(scene.find("host: enabling the blast furnace without a mode: no, code 3011\n"
                         "host: mode set: yes; converter enabled: yes (code 0); furnace enabled: yes (code 0)\n"),
              std::string::npos)
        << scene;
    // Each second the hash, the furnace and the converter; then the shutdown's countdown.
    const std::vector<std::string> productionLines = {"host: tick ", "host:   furnace ", "host:   shutdown: ",
                                                      "host: disabling the blast furnace"};
    const std::string lines = linesStarting(scene, productionLines);
    // Ore comes slower than the furnace melts: it releases a load when its hopper holds 20
    // ore, then its molten xenoferrite flows at 50 l a second.
    EXPECT_NE(lines.find("host:   furnace 1000.0 degrees, content 0.00 of 10, hopper "), std::string::npos) << lines;
    // The molten metal a minute since the start, the first load four seconds in.
    EXPECT_NE(lines.find("molten 172 l in the tank, 1291 l per minute; converter rate 1.00\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("host: disabling the blast furnace: yes (code 0)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("host:   shutdown: running, "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host:   shutdown: over, 0 of "), std::string::npos) << lines;
    // Its slag leaves for the output module's slag box as the shutdown starts.
    EXPECT_NE(lines.find("it cools for 240 ticks with 307 l of slag to drain\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("slag in the furnace 0 l, drained 307 l, 0.0 degrees, enabled 0\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find(" 0.0 degrees, enabled 0\n"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    for (const std::string threads : {"1", "8"}) {
        const std::string arguments = "--threads " + threads + " --desync --ticks 120";
        const std::string again = threads == "1" ? runHostAgain(arguments) : runHost(arguments);
        EXPECT_EQ(linesStarting(again.substr(again.find(start)), productionLines), lines);
    }
}

TEST(HeadlessHost, EnablesAModularFactoryOnlyWithItsModulesAndRemovesAPlatformsStruts) {
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string start = "host: enabling the modular factory: no, code 3001\n";
    const size_t from = first.find(start);
    ASSERT_NE(from, std::string::npos) << first;
    const std::string modular = first.substr(from);
    EXPECT_NE(modular.find(start +
                           "host: placed a factory module and a fabricator module on its roof: both attached\n"
                           "host: enabling the modular factory: yes\n"
                           "host: the factory's modules: 1 factory module(s), 1 fabricator module(s)\n"
                           "host: the player demolishes the modular factory: no, message 2020\n"
                           "host: disabling the modular factory: yes\n"
                           "host: the player demolishes the modular factory: no, message 3004\n"
                           "host: pushed the modular factory with its two modules to rebuild it: start code 1\n"),
              std::string::npos)
        << modular;
    // Rebuilding what stands costs the fixed amount of the first module's first item; the
    // modules placed directly are new to the standing tree.
    const std::string rebuild =
        "host: starting the rebuild: code 1\n"
        "host: the rebuild needs: 10 _base_xenoferrite_plates (0 delivered)\n"
        "host: construction object 0: box at (-40, 180, -40) of (5, 3, 5), root box, type 0\n"
        "host: construction object 1: box at (-40, 183, -40) of (2, 2, 2), root box, type 1\n"
        "host: construction object 2: box at (-37, 183, -37) of (2, 2, 2), root box, type 1\n"
        "host: the factory: under construction 1, enabled 0, can be enabled 0, dismantling 0, drone ports 0\n"
        "host: stopped the rebuild: under construction 0, can be enabled 1\n"
        "host: placed a strut platform ";
    EXPECT_NE(modular.find(rebuild), std::string::npos) << modular;
    EXPECT_NE(modular.find("its struts removed: state 3\n"), std::string::npos) << modular;
    const std::string lines = tickLines(modular);
    EXPECT_NE(lines.find("host: tick 2488 hash "), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    const std::string again = runHost("--threads 8 --desync --ticks 120");
    EXPECT_EQ(tickLines(again.substr(again.find(start))), lines);
    EXPECT_NE(again.find(rebuild), std::string::npos) << again;
}

// The panels a player opens on the base: a quick insert into a storage, the assembler's
// colour, switch, general data and boxes, the statistics and the spawn height; alike in
// every run.
TEST(HeadlessHost, OpensTheBuildingPanelsAlikeInEveryRun) {
    const std::string start = "host: placed a storage ";
    const std::string end = "host: a character spawns at the origin at height ";
    const auto panels = [&](const std::string& output) {
        const size_t from = output.find(start);
        const size_t to = output.find(end, from);
        return from == std::string::npos || to == std::string::npos
                   ? std::string()
                   : output.substr(from, output.find('\n', to) + 1 - from);
    };
    const std::string first = runHost("--threads 1 --desync --ticks 120");
    const std::string lines = panels(first);
    ASSERT_FALSE(lines.empty()) << first;
    EXPECT_NE(lines.find(" at (-4, 133, 3)\n"
                         "host: the player puts one plate into it; the player holds 40 plates, the storage 1\n"
                         "host: the player quick-inserts into the storage: yes; the player holds 0 plates, the "
                         "storage 41\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("host: the assembler's colour is set to (200, 120, 40); 1 colour record(s) sent\n"
                         "host: reset to its template's colour: (255, 255, 255)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(" (assembler), at (1, 133, 3), centre (2.5, 134.5, 4.5), orientation 0, item mode 0\n"
                         "host:   box 0: from (1, 133, 3) size (3, 3, 3)\n"),
              std::string::npos)
        << lines;
    // Every building the game constructed is counted in its category, for good: the counts
    // add up to the buildings standing and those the scenes demolished.
    const size_t statistics = lines.find("host: building statistics: ");
    ASSERT_NE(statistics, std::string::npos) << lines;
    unsigned long long buildings = 0;
    unsigned long long parts = 0;
    int consumed = 0;
    ASSERT_EQ(std::sscanf(lines.c_str() + statistics,
                          "host: building statistics: %llu buildings, %llu building parts, built by category:%n",
                          &buildings, &parts, &consumed),
              2)
        << lines;
    const char* cursor = lines.c_str() + statistics + consumed;
    long long sum = 0;
    for (int category = 0; category < 16; ++category) {
        int counter = -1;
        int used = 0;
        ASSERT_EQ(std::sscanf(cursor, " %d%n", &counter, &used), 1) << lines;
        EXPECT_GE(counter, 0) << category;
        // The sample uses nine categories.
        if (category >= 9) {
            EXPECT_EQ(counter, 0) << category;
        }
        sum += counter;
        cursor += used;
    }
    long long built = -1;
    long long demolished = -1;
    ASSERT_EQ(std::sscanf(cursor, " (%lld built, %lld of them demolished since)", &built, &demolished), 2) << lines;
    EXPECT_EQ(built, sum) << lines;
    EXPECT_GT(buildings, 200u) << lines;
    // What the scenes took away by then: the storage, the pole on the drone port and what
    // the modular factory's rebuild replaced.
    EXPECT_EQ(demolished, 4) << lines;
    // The base station stands at the origin.
    EXPECT_NE(lines.find(end + "137\n"), std::string::npos) << lines;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    EXPECT_EQ(panels(runHost("--threads 8 --desync --ticks 120")), lines);
}

TEST(HeadlessHost, RegistersTheSampleContentAndPrintsASummary) {
    const std::string output = runHost("--threads 1 --desync --ticks 120");
    EXPECT_NE(output.find("host: world registered: terrain block types 11, world layers 1, liquids 1, biomes 2, "
                          "biome layers 2, noise channels 19, ore types 2, reservoir types 2, decor types 8, "
                          "special world objects 1\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("host: content registered: items 31, elements 8, crafting tags 3, crafting recipes 10, "
                          "blast-furnace modes 1, buildings 94 (0 warnings, 0 errors)\n"),
              std::string::npos)
        << output;
    // Hand crafting: the assembler's chain of plates, gears and rods, then the assembler.
    EXPECT_NE(output.find("host: assembler queued, its ore taken at once; left: 2 xenoferrite ore, 4 technum ore\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("host: tick 2: crafting xenoferrite gears (5 sub-crafts owed to this step)\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("host: assembler crafted by tick 29"), std::string::npos) << output;
    EXPECT_NE(output.find("host: character holds: 2 xenoferrite ore, 4 technum ore, 1 rods, 1 assemblers\n"),
              std::string::npos)
        << output;
    // Items passed between the player and a second character, slot by slot.
    EXPECT_NE(output.find("host: the partner splits one technum ore back into the player's slot 9\n"
                          "host:   player holds [0] 2 Xenoferrite ore, [2] 1 Technum rods, [3] 1 Assembler, "
                          "[9] 1 Technum ore\n"
                          "host:   partner holds [0] 10 Xenoferrite plates, [5] 3 Technum ore\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("host: the player quick-takes everything from the partner\n"
                          "host:   player holds [0] 2 Xenoferrite ore, [1] 10 Xenoferrite plates, [2] 1 Technum rods, "
                          "[3] 1 Assembler, [4] 4 Technum ore\n"
                          "host:   partner holds nothing\n"),
              std::string::npos)
        << output;
    // The start area around the origin, streamed in as the game starts a new world.
    EXPECT_NE(output.find("host: requested the start area: 64 chunks from (-4, -4) to (3, 3)\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("host: start area ready: 64 of 64 chunks generated and in the simulation after 121 polls ("),
              std::string::npos)
        << output;
    // Then meshed: the 6 x 6 chunks inside it have their neighbours.
    EXPECT_NE(output.find("host: meshed 36 chunks of the start area (28 without all their neighbours): "),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("[native error]"), std::string::npos) << output;
    EXPECT_NE(output.find("host: done\n"), std::string::npos) << output;
}

TEST(HeadlessHost, WritesTheStartAreasResourceMapUnderTemp) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlund_host_resource_map_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string output = runHost("--resource-map --threads 2", folder);
    // The 8 x 8 start area and one more row of z: 8 chunks beyond what the start made.
    EXPECT_NE(output.find("host: resource map of 8 x 8 chunks requested\n"), std::string::npos) << output;
    EXPECT_NE(output.find("(8 chunks generated for it)"), std::string::npos) << output;
    EXPECT_EQ(output.find("[native error]"), std::string::npos) << output;
    std::vector<std::filesystem::path> maps;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Temp")) {
        maps.push_back(entry.path());
    }
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].filename().string().rfind("map_resources_", 0), 0u);
    std::ifstream file(maps[0], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // 8 x 8 pixels of 3 bytes, rows of 24 bytes after the 54-byte headers.
    ASSERT_EQ(bytes.size(), 54u + 8 * 24);
    EXPECT_EQ(std::string(bytes.data(), 2), "BM");
    EXPECT_EQ(bytes[18], 8);
    EXPECT_EQ(bytes[22], 8);
    EXPECT_EQ(bytes[28], 24);
    std::filesystem::remove_all(folder);
}

// A benchmark factory of five cells: the chunks east of the start area are generated for it,
// its cells make plates, and the hashes, buildings and plates are alike in every run.
TEST(HeadlessHost, BuildsABenchmarkFactoryWhoseCellsMakePlatesAlikeInEveryRun) {
    const std::string arguments = "--desync --benchmark-factory 5 1 1 --ticks 3600";
    const std::string first = runHost("--threads 1 " + arguments);
    EXPECT_NE(first.find("host: benchmark factory of 5 x 1 x 1 cells requested\n"), std::string::npos) << first;
    // Chunks x 0 to 6 and z 0 to 2; the start area holds x 0 to 3.
    EXPECT_NE(first.find("(9 chunks generated for it)\n"), std::string::npos) << first;
    EXPECT_NE(first.find("[native info] BenchmarkFactory COMPLETE!"), std::string::npos) << first;
    EXPECT_NE(first.find("host: running the factory unpaced for 60 seconds, 5 last containers\n"), std::string::npos)
        << first;
    EXPECT_NE(first.find("host:   255 buildings and 2250 building parts, "), std::string::npos) << first;
    const std::string counts = linesStarting(first, {"host:   255 buildings"});
    const size_t last = counts.rfind("building parts, ");
    ASSERT_NE(last, std::string::npos) << counts;
    EXPECT_GT(std::stoi(counts.substr(last + 16)), 0) << counts;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native warning]"), std::string::npos) << first;
    const auto alike = [](const std::string& output) { return tickLines(output) + linesStarting(output, {"host:   2"}); };
    EXPECT_EQ(alike(runHostAgain("--threads 1 " + arguments)), alike(first));
    EXPECT_EQ(alike(runHost("--threads 8 " + arguments)), alike(first));
}

// The measuring tools after the start area: the chunk profile from its editor button, the
// bare tick, the dictionary, a stamped line, ticks and the reserved areas; sizes, sums and
// hashes alike in every run.
TEST(HeadlessHost, RunsTheProfilingToolsAlikeInEveryRun) {
    const std::string first = runHost("--threads 1 --desync --profile");
    EXPECT_NE(first.find("host: chunk profile run from its editor button; profiler samples: ChunkProfilingSystem, "
                         "ChunkProfilingSystem_RunProfile, compression_zstd, compression_rle, bitpacking_rle, "
                         "decompression_zstd, decompression_rle, compress_rle_std\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("[native info] ChunkCount: 64, ZSTD Size: "), std::string::npos) << first;
    EXPECT_NE(first.find("host: 100000 do-nothing buildings made; 600 updates took "), std::string::npos) << first;
    EXPECT_NE(first.find("host: native dictionary of 100000 keys: insertNative "), std::string::npos) << first;
    EXPECT_NE(first.find("host: stamped at (10, 200, 40) east: storage, output loader, belt, input loader, "
                         "assembler: placed\n"
                         "host: 20 of 20 ore into the storage, 1 onto the belt, 0 into the assembler\n"
                         "host: assembler destroyed; the player got 1 assembler back\n"),
              std::string::npos)
        << first;
    // The drone port's take-off column.
    EXPECT_NE(first.find("host: supply drone port stamped south of the line: placed\n"), std::string::npos) << first;
    EXPECT_NE(first.find("host: _dbg_reservedAreas drew 1 boxes into debug queue 6\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("[native error]"), std::string::npos) << first;
    const auto alike = [](const std::string& output) {
        return tickLines(output) +
               linesStarting(output, {"[native info] ChunkCount:", "host:   dictionary sum", "host: stamped",
                                      "host: 20 of", "host: assembler destroyed", "host: _dbg_reservedAreas"});
    };
    EXPECT_EQ(alike(runHostAgain("--threads 1 --desync --profile")), alike(first));
    EXPECT_EQ(alike(runHost("--threads 8 --desync --profile")), alike(first));
}

// The lines of a run that start with one of the prefixes, in order.
std::string linesStarting(const std::string& output, const std::vector<std::string>& prefixes) {
    std::string lines;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        for (const std::string& prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                lines += line;
                break;
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Every error line of the output starts with the text.
void expectOnlyErrorsStarting(const std::string& output, const std::string& text) {
    for (size_t at = output.find("[native error]"); at != std::string::npos; at = output.find("[native error]", at + 1)) {
        EXPECT_EQ(output.compare(at, text.size(), text), 0) << output.substr(at, output.find('\n', at) - at);
    }
}

// What another reader of the format, a python script given the saved file, prints of it;
// the script stands beside the file.
std::string decodedByPython(const std::string& script, const std::string& file) {
    const std::string path = file + ".decode.py";
    std::ofstream(path) << script;
    int status = 0;
    const std::string decoded = commandOutput("/usr/bin/python3 '" + path + "' '" + file + "'", status);
    EXPECT_EQ(status, 0) << decoded;
    return decoded;
}

// The production and miner scenes of the saved base were placed and saved at work: a
// producer crafting, drones in flight, the ore-vein miner's minecarts out, the blast furnace
// in the middle of its shutdown and the minecart depot's minecarts under way both to the
// depot and back to the miner; their records as another reader of the format sees them in
// the file.
void expectSavedProductionAtWork(const std::string& output, const std::string& file) {
    for (const char* placed : {"host: furnace line at (-20, 175, 40) east: ", "host: _base_auto_smelter line at ",
                               "host: _base_greenhouse line at ", "host: _base_item_dissolver line at ",
                               "host: drone miner "}) {
        const size_t at = output.find(placed);
        ASSERT_NE(at, std::string::npos) << placed;
        EXPECT_NE(output.substr(at, output.find('\n', at) - at).find("placed"), std::string::npos)
            << output.substr(at, output.find('\n', at) - at);
    }
    EXPECT_NE(output.find("host: ore vein with its core at "), std::string::npos) << output;
    EXPECT_NE(output.find("host: disabling the blast furnace: yes"), std::string::npos) << output;
    const std::string decode =
        "import msgpack, sys\n"
        "d = msgpack.unpackb(open(sys.argv[1], 'rb').read(), strict_map_key=False)\n"
        "b = d['buildingManagerData']\n"
        "def buffers(records, *keys):\n"
        "    return sorted({(len(r),) + tuple(len(r[k]['vec_slots']) for k in keys) for r in records})\n"
        "p = b['vec_producers']\n"
        "print('producers crafting', any(r['isInternallyProducing'] for r in p), buffers(p, 'itemBuffer_input', "
        "'itemBuffer_output'))\n"
        "print('auto producers', buffers(b['vec_autoProducers'], 'itemBuffer_input', 'itemBuffer_output'))\n"
        "print('greenhouses', buffers(b['vec_greenhouses'], 'itemBuffer_input', 'itemBuffer_output'))\n"
        "print('dissolvers', buffers(b['vec_dissolverData'], 'itemBuffer'))\n"
        "o = b['vec_oreVeinMinerData'][0]\n"
        "carts = o['minecartBeltLine_toDepot']['vec_minecarts'] + o['minecartBeltLine_toMiner']['vec_minecarts']\n"
        "print('ore-vein miner', len(o), list(o['miningStepAABB']), len(o['itemBuffer_depot']['vec_slots']), "
        "'minecarts out', len(carts) > 0, 'minecart keys', all(tuple(c) == ('nodeId', 'itemTemplateId', 'count', "
        "'emptySlotsAfterMinecart') for c in carts))\n"
        "m = b['vec_droneMiners'][0]\n"
        "print('drone miner', len(m), 'drones in flight', any(x['operationState'] in (1, 3) for x in "
        "m['vec_miningDrones']), len(m['vec_navArray']) == m['navArraySize'] == 27 ** 3)\n"
        "f = b['vec_blastFurnaces'][0]\n"
        "print('blast furnace', len(f), 'mid-shutdown', bool(f['shutdownProcedureActive']) and "
        "0 < f['shutdownTimer_ticksLeft'] < f['shutdownTimer_ticksTotal'])\n"
        "t = b['vec_minecartDepots'][0]\n"
        "print('minecart depot hauling both ways', len(t['vec_minecartsToDepot']) > 0, "
        "len(t['vec_minecartsToMiner']) > 0)\n"
        "c = b['vec_resourceConverter'][0]\n"
        "print('resource converter', len(c), len(c['inputBuffer_content']), len(c['outputBuffer_content']))\n";
    EXPECT_EQ(decodedByPython(decode, file),
              "producers crafting True [(10, 8, 8)]\n"
              "auto producers [(10, 1, 8)]\n"
              "greenhouses [(10, 5, 1)]\n"
              "dissolvers [(9, 1)]\n"
              "ore-vein miner 24 ['x0', 'y0', 'z0', 'wx', 'wy', 'wz', 'x1', 'y1', 'z1'] 3 minecarts out True "
              "minecart keys True\n"
              "drone miner 15 drones in flight True True\n"
              "blast furnace 18 mid-shutdown True\n"
              "minecart depot hauling both ways True True\n"
              "resource converter 12 8 8\n");
}

// The power and fluid scenes stand in the saved game: every building of them placed, joined
// and stocked before the ticks that run ahead of the save.
void expectSavedPowerAndFluidScenes(const std::string& output) {
    EXPECT_NE(output.find("host: the saved power and fluid scenes: energy grid yes, power lines yes, powered smelter "
                          "yes, solar power yes, pipe yes, intake run yes, boiler yes, pumpjack yes\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("host: a modular tank with 1 tower(s) and 1 top(s)"), std::string::npos) << output;
    EXPECT_NE(output.find("host:   burner, pole and pumpjack joined by power lines: yes; biomass in the burner: yes\n"),
              std::string::npos)
        << output;
}

TEST(HeadlessHost, SavesItsBaseLoadsItIntoAFreshGameAndPlaysOnWithTheSameHashes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlund_host_roundtrip_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "base.sav").string();
    // Every building hashed every tick: the two streams differ wherever the loaded game does.
    const std::string roundtrip = "--desync --hash-all --roundtrip 120 --save '" + file + "'";
    const std::string output = runHost("--threads 2 " + roundtrip);
    EXPECT_NE(output.find("host: the saved base: base station, 10 conveyors, a tree "), std::string::npos) << output;
    EXPECT_NE(output.find("host: roundtrip equal\n"), std::string::npos) << output;
    // The loaded game, saved again before it ticks, writes the very document it was read from.
    EXPECT_NE(output.find("host: roundtrip: saved again at once: the same bytes\n"), std::string::npos) << output;
    EXPECT_NE(output.find("host: restored base: base station, 10 of 10 conveyors, the tree\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("[native error]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[native warning]"), std::string::npos) << output;
    // The loader, balancer, the belt into a modular factory's belt input and both assembly
    // lines (the second with its producer, painter, splitter, merger and end consumer) are
    // under way when the game is saved.
    EXPECT_NE(output.find("host: placed a balancer "), std::string::npos) << output;
    EXPECT_NE(output.find(" and 3 conveyors into its belt input from "), std::string::npos) << output;
    EXPECT_NE(output.find(" 20 rails\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Unhandled serialization"), std::string::npos) << output;
    // So is the modular factory, with its modules, enabled, beside the strut platform, and a
    // research station at work, whose research the loaded game makes active again.
    EXPECT_NE(output.find("host: the saved modular factory enabled again: yes\n"), std::string::npos) << output;
    EXPECT_NE(output.find("host: research Research basics made active at level 0\n"), std::string::npos) << output;
    // And the super buildings: the monument's second stage under way, the lab and the tower.
    EXPECT_NE(output.find("host: the saved monument at level 0, state 2, 2000 ms left\n"), std::string::npos)
        << output;
    // And a buddy kennel whose buddy roams through the save and the load.
    EXPECT_NE(output.find("host: the saved buddy kennel 72"), std::string::npos) << output;
    // And a minecart depot switched on with its rail miner among the production scenes.
    EXPECT_NE(output.find("a rail miner and 8 track items: placed\nhost: the minecart depot is switched on\n"),
              std::string::npos)
        << output;
    expectSavedPowerAndFluidScenes(output);
    // And the logistics under way: a drone ship flies out while a second waits behind it in
    // their receiver's queue, supply drones carry material to a construction site its
    // construction drone is to build, and the warehouse recycles rubble.
    const std::string logistics = linesStarting(output, {"host: the saved logistics after "});
    EXPECT_NE(logistics.find(" ticks: the first flying out, the second queued; construction drone "),
              std::string::npos)
        << output;
    EXPECT_EQ(logistics.find(" 0 supply drones busy"), std::string::npos) << logistics;
    EXPECT_EQ(logistics.find(" 0 of 60 rubble left"), std::string::npos) << logistics;
    // Both streams: the saving game's 600 ticks and the loaded game's same 600, from the
    // tick after the save, wherever the scenes before it left the clock.
    const std::string all = tickLines(output);
    const size_t runsOn = output.find("host: roundtrip: the saving game runs on\n");
    ASSERT_NE(runsOn, std::string::npos) << output;
    const std::string lines = tickLines(output.substr(runsOn));
    const std::string firstTick = lines.substr(0, lines.find(" hash ") + 6);
    ASSERT_EQ(firstTick.rfind("host: tick ", 0), 0u) << lines;
    const size_t loadedAt = lines.find(firstTick, 1);
    ASSERT_NE(loadedAt, std::string::npos) << lines;
    EXPECT_EQ(lines.substr(0, loadedAt), lines.substr(loadedAt));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1200);
    // The sun is the host's: set again after the load, the panel gives what it gave in the
    // game that saved, and every tick hashes alike.
    EXPECT_NE(output.find("host: a solar panel and a battery on a pole at (-60, 190, 110), the sun at 30 degrees: "
                          "placed and joined\n"),
              std::string::npos)
        << output;
    const std::string panel = linesStarting(output, {"host: the solar panel gives "});
    EXPECT_NE(panel.find("host: the solar panel gives 27.9990 kJ/s (in the sun)"), std::string::npos) << panel;
    EXPECT_EQ(std::count(panel.begin(), panel.end(), '\n'), 2);
    EXPECT_EQ(panel.substr(0, panel.find('\n') + 1), panel.substr(panel.find('\n') + 1));
    // The load names what it restored, class by class.
    EXPECT_NE(output.find("host: restored "), std::string::npos) << output;
    EXPECT_NE(output.find(" buildings, by class (id tag:count): "), std::string::npos) << output;
    expectSavedProductionAtWork(output, file);
    EXPECT_EQ(tickLines(runHostAgain("--threads 2 " + roundtrip)), all);
    EXPECT_EQ(tickLines(runHost("--threads 1 " + roundtrip)), all);
    EXPECT_EQ(tickLines(runHost("--threads 8 " + roundtrip)), all);
    std::filesystem::remove_all(folder);
}

// No ticks before the save: it is taken at once, and the check runs as after any other count.
TEST(HeadlessHost, ARoundtripOfNoTicksSavesAtOnce) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlund_host_roundtrip0_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string output = runHost("--threads 2 --desync --roundtrip 0 --save '" + (folder / "base.sav").string() + "'");
    EXPECT_NE(output.find("host: roundtrip: the saving game runs on\n"), std::string::npos) << output;
    EXPECT_NE(output.find("host: roundtrip equal\n"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n') > 1200, true);
    std::filesystem::remove_all(folder);
}

TEST(HeadlessHost, SavesAfterTheRunAndPlaysTheSavedGameInPlaceOfANewOne) {
    // A folder of this process's own: test runs of other trees may save at the same time.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlund_host_savegame_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "game.sav").string();
    const std::string saving = runHost("--threads 2 --seed 99 --save '" + file + "'");
    const std::string savedLine = "host: saved " + std::to_string(std::filesystem::file_size(file)) + " bytes\n";
    EXPECT_NE(saving.find(savedLine), std::string::npos) << saving;
    // Seed, next tick, the two inventories, the sun, the active research and its level, and
    // the 32-byte chunk library block.
    EXPECT_EQ(std::filesystem::file_size(file + ".host"), 7u * 8 + 32);
    // The only errors name the classes whose records are not kept yet, once each.
    expectOnlyErrorsStarting(saving, "[native error] Unhandled serialization for entity type: ");

    // What the saving run printed of its world and characters, the loading run prints too.
    const std::vector<std::string> summary = {"host: start area: ", "host: character player holds ",
                                              "host: character partner holds "};
    const std::string worldLines = linesStarting(saving, summary);
    EXPECT_NE(worldLines.find("host: start area: 64 chunks, "), std::string::npos) << worldLines;
    EXPECT_NE(worldLines.find("host: character player holds [0] 1 Floor, [1] 20 Conveyor, [2] 49 Technum rods, "),
              std::string::npos)
        << worldLines;
    EXPECT_NE(worldLines.find("host: character partner holds nothing, crafting nothing\n"), std::string::npos)
        << worldLines;
    const std::string loading = runHost("--threads 1 --desync --ticks 120 --load '" + file + "'");
    EXPECT_EQ(linesStarting(loading, summary), worldLines) << loading;
    EXPECT_NE(loading.find("host: initialising (seed 99, 1 worker threads)\n"), std::string::npos) << loading;
    EXPECT_NE(loading.find(" 64 chunks joined the simulation, tick 53952 next\n"), std::string::npos) << loading;
    EXPECT_EQ(loading.find("host: requested the start area"), std::string::npos) << loading;
    EXPECT_EQ(loading.find("host: assembler queued"), std::string::npos) << loading;
    // Segments whose pieces belong to classes not kept yet are dissolved.
    expectOnlyErrorsStarting(loading, "[native error] BuildingManager::initFromSavegame: segment ");
    EXPECT_NE(loading.find("host: restored base: base station, 10 of 10 conveyors, no tree\n"), std::string::npos)
        << loading;
    const std::string lines = tickLines(loading);
    EXPECT_NE(lines.find("host: tick 54011 hash "), std::string::npos) << lines;
    EXPECT_NE(lines.find("host: tick 54071 hash "), std::string::npos) << lines;
    EXPECT_EQ(tickLines(runHostAgain("--threads 1 --desync --ticks 120 --load '" + file + "'")), lines);
    EXPECT_EQ(tickLines(runHost("--threads 8 --desync --ticks 120 --load '" + file + "'")), lines);

    // Another reader of the format takes the document as it stands (a painter's colour map
    // is keyed by integers).
    const std::string decode =
        "import msgpack, sys\n"
        "d = msgpack.unpackb(open(sys.argv[1], 'rb').read(), strict_map_key=False)\n"
        "print(len(d), list(d)[0], list(d)[-1])\n"
        "print(d['version_major'], d['version_minor'], d['version_revision'])\n"
        "print(len(d['entityManagerData']['lastUsedId']), len(d['chunkSystemData']['vec_chunks']))\n"
        "print(sorted(c['characterName'] for c in d['characterManagerData']['vec_characters']))\n"
        "print(d['longChunkSystemData']['saveDataVersion'], d['oreVeinSystemDataV2']['saveDataVersion'])\n"
        "print(type(d['chunkSystemData']['vec_chunks'][0]['bin_mapData']).__name__)\n";
    EXPECT_EQ(decodedByPython(decode, file),
              "15 version_major critterSystemData\n"
              "1 2 3\n"
              "256 64\n"
              "['partner', 'player']\n"
              "2 16\n"
              "bytes\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
