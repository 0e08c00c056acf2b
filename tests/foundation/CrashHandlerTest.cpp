// The crash handling. A real crash ends the process, so every crash runs in a child
// with a data folder of its own: this test binary again, running the disabled test
// CrashChild.DISABLED_Run in the mode the parent names, or, where the C library's heap
// is broken on purpose, the crash child built without sanitizers.
#include <gmock/gmock.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <regex.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/CrashHandler.h"
#include "foundation/PluginManager.h"
#include "foundation/QuorLogManager.h"
#include "foundation/platform/Folders.h"
#include "foundation/platform/Modules.h"
#include "support/NativeHost.h"

namespace fs = std::filesystem;

// Read by runChild, which hands the child a changed copy.
extern char** environ;

namespace {

// ---- the child side -------------------------------------------------------------

std::string childOut() {
    // The parent sets this to a new folder for each child; the fallback serves a run of the
    // disabled test by hand.
    const char* out = std::getenv("VORLUND_CRASH_OUT");
    return out != nullptr ? out : "/tmp";
}

// Each call of the exception callback appends its text and a end marker.
void recordExceptionCallback(const char* text, int32_t length) {
    // Appending keeps the text of an earlier call, so the parent can count calls. The file is
    // closed on return, which puts the text on disk before the signal ends the process.
    std::ofstream file(childOut() + "/callback.txt", std::ios::app);
    file << std::string(text, static_cast<size_t>(length)) << "<end of call>\n";
}

// Global, because a signal handler gets no argument through which the test body could pass it the
// jump target.
sigjmp_buf hostRecovery;
int hostHandlerCalls = 0;

// A host that survives access violations: its handler jumps back past the fault.
void hostSegvHandler(int) {
    ++hostHandlerCalls;
    // Returning would run the faulting instruction again. The jump also restores the signal mask
    // that sigsetjmp saved; otherwise SIGSEGV would stay blocked and the second fault would kill
    // the child.
    siglongjmp(hostRecovery, 1);
}

// The job callback of the worker mode: the fault is raised from a queued job while the main thread
// sleeps.
void onExecute(int32_t) {
    using TriggerFn = void (*)();
    NativeHost::fn<TriggerFn>("exceptionHandler_triggerException")();
}

// The recursion has to use real stack. Noinline, the volatile array and the addition after the
// call keep each level's frame of at least 512 bytes alive, so 8 MiB last for fewer than 16384
// levels. The end at INT32_MAX would need about 1 TiB and is not reached.
__attribute__((noinline)) int overflowStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == INT32_MAX) {
        return 0;
    }
    return overflowStack(depth + 1) + frame[0];
}

using RegisterExceptionFn = void (*)(ExceptionCallback);
using RegisterExecuteFn = void (*)(JobExecuteCallback);
using TriggerFn = void (*)();
using QueueJobFn = int32_t (*)(int32_t, int32_t);
using RandomNextFn = uint64_t (*)(void*);

// Differs from the other exit codes of the child, so that checkTracedChild can tell a refused
// trace from a failure and skip the case.
constexpr int EXIT_NOT_TRACEABLE = 77;

// Runs only when runCrashChild asks for it by filter and enables disabled tests. The error and
// hostHandler modes exit by themselves with a code; the other modes must die by a signal, and
// reaching the end gives 99.
TEST(CrashChild, DISABLED_Run) {
    const std::string mode = std::getenv("VORLUND_CRASH_MODE") != nullptr ? std::getenv("VORLUND_CRASH_MODE") : "";
    // Comes before anything that can fault. From here on a signal stops the child until awaitChild
    // lets it continue.
    if (std::getenv("VORLUND_CRASH_TRACED") != nullptr && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
        _exit(EXIT_NOT_TRACEABLE);
    }
    // Installed before the library is initialised, so that the library's crash handling finds it
    // as the handler already in place.
    if (mode == "hostHandler") {
        struct sigaction action{};
        action.sa_handler = hostSegvHandler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
    }
    NativeHost::fn<RegisterExceptionFn>("registerNativeCB_unityExceptionHandler")(recordExceptionCallback);
    NativeHost::initialize();
    auto trigger = NativeHost::fn<TriggerFn>("exceptionHandler_triggerException");
    if (mode == "trigger") {
        trigger();
    } else if (mode == "error") {
        // Ordinary bad host input: logged as an error, and the game goes on.
        NativeHost::fn<RandomNextFn>("DeterministicRandomWrapper_next")(nullptr);
        // The message has to be there exactly once; a missing or repeated one makes the child exit
        // with 12.
        const size_t logged = NativeHost::countMessage(
            "DeterministicRandomWrapper_next: not a random number generator of the library", 2);
        NativeHost::cleanup();
        _exit(logged == 1 ? 0 : 12);
    } else if (mode == "hostHandler") {
        // The first return is 0 and leads into the fault. The handler then jumps back here with 1,
        // the branch is skipped and the child goes on.
        if (sigsetjmp(hostRecovery, 1) == 0) {
            trigger();
        }
        // The second fault shows that the host's handler is still reached after a crash was
        // logged, while the parent expects only one log.
        if (sigsetjmp(hostRecovery, 1) == 0) {
            trigger();
        }
        NativeHost::cleanup();
        // A wrong count shows in the code: one handler call gives 11.
        _exit(hostHandlerCalls == 2 ? 0 : 10 + hostHandlerCalls);
    } else if (mode == "assert") {
        // A second initialisation without cleanup finds the job queue still there.
        NativeHost::initialize();
    } else if (mode == "uncaught") {
        // Nothing catches on a thread of its own.
        std::thread([] { throw std::runtime_error("escaped"); }).join();
    } else if (mode == "worker") {
        // The callback must be in the table before the job is queued, since running the job calls
        // it.
        NativeHost::fn<RegisterExecuteFn>("JobSystem_RegisterExecuteCallback")(onExecute);
        NativeHost::fn<QueueJobFn>("JobSystem_QueueJob")(0, 0);
        // Keeps the process alive while the job faults on another thread.
        sleep(30);
    } else if (mode == "overflow") {
        overflowStack(0);
    }
    _exit(99);  // the crash did not end the process
}

// ---- the parent side ------------------------------------------------------------

struct ChildResult {
    // The raw value from waitpid, to be read with the WIFEXITED and WIFSIGNALED family of macros.
    int status = 0;
    // The child outlived its deadline and was killed.
    bool hung = false;
    // How often a traced child stopped for a breakpoint trap.
    int trapStops = 0;
    // Lies inside outFolder, so removing that folder clears both.
    fs::path dataFolder;
    fs::path outFolder;
};

// A tracer of the child, named as the thread that traces shows it. A debugger keeps the
// breakpoint traps to itself; a tracer such as strace passes every signal on.
struct Tracer {
    const char* name;  // null: the test binary's own name, no debugger
    bool passesTraps;
};

// A crash ends the child within seconds; a hang is a failure, not a stuck test.
constexpr auto CHILD_DEADLINE = std::chrono::seconds(30);

// Names the calling thread for one scope: a traced child reads its tracer's name.
class ScopedThreadName {
public:
    // A null name leaves the thread's name as it is, though it is still saved and set again at the
    // end.
    explicit ScopedThreadName(const char* name) {
        prctl(PR_GET_NAME, saved_, 0, 0, 0);
        if (name != nullptr) {
            prctl(PR_SET_NAME, name, 0, 0, 0);
        }
    }
    ~ScopedThreadName() { prctl(PR_SET_NAME, saved_, 0, 0, 0); }

private:
    // The kernel writes at most 16 bytes including the terminator; the array is zeroed and one
    // longer.
    char saved_[17] = {};
};

// Waits for the child, tracing it when a tracer is given, and kills it at the deadline.
void awaitChild(pid_t pid, const Tracer* tracer, ChildResult& result) {
    // The steady clock keeps the deadline right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + CHILD_DEADLINE;
    for (;;) {
        // Without blocking, waitpid returns 0 while the child has nothing to report, so the loop
        // can check the deadline every 10 ms.
        const pid_t done = waitpid(pid, &result.status, WNOHANG);
        if (done == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // Collects the killed child so that no zombie remains; the status now says
                // SIGKILL, which is why callers look at hung first.
                waitpid(pid, &result.status, 0);
                result.hung = true;
                return;
            }
            usleep(10000);
            continue;
        }
        // An exit, a death by signal or a failed waitpid ends the wait. Only a traced child also
        // reports stops, and those go on below.
        if (done < 0 || !WIFSTOPPED(result.status)) {
            return;
        }
        const int signal = WSTOPSIG(result.status);
        // The child asks for tracing after its execve, so the trap that an exec causes under
        // ptrace does not appear in this count.
        result.trapStops += signal == SIGTRAP;
        // Everything except SIGTRAP goes back to the child. A SIGSEGV is therefore still delivered
        // and ends it, while a trap under a tracer with passesTraps false is dropped.
        const bool passed = signal != SIGTRAP || (tracer != nullptr && tracer->passesTraps);
        // Continuing with 0 discards the signal; any other number delivers it.
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(passed ? signal : 0)));
    }
}

// Starts the program named by the first argument with a data folder of its own and returns once it
// has ended. The caller removes outFolder when its checks are done.
ChildResult runChild(std::vector<std::string> arguments, const std::string& mode, const Tracer* tracer = nullptr) {
    ChildResult result;
    char folderTemplate[] = "/tmp/vorlund_crash_XXXXXX";
    // mkdtemp writes the unique name into the array, which therefore cannot be a string literal.
    result.outFolder = mkdtemp(folderTemplate);
    // Only a name at this point; the folder is not made here, and crashLogs takes a missing one as
    // no logs.
    result.dataFolder = result.outFolder / "data";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The inherited entries must go, because getenv returns the first of two entries with one
        // name and the child would use the parent's folder.
        if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("ASAN_OPTIONS=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + result.dataFolder.string());
    environment.push_back("VORLUND_CRASH_MODE=" + mode);
    environment.push_back("VORLUND_CRASH_OUT=" + result.outFolder.string());
    if (tracer != nullptr) {
        environment.push_back("VORLUND_CRASH_TRACED=1");
    }
    // The sanitizer must leave the fault signals to the library, as a release host does.
    environment.push_back(
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
        "use_sigaltstack=0:detect_leaks=0");
    // The pointers lead into the strings of the vector above, so that vector must not change until
    // execve has run.
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // Set before the fork, so the tracer has its name whenever the child looks, and kept until
    // awaitChild is done.
    ScopedThreadName tracerName(tracer != nullptr ? tracer->name : nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit noCore{0, 0};
        // These crashes are intended, so no core files are written for them.
        setrlimit(RLIMIT_CORE, &noCore);
        const int output = open((result.outFolder / "child.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // execve comes back only on failure. _exit then ends the copy of the parent without
        // running its exit handlers or flushing its buffers, and 98 tells this case from the 99 of
        // a child that did not crash.
        execve(argv[0], argv.data(), envp.data());
        _exit(98);
    }
    awaitChild(pid, tracer, result);
    return result;
}

// This test binary again, in the given mode.
ChildResult runCrashChild(const std::string& mode, const Tracer* tracer = nullptr) {
    // The link gives the running binary whatever the working directory is. The filter alone would
    // still pass over a disabled test, so both flags are needed.
    return runChild({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=CrashChild.DISABLED_Run",
                     "--gtest_also_run_disabled_tests"},
                    mode, tracer);
}

// A missing dump folder gives an empty list, which is what the tests expect of a child that logs
// nothing.
std::vector<fs::path> crashLogs(const fs::path& dataFolder) {
    std::vector<fs::path> logs;
    const fs::path dumps = dataFolder / "Zeltmarkon" / "Vorlund" / "CrashDumps";
    if (fs::exists(dumps)) {
        // Searches downwards because each log lies in a folder named after its stamp.
        for (const auto& entry : fs::recursive_directory_iterator(dumps)) {
            if (entry.is_regular_file()) {
                logs.push_back(entry.path());
            }
        }
    }
    return logs;
}

std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

size_t countOccurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on behind each match, so overlapping ones count once: "aa" is found once in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A file that cannot be opened gives an empty text, the same as no content.
std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream all;
    all << file.rdbuf();
    return all.str();
}

std::vector<std::string> callbackTexts(const fs::path& outFolder) {
    std::vector<std::string> calls;
    const std::string text = readFile(outFolder / "callback.txt");
    const std::string marker = "<end of call>\n";
    // Text after the last marker is left out, so a call cut off before its end does not count. A
    // missing file gives no calls.
    for (size_t start = 0, end; (end = text.find(marker, start)) != std::string::npos; start = end + marker.size()) {
        calls.push_back(text.substr(start, end - start));
    }
    return calls;
}

// Whole-text match of a POSIX extended expression; groups land in parts.
bool fullMatch(const std::string& text, const std::string& pattern, std::vector<std::string>* parts = nullptr) {
    regex_t expression;
    // The anchors are put around the pattern as text, so alternatives in it need a group of their
    // own: "a|b" would become "^a|b$".
    if (regcomp(&expression, ("^" + pattern + "$").c_str(), REG_EXTENDED) != 0) {
        ADD_FAILURE() << "bad pattern " << pattern;
        return false;
    }
    regmatch_t groups[10];
    const bool matched = regexec(&expression, text.c_str(), 10, groups, 0) == 0;
    if (matched && parts != nullptr) {
        parts->clear();
        // Entry 0 is the whole match and the groups follow, at most nine. The stamp pattern has
        // six groups and so yields seven parts.
        for (size_t i = 0; i <= expression.re_nsub && i < 10; ++i) {
            parts->push_back(text.substr(groups[i].rm_so, groups[i].rm_eo - groups[i].rm_so));
        }
    }
    regfree(&expression);
    return matched;
}

// Checks the whole layout of a crash log and returns its exception line.
std::string checkCrashLogLayout(const fs::path& log) {
    // The log's folder and the file carry the same stamp.
    const std::string stamp = log.parent_path().filename().string();
    EXPECT_EQ(log.filename().string(), stamp + ".txt");
    std::vector<std::string> parts;
    const std::string stampPattern = "VORLUND_CrashLog_([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2})";
    EXPECT_TRUE(fullMatch(stamp, stampPattern, &parts)) << stamp;
    // After a failed match the list is empty or too short; padding it lets the date check below
    // fail instead of reading past the end.
    parts.resize(7);

    const std::vector<std::string> lines = readLines(log);
    // Six heading lines, at least one stack frame and seven closing lines make 14.
    EXPECT_GE(lines.size(), 14u);
    if (lines.size() < 14) {
        return "";
    }
    EXPECT_EQ(lines[0], "Crashlog for VORLUND 1.2.3");
    // The date line must repeat the stamp: 20260305_070809 belongs to "2026-03-05, 07:08:09".
    EXPECT_EQ(lines[1], fmt::format("{}-{}-{}, {}:{}:{}", parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]));
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], std::string(41, '-'));
    EXPECT_EQ(lines[4], "\tStack trace");
    EXPECT_EQ(lines[5], std::string(41, '-'));
    // The frames start behind the six heading lines and run up to the exception line.
    size_t at = 6;
    while (at < lines.size() && lines[at].rfind("Exception ", 0) != 0) {
        // An address of 16 digits, an offset of 8, a module column at least 16 characters wide and
        // then the rest of the line.
        EXPECT_TRUE(fullMatch(lines[at], "0x[0-9a-f]{16} \\+0x[0-9a-f]{8} .{16,} .*")) << lines[at];
        ++at;
    }
    EXPECT_GT(at, 6u);
    // The trace is cut at 40 frames, which the overflow child would exceed by far.
    EXPECT_LE(at - 6, 40u);
    EXPECT_EQ(lines.size(), at + 7) << "exception line, module line, blank line and four register lines";
    if (lines.size() != at + 7) {
        return "";
    }
    // Modules are mapped at page boundaries, so with pages of 4096 bytes the last three hex digits
    // are zero.
    EXPECT_TRUE(fullMatch(lines[at + 1], "App/Lib \\(ModuleHandle\\) at 0x[0-9a-f]*000")) << lines[at + 1];
    EXPECT_EQ(lines[at + 2], "");
    const std::string r = "=[0-9a-f]{16}";
    EXPECT_TRUE(fullMatch(lines[at + 3], "RAX" + r + " RBX" + r + " RCX" + r + " RDX" + r)) << lines[at + 3];
    EXPECT_TRUE(fullMatch(lines[at + 4], "RSP" + r + " RBP" + r + " RDI" + r + " RSI" + r)) << lines[at + 4];
    EXPECT_TRUE(fullMatch(lines[at + 5], "R8 " + r + " R9 " + r + " R10" + r + " R11" + r)) << lines[at + 5];
    EXPECT_TRUE(fullMatch(lines[at + 6], "R12" + r + " R13" + r + " R14" + r + " R15" + r)) << lines[at + 6];
    // Twenty characters are "RSP=" and its 16 digits. A zero stack pointer would mean that the
    // registers of the fault did not reach the log.
    EXPECT_NE(lines[at + 4].substr(0, 20), "RSP=0000000000000000");
    return lines[at];
}

struct CrashCase {
    const char* mode;
    int signal;        // what ends the child
    const char* exceptionLine;  // pattern of the exception line
    const char* innermostFrame; // first line of the exception callback's text
};

TEST(CrashHandlerOwnProcess, ChildCrashWritesOneLogAndCallsTheHostOnce) {
    const CrashCase cases[] = {
        {"trigger", SIGSEGV, "Exception 0xc0000005 at 0x[0-9a-f]+\\(\\+0x[0-9a-f]+\\) in module libvorlund_native\\.so",
         "platform::writeToAddressZero () (at FaultSignals.cpp:"},
        {"assert", SIGTRAP, "Exception 0x80000003 at 0x[0-9a-f]+\\(\\+0x[0-9a-f]+\\) in module libvorlund_native\\.so",
         "QuorJobQueue::create () (at JobQueue.cpp:"},
        {"uncaught", SIGABRT, "Exception 0xe06d7363 at 0x[0-9a-f]+.*", "CrashHandlerTest.cpp:"},
        {"worker", SIGSEGV, "Exception 0xc0000005 at 0x[0-9a-f]+\\(\\+0x[0-9a-f]+\\) in module libvorlund_native\\.so",
         "platform::writeToAddressZero () (at FaultSignals.cpp:"},
        {"overflow", SIGSEGV, "Exception 0xc0000005 at 0x[0-9a-f]+\\(\\+0x[0-9a-f]+\\) in module tests_foundation",
         "overflowStack () (at CrashHandlerTest.cpp:"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        ChildResult child = runCrashChild(c.mode);
        // An exit status of 98 here means that the program could not be started, 99 that the mode
        // did not crash. A failed ASSERT leaves before the removal below, so the child's folder
        // with child.log stays.
        ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << WEXITSTATUS(child.status);
        EXPECT_EQ(WTERMSIG(child.status), c.signal);

        const std::vector<std::string> calls = callbackTexts(child.outFolder);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_THAT(calls[0], testing::HasSubstr(c.innermostFrame));
        // The crash handling's own frames must not show up in the text the host receives.
        EXPECT_EQ(calls[0].find("CreateCrashlog"), std::string::npos) << calls[0];
        EXPECT_EQ(calls[0].find("onFaultSignal"), std::string::npos) << calls[0];

        const std::vector<fs::path> logs = crashLogs(child.dataFolder);
        ASSERT_EQ(logs.size(), 1u);
        const std::string exceptionLine = checkCrashLogLayout(logs[0]);
        EXPECT_TRUE(fullMatch(exceptionLine, c.exceptionLine)) << exceptionLine;
        fs::remove_all(child.outFolder);
    }
}

// Stricter than the substring check above: the faulting function has to be the very first frame,
// and its caller has to begin a line of its own.
TEST(CrashHandlerOwnProcess, TriggerExceptionStackTextStartsAtTheFault) {
    ChildResult child = runCrashChild("trigger");
    const std::vector<std::string> calls = callbackTexts(child.outFolder);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("platform::writeToAddressZero () (at FaultSignals.cpp:", 0), 0u) << calls[0];
    EXPECT_THAT(calls[0], testing::HasSubstr("\nexceptionHandler_triggerException () (at UtilityExports.cpp:"));
    fs::remove_all(child.outFolder);
}

TEST(CrashHandlerOwnProcess, HostHandlerInstalledBeforeStillRunsAndOnlyTheFirstFaultIsLogged) {
    ChildResult child = runCrashChild("hostHandler");
    // The host's handler ran for both faults and the child ended normally.
    ASSERT_TRUE(WIFEXITED(child.status));
    // The child exits with 0 only when its handler was called exactly twice.
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_EQ(callbackTexts(child.outFolder).size(), 1u);
    EXPECT_EQ(crashLogs(child.dataFolder).size(), 1u);
    fs::remove_all(child.outFolder);
}

// What one traced child must show. The number in logs applies to the crash logs and to the calls
// of the exception callback alike.
struct TracedCase {
    const char* mode;
    Tracer tracer;
    int signal;  // 0: the child exits normally
    int trapStops;
    size_t logs;
};

void checkTracedChild(const TracedCase& c) {
    SCOPED_TRACE(fmt::format("{} traced by {}", c.mode, c.tracer.name != nullptr ? c.tracer.name : "strace"));
    ChildResult child = runCrashChild(c.mode, &c.tracer);
    // Where ptrace is refused the child leaves at once with this code. The skip returns from this
    // function only, and the loop of the test goes on with the next case.
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == EXIT_NOT_TRACEABLE) {
        GTEST_SKIP() << "tracing is not permitted here";
    }
    // Checked before the status, since a child killed at the deadline would otherwise look like
    // one that died of SIGKILL.
    ASSERT_FALSE(child.hung);
    if (c.signal == 0) {
        ASSERT_TRUE(WIFEXITED(child.status)) << "signal " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << WEXITSTATUS(child.status);
        EXPECT_EQ(WTERMSIG(child.status), c.signal);
    }
    EXPECT_EQ(child.trapStops, c.trapStops);
    EXPECT_EQ(crashLogs(child.dataFolder).size(), c.logs);
    EXPECT_EQ(callbackTexts(child.outFolder).size(), c.logs);
    fs::remove_all(child.outFolder);
}

// Only gdb and lldb count as debuggers: under strace a logged error is no break and a
// crash is logged; under a debugger nothing is logged, and a break it passes back to the
// process is still no crash.
TEST(CrashHandlerOwnProcess, OnlyARealDebuggerGetsTheBreakAndSuppressesTheLog) {
    // With no name given the tracer shows the test binary's name, so the error child must not
    // break. Under gdb the same error stops it once, and it exits with 0 whether the trap is
    // passed on or dropped. The trigger under gdb still dies by SIGSEGV but leaves no log.
    const TracedCase cases[] = {
        {"error", {nullptr, true}, 0, 0, 0},
        {"error", {"gdb", true}, 0, 1, 0},
        {"error", {"gdb", false}, 0, 1, 0},
        {"error", {"lldb-server", false}, 0, 1, 0},
        {"trigger", {nullptr, true}, SIGSEGV, 0, 1},
        {"trigger", {"gdb", false}, SIGSEGV, 0, 0},
    };
    for (const TracedCase& c : cases) {
        checkTracedChild(c);
    }
}

struct HeapCase {
    const char* mode;
    int signal;
    const char* exceptionLine;
};

void checkHeapCorruptionChild(const HeapCase& c) {
    SCOPED_TRACE(c.mode);
    // The separate program gets no further arguments; the mode reaches it through the environment.
    ChildResult child = runChild({VORLUND_CRASH_CHILD_PATH}, c.mode);
    // A hung child leaves no useful status, so its output goes into the failure message.
    ASSERT_FALSE(child.hung) << readFile(child.outFolder / "child.log");
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << WEXITSTATUS(child.status);
    EXPECT_EQ(WTERMSIG(child.status), c.signal);
    // Counts entries instead of finished calls, because this callback does not come back.
    EXPECT_EQ(countOccurrences(readFile(child.outFolder / "callback.txt"), "<entered>"), 1u);

    const std::vector<fs::path> logs = crashLogs(child.dataFolder);
    ASSERT_EQ(logs.size(), 1u);
    const std::string exceptionLine = checkCrashLogLayout(logs[0]);
    EXPECT_TRUE(fullMatch(exceptionLine, c.exceptionLine)) << exceptionLine;
    fs::remove_all(child.outFolder);
}

// A fault inside the allocator leaves the heap's lock held: the crash log needs no heap,
// and the host's callback, which allocates and so never returns, is ended by the
// watchdog. A corruption the heap detects itself aborts and is logged as one too.
TEST(CrashHandlerOwnProcess, HeapCorruptionWritesOneLogAndEndsByTheSignal) {
    // Both this abort and the uncaught exception above end by SIGABRT; the code in the exception
    // line is what separates them.
    const HeapCase cases[] = {
        {"heapFault", SIGSEGV, "Exception 0xc0000005 at 0x[0-9a-f]+\\(\\+0x[0-9a-f]+\\) in module libc\\.so\\.6"},
        {"heapAbort", SIGABRT, "Exception 0xc0000374 at 0x[0-9a-f]+\\(\\+0x[0-9a-f]+\\) in module libc\\.so\\.6"},
    };
    for (const HeapCase& c : cases) {
        checkHeapCorruptionChild(c);
    }
}

// ---- in-process pieces -----------------------------------------------------------

TEST(CrashHandlerOwnProcess, StampedNamesAndDateLineAndUnsetVersion) {
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, so this is 5 March 2026.
    utc.tm_year = 2026 - 1900;
    utc.tm_mon = 2;
    utc.tm_mday = 5;
    utc.tm_hour = 7;
    utc.tm_min = 8;
    utc.tm_sec = 9;
    platform::FixedText<64> stamp;
    crashLogStampedName(utc, stamp);
    EXPECT_EQ(stamp.view(), "VORLUND_CrashLog_20260305_070809");

    // The version lives in the global plugin manager, so it is put back for the tests that follow.
    const uint64_t saved[3] = {pluginManager.gameVersionMajor, pluginManager.gameVersionMinor,
                               pluginManager.gameVersionRevision};
    // All bits set is the largest 64-bit value and is printed in full as 18446744073709551615.
    pluginManager.gameVersionMajor = ~0ULL;
    pluginManager.gameVersionMinor = ~0ULL;
    pluginManager.gameVersionRevision = ~0ULL;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Written through the descriptor, past the stream's buffer; the rewind then brings the shared
    // file position back to the start for reading.
    writeCrashLog(fileno(file), platform::FaultContext{}, utc);
    std::rewind(file);
    char line[256];
    std::vector<std::string> lines;
    // fgets keeps the line end, hence the "\n" in the expected texts.
    while (std::fgets(line, sizeof(line), file) != nullptr && lines.size() < 3) {
        lines.emplace_back(line);
    }
    std::fclose(file);
    // Restored before the assertion on the lines, which may leave the test.
    pluginManager.gameVersionMajor = saved[0];
    pluginManager.gameVersionMinor = saved[1];
    pluginManager.gameVersionRevision = saved[2];
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Crashlog for VORLUND 18446744073709551615.18446744073709551615.18446744073709551615\n");
    EXPECT_EQ(lines[1], "2026-03-05, 07:08:09\n");
    EXPECT_EQ(lines[2], "\n");
}

// The crash handling breaks the time down itself; it must agree with the C library.
TEST(CrashHandlerOwnProcess, UtcTimeAgreesWithTheCLibrary) {
    // Edges of the calendar: the first day's last second and the next day's first, 29 February and
    // 1 March 2000, 28 February and 1 March 2100, which is no leap year, and the last second of
    // the year 9999.
    std::vector<std::time_t> times = {0, 59, 86399, 86400, 951782400, 951868800, 1772694489, 4107456000,
                                      4107542400, 253402300799};
    // Steps of 37 days and 12345 seconds shift the date and the time of day together. About 21,400
    // of them reach 2^36 seconds, past the year 4100.
    for (std::time_t t = 0; t < (std::time_t{1} << 36); t += 86400 * 37 + 12345) {
        times.push_back(t);
    }
    for (const std::time_t t : times) {
        std::tm expected{};
        ASSERT_NE(gmtime_r(&t, &expected), nullptr);
        std::tm utc{};
        ASSERT_TRUE(crashLogUtcTime(t, utc)) << t;
        EXPECT_EQ(std::tuple(utc.tm_year, utc.tm_mon, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec),
                  std::tuple(expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_hour, expected.tm_min,
                             expected.tm_sec))
            << t;
    }
    std::tm utc{};
    // Times before 1970 are refused, not converted.
    EXPECT_FALSE(crashLogUtcTime(-1, utc));
}

// The crash log's module column comes from the memory map, which also knows the modules
// loaded after initialisation; it must agree with the loader.
TEST(CrashHandlerOwnProcess, ModulesOfAddressesAgreeWithTheLoader) {
    // A local variable, so its address lies in the stack, which belongs to no module.
    int onTheHeap = 0;
    const uintptr_t addresses[] = {
        reinterpret_cast<uintptr_t>(NativeHost::library().get<void*>("initializeNativePlugin")),
        reinterpret_cast<uintptr_t>(&readLines),
        reinterpret_cast<uintptr_t>(&std::abort),
        reinterpret_cast<uintptr_t>(&onTheHeap),
        0,
    };
    constexpr int count = sizeof(addresses) / sizeof(addresses[0]);
    platform::ModuleInfo modules[count];
    platform::findModules(addresses, modules, count);
    // In the order of the first three addresses: a function of the library, one of this binary and
    // one of the C library. The stack address and null after them must find nothing.
    const char* expectedNames[] = {"libvorlund_native.so", "tests_foundation", "libc.so.6"};
    for (int i = 0; i < 3; ++i) {
        Dl_info info{};
        // dladdr returns 0 when it fails, unlike most calls of the C library.
        ASSERT_NE(dladdr(reinterpret_cast<void*>(addresses[i]), &info), 0);
        ASSERT_TRUE(modules[i].found) << expectedNames[i];
        EXPECT_STREQ(modules[i].fileName, expectedNames[i]);
        EXPECT_EQ(modules[i].base, reinterpret_cast<uintptr_t>(info.dli_fbase)) << expectedNames[i];
    }
    EXPECT_FALSE(modules[3].found);
    EXPECT_FALSE(modules[4].found);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied, since the pointer from getenv may
    // not outlive the setenv that follows.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            hadOld_ = true;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::string old_;
    // Tells a variable that was set to an empty text from one that was not set at all.
    bool hadOld_ = false;
};

TEST(CrashHandlerOwnProcess, DataFolderFollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;  // null: no folder
    };
    // XDG_DATA_HOME counts only as an absolute path; unset, empty and relative values all fall
    // back to .local/share under HOME. With neither variable there is no folder.
    const Case cases[] = {
        {"/data/x", "/home/u", "/data/x"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {"relative", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        std::string path;
        const bool found = platform::localAppDataFolder(path);
        EXPECT_EQ(found, c.expected != nullptr) << (c.xdg ? c.xdg : "(unset)");
        if (c.expected != nullptr) {
            EXPECT_EQ(path, c.expected);
        }
    }
}

TEST(QuorLogManager, CreatesFoldersAndRefusesASecondOpenOfOneName) {
    std::vector<std::string> errors;
    // The debug callback is a plain function pointer and cannot capture, so it reaches the list
    // through this static pointer.
    static std::vector<std::string>* captured;
    captured = &errors;
    registerNativeDebugCallback([](const char* text, int32_t level) {
        if (level == 2) {
            captured->push_back(messageOf(text));
        }
    });
    char folderTemplate[] = "/tmp/vorlund_logs_XXXXXX";
    const fs::path root = mkdtemp(folderTemplate);
    {
        using FileError = QuorLogManager::FileError;
        QuorLogManager manager;
        FileError error = FileError::none;
        {
            // The folder is taken at preparation, not when the file is made.
            ScopedEnv xdg("XDG_DATA_HOME", root.c_str());
            manager.prepareFolder();
        }
        // The preparing scope has ended and the variable is back to its old value, so success
        // under root shows that the manager kept the folder.
        const int first = manager.createFile("a.txt", "CrashDumps/one", error);
        ASSERT_GE(first, 0);
        EXPECT_TRUE(fs::exists(root / "Zeltmarkon/Vorlund/CrashDumps/one/a.txt"));
        // A name is taken across all folders: the other subfolder does not help while a.txt is
        // open.
        EXPECT_EQ(manager.createFile("a.txt", "CrashDumps/two", error), -1);
        EXPECT_EQ(error, FileError::alreadyOpen);
        QuorLogManager::logFileError(error, "a.txt");
        // Releases the name, as the next createFile shows; the test closes the descriptor itself.
        manager.closeFile("a.txt");
        close(first);
        // An empty folder name puts the file directly into the base folder.
        const int again = manager.createFile("a.txt", "", error);
        ASSERT_GE(again, 0);
        EXPECT_TRUE(fs::exists(root / "Zeltmarkon/Vorlund/a.txt"));
        manager.closeFile("a.txt");
        close(again);

        // A file where a folder should be.
        std::ofstream(root / "Zeltmarkon/Vorlund/blocked").put('x');
        // "blocked" is a regular file, so no folder can be made beneath it.
        EXPECT_EQ(manager.createFile("b.txt", "blocked/inner", error), -1);
        EXPECT_EQ(error, FileError::cannotCreateDirectory);
        QuorLogManager::logFileError(error, "b.txt");

        // Both variables have to go, because either alone could still give a folder.
        ScopedEnv noHome("HOME", nullptr);
        ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
        QuorLogManager homeless;
        homeless.prepareFolder();
        EXPECT_EQ(homeless.createFile("c.txt", "", error), -1);
        EXPECT_EQ(error, FileError::noFolder);
        QuorLogManager::logFileError(error, "c.txt");  // no message of its own
    }
    // The callback writes into a local list through the static pointer, so it must be gone before
    // the test returns.
    registerNativeDebugCallback(nullptr);
    // Exactly these two messages in this order; one for the missing folder would fail the match.
    EXPECT_THAT(errors, testing::ElementsAre("QuorLogManager::createFile: file \"a.txt\" is already open for write.",
                                             "QuorLogManager::createFile: could not create directory."));
    fs::remove_all(root);
}

TEST(CrashHandlerOwnProcess, CleanupRestoresThePreviousHandlers) {
    struct sigaction hostAction{};
    // Does nothing; only its address matters, to recognise the handler again.
    hostAction.sa_handler = [](int) {};
    sigemptyset(&hostAction.sa_mask);
    struct sigaction saved{};
    sigaction(SIGBUS, &hostAction, &saved);
    const std::terminate_handler hostTerminate = [] { std::abort(); };
    // The terminate handler is swapped in the same way as the signal handler, since installing the
    // crash handlers replaces both.
    const std::terminate_handler savedTerminate = std::set_terminate(hostTerminate);

    installCrashHandlers();
    struct sigaction current{};
    sigaction(SIGBUS, nullptr, &current);
    EXPECT_NE(current.sa_handler, hostAction.sa_handler);
    EXPECT_NE(std::get_terminate(), hostTerminate);
    removeCrashHandlers();
    sigaction(SIGBUS, nullptr, &current);
    EXPECT_EQ(current.sa_handler, hostAction.sa_handler);
    EXPECT_EQ(std::get_terminate(), hostTerminate);

    // A handler the host puts over ours after installation stays at removal.
    installCrashHandlers();
    sigaction(SIGBUS, &hostAction, nullptr);
    removeCrashHandlers();
    sigaction(SIGBUS, nullptr, &current);
    EXPECT_EQ(current.sa_handler, hostAction.sa_handler);

    // Gives the process its own SIGBUS and terminate handlers back for the tests after this one.
    sigaction(SIGBUS, &saved, nullptr);
    std::set_terminate(savedTerminate);
}

}  // namespace
