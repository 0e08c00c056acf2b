#include "foundation/platform/StackText.h"

#include <algorithm>
#include <backtrace.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

backtrace_state* stackState() {
    // threaded = 1: several threads may walk at once; the state is created once.
    static backtrace_state* state = backtrace_create_state(nullptr, 1, nullptr, nullptr);
    return state;
}

// Names that end a useful trace (process and thread entry) or that belong to the
// walker and log code itself.
constexpr std::string_view LEFT_OUT_FRAMES[] = {
    "WriteZStream", "DllCanUnloadNow", "UnityMain", "BaseThreadInitThunk", "RtlUserThreadStart",
    "__libc_start_call_main", "__libc_start_main", "__libc_start_main_impl", "_start", "start_thread", "clone", "clone3",
};

std::string readableFunctionName(const char* raw) {
    std::string name;
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        name = demangled;
    } else {
        name = raw;
    }
    std::free(demangled);
    for (size_t tag = name.find("[abi:cxx11]"); tag != std::string::npos; tag = name.find("[abi:cxx11]")) {
        name.erase(tag, 11);
    }
    // Drop the parameter list: the log shows "name () (at ...)". Only a name that ends
    // in one has it; "{lambda()#1}" inside a name is not a parameter list.
    if (name.ends_with(" const")) {
        name.resize(name.size() - 6);
    }
    if (!name.ends_with(")") || name.ends_with("operator()")) {
        return name;
    }
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] == ')') {
            ++depth;
        } else if (name[i] == '(') {
            if (--depth == 0) {
                name.resize(i);
                break;
            }
        }
    }
    return name;
}

// True when name calls the function fn: "fn", "ns::fn", "void fn<int>" and the like.
bool namesFunction(std::string_view name, std::string_view fn) {
    for (size_t at = name.find(fn); at != std::string_view::npos; at = name.find(fn, at + 1)) {
        const bool startOk = at == 0 || name[at - 1] == ' ' || name[at - 1] == ':';
        const size_t end = at + fn.size();
        const bool endOk = end == name.size() || name[end] == '<' || name[end] == '[';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// The walker and the log functions never appear in the traces they produce.
bool isLoggingFrame(std::string_view name) {
    constexpr std::string_view internal[] = {
        "captureStackText", "warmUpStackWalker", "buildLogMessageWithCallstack", "logDeliverLine",
        "logInfoText",      "logWarningText",    "logErrorText",                 "logInfo",
        "logWarning",       "logError",          "logErrorCString",              "quorAssertFailed",
        "fatalError",       "trapBreakpoint",    "logErrorMissingImplementation", "logWarningMissingImplementation",
        "captureFaultStackText", "CreateCrashlog", "onFaultSignal", "onTerminate"};
    for (std::string_view fn : internal) {
        if (namesFunction(name, fn)) {
            return true;
        }
    }
    return false;
}

struct Frame {
    std::string name;
    std::string file;
    int line = 0;
    uintptr_t pc = 0;
};

struct Walk {
    std::vector<Frame> frames;
    int skip = 0;
    // A walking error before the first named frame makes the text unusable.
    bool failed = false;
};

int onFrame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
    auto* walk = static_cast<Walk*>(data);
    if (walk->skip > 0) {
        --walk->skip;
        return 0;
    }
    if (function == nullptr || *function == '\0') {
        return 0;
    }
    std::string_view fileName = file != nullptr ? file : "";
    if (size_t slash = fileName.find_last_of("/\\"); slash != std::string_view::npos) {
        fileName = fileName.substr(slash + 1);
    }
    walk->frames.push_back(Frame{readableFunctionName(function), std::string(fileName), line, pc});
    return 0;
}

std::string formatFrames(const std::vector<Frame>& frames, size_t from = 0) {
    // Everything up to the innermost log or walker frame belongs to the log itself.
    size_t first = from;
    for (size_t i = from; i < frames.size(); ++i) {
        if (isLoggingFrame(frames[i].name)) {
            first = i + 1;
        }
    }
    std::string text;
    for (size_t i = first; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        if (frame.name.empty() || std::find(std::begin(LEFT_OUT_FRAMES), std::end(LEFT_OUT_FRAMES),
                                            frame.name) != std::end(LEFT_OUT_FRAMES)) {
            continue;
        }
        text += frame.name;
        text += " () (at ";
        text += frame.file;
        text += ':';
        text += std::to_string(frame.line);
        text += ")\n";
    }
    return text;
}

void onError(void* data, const char*, int errnum) {
    // Without debug information (errnum -1) the trace is simply shorter.
    auto* walk = static_cast<Walk*>(data);
    if (errnum != -1 && walk->frames.empty()) {
        walk->failed = true;
    }
}

struct RawWalk {
    uintptr_t* addresses;
    int capacity;
    int count = 0;
};

int onRawFrame(void* data, uintptr_t pc) {
    auto* walk = static_cast<RawWalk*>(data);
    if (walk->count >= walk->capacity) {
        return 1;
    }
    if (pc == 0 || pc == UINTPTR_MAX) {
        return 0;  // the walker's end-of-stack marker
    }
    walk->addresses[walk->count++] = pc;
    return 0;
}

void onQuietError(void*, const char*, int) {}

void onSymbol(void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
    if (name != nullptr) {
        *static_cast<std::string*>(data) = name;
    }
}

}  // namespace

std::string captureStackText(int skipFrames) {
    Walk walk;
    walk.skip = skipFrames;
    if (backtrace_state* state = stackState()) {
        backtrace_full(state, 1, onFrame, onError, &walk);
    }
    return formatFrames(walk.frames);
}

std::string captureFaultStackText(uintptr_t faultAddress, bool& usable) {
    Walk walk;
    if (backtrace_state* state = stackState()) {
        backtrace_full(state, 0, onFrame, onError, &walk);
    }
    usable = !walk.failed;
    // The walk passes through the signal frame: the faulting function is the first frame
    // at the fault address (a return address is one past its call, a fault address not).
    size_t from = 0;
    for (size_t i = 0; i < walk.frames.size(); ++i) {
        const uintptr_t pc = walk.frames[i].pc;
        if (pc == faultAddress || pc + 1 == faultAddress) {
            from = i;
            break;
        }
    }
    return formatFrames(walk.frames, from);
}

int captureStackAddresses(uintptr_t* addresses, int maxFrames) {
    RawWalk walk{addresses, maxFrames};
    if (backtrace_state* state = stackState(); state != nullptr && maxFrames > 0) {
        backtrace_simple(state, 0, onRawFrame, onQuietError, &walk);
    }
    return walk.count;
}

std::string symbolNameAt(uintptr_t address) {
    std::string raw;
    if (backtrace_state* state = stackState()) {
        backtrace_syminfo(state, address, onSymbol, onQuietError, &raw);
    }
    return raw.empty() ? raw : readableFunctionName(raw.c_str());
}

void warmUpStackWalker() {
    (void)captureStackText(1);
}

bool isDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::atoi(line.c_str() + 10) != 0;
        }
    }
    return false;
}

void trapBreakpoint() {
#if defined(__x86_64__) || defined(__i386__)
    // A trap instruction, so the fault lies in the code that trapped, not in the C library.
    asm volatile("int3");
#else
    std::raise(SIGTRAP);
#endif
    // Reached only when something ignored the trap: a broken invariant must still stop.
    std::abort();
}

void breakIntoDebugger() {
    std::raise(SIGTRAP);
}

}  // namespace platform
