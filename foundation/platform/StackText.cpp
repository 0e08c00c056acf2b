#include "foundation/platform/StackText.h"

#include <algorithm>
#include <backtrace.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/platform/FaultSignals.h"
#include "foundation/platform/FixedText.h"
#include "foundation/platform/PageMemory.h"
#include "foundation/platform/ProcFile.h"

// The C++ runtime's demangler in the form that hands its text to a callback instead of
// allocating it (linked from the compiler's support library), so that names are made
// readable without the heap, also in a signal handler.
extern "C" int __gcclibcxx_demangle_callback(const char* mangled, void (*callback)(const char*, size_t, void*),
                                             void* opaque);

// libbacktrace's own allocator, exported by its library though its header leaves it out:
// a block handed to it joins the free list its allocations are carved from.
extern "C" void backtrace_free(backtrace_state* state, void* memory, size_t size,
                               backtrace_error_callback errorCallback, void* data);

namespace platform {
namespace {

// Room for what reading the debug information allocates: the abbreviation tables of every
// compilation unit, the address ranges, decompressed sections of separate debug files, then
// the line tables and functions of the units that walks look up. Only what is touched is
// committed, but for the first part, which a process with debug information fills while it
// warms up and logs its first stacks.
constexpr size_t WALKER_ARENA_BYTES = size_t{128} << 20;
constexpr size_t WALKER_ARENA_COMMITTED_BYTES = size_t{48} << 20;

backtrace_state* createStackState() {
    // threaded = 1: several threads may walk at once; the state is created once. Its
    // memory comes from mmap, not the heap, which keeps walks usable in a signal handler.
    backtrace_state* state = backtrace_create_state(nullptr, 1, nullptr, nullptr);
    // Left to itself the walker maps thousands of single pages while it reads, a fault
    // each; carved from one arena committed in a single call it does not fault there. One
    // word short of whole pages, or the walker would hand the block straight back.
    if (void* arena = state != nullptr ? allocatePages(WALKER_ARENA_BYTES) : nullptr) {
        commitWholePagesWithin(arena, WALKER_ARENA_COMMITTED_BYTES);
        backtrace_free(state, arena, WALKER_ARENA_BYTES - sizeof(void*), nullptr, nullptr);
    }
    return state;
}

backtrace_state* stackState() {
    static backtrace_state* state = createStackState();
    return state;
}

// Names that end a useful trace (process and thread entry) or that belong to the
// walker and log code itself.
constexpr std::string_view LEFT_OUT_FRAMES[] = {
    "WriteZStream", "DllCanUnloadNow", "UnityMain", "BaseThreadInitThunk", "RtlUserThreadStart",
    "__libc_start_call_main", "__libc_start_main", "__libc_start_main_impl", "_start", "start_thread", "clone", "clone3",
};

// The walker's maximum depth.
constexpr int MAX_WALK_FRAMES = 1000;
constexpr size_t FRAME_NAME_CAPACITY = 1024;
constexpr size_t FRAME_FILE_CAPACITY = 256;
// The demangler's work space lives on the stack and grows with the name: longer names
// stay as they are.
constexpr size_t MAX_DEMANGLED_NAME = 4096;

void appendDemangled(const char* text, size_t length, void* data) {
    static_cast<TextWriter*>(data)->append(std::string_view(text, length));
}

// Removes every occurrence of tag from the text in place; returns the new length.
size_t eraseAll(char* text, size_t length, std::string_view tag) {
    std::string_view view(text, length);
    for (size_t at = view.find(tag); at != std::string_view::npos; at = view.find(tag, at)) {
        std::memmove(text + at, text + at + tag.size(), length - at - tag.size());
        length -= tag.size();
        view = std::string_view(text, length);
    }
    return length;
}

// The name the log shows for a raw symbol: demangled, without ABI tags, "const" and
// parameter list.
void readableFunctionName(const char* raw, char* out, size_t capacity) {
    TextWriter name(out, capacity);
    if (std::strlen(raw) > MAX_DEMANGLED_NAME || __gcclibcxx_demangle_callback(raw, appendDemangled, &name) != 0) {
        name.clear();
        name.append(raw);
    }
    std::string_view view(out, eraseAll(out, name.size(), "[abi:cxx11]"));
    // Drop the parameter list: the log shows "name () (at ...)". Only a name that ends
    // in one has it; "{lambda()#1}" inside a name is not a parameter list.
    if (view.ends_with(" const")) {
        view.remove_suffix(6);
    }
    if (view.ends_with(")") && !view.ends_with("operator()")) {
        int depth = 0;
        for (size_t i = view.size(); i-- > 0;) {
            if (view[i] == ')') {
                ++depth;
            } else if (view[i] == '(' && --depth == 0) {
                view = view.substr(0, i);
                break;
            }
        }
    }
    name.resize(view.size());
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
        "fatalError",       "trapBreakpoint",    "logFailedAssertion",    "logErrorMissingImplementation", "logWarningMissingImplementation",
        "captureFaultStackText", "CreateCrashlog", "onFaultSignal", "onTerminate"};
    for (std::string_view fn : internal) {
        if (namesFunction(name, fn)) {
            return true;
        }
    }
    return false;
}

struct FrameRecord {
    uintptr_t pc;
    int line;
    char name[FRAME_NAME_CAPACITY];
    char file[FRAME_FILE_CAPACITY];
};

// The log's walk grows a vector; the fault handling's fills a fixed array, since it may
// not allocate.
struct Walk {
    std::vector<FrameRecord>* growing = nullptr;
    FrameRecord* fixed = nullptr;
    int count = 0;
    int skip = 0;
    // A walking error before the first named frame makes the text unusable.
    bool failed = false;

    FrameRecord* nextSlot() {
        if (count >= MAX_WALK_FRAMES) {
            return nullptr;
        }
        if (growing != nullptr) {
            return &growing->emplace_back();
        }
        return &fixed[count];
    }
    const FrameRecord* frames() const { return growing != nullptr ? growing->data() : fixed; }
};

// The frames of the fault handling's walk; it runs once per process.
FrameRecord faultFrames[MAX_WALK_FRAMES];

int onFrame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
    auto* walk = static_cast<Walk*>(data);
    if (walk->skip > 0) {
        --walk->skip;
        return 0;
    }
    if (function == nullptr || *function == '\0') {
        return 0;
    }
    FrameRecord* frame = walk->nextSlot();
    if (frame == nullptr) {
        return 1;
    }
    frame->pc = pc;
    frame->line = line;
    readableFunctionName(function, frame->name, sizeof(frame->name));
    std::string_view fileName = file != nullptr ? file : "";
    if (size_t slash = fileName.find_last_of("/\\"); slash != std::string_view::npos) {
        fileName = fileName.substr(slash + 1);
    }
    TextWriter(frame->file, sizeof(frame->file)).append(fileName);
    ++walk->count;
    return 0;
}

// Appends the frames' lines to text (a std::string or a TextWriter).
template <typename Text>
void formatFrames(const FrameRecord* frames, int count, int from, Text& text) {
    // Everything up to the innermost log or walker frame belongs to the log itself.
    int first = from;
    for (int i = from; i < count; ++i) {
        if (isLoggingFrame(frames[i].name)) {
            first = i + 1;
        }
    }
    for (int i = first; i < count; ++i) {
        const std::string_view name = frames[i].name;
        if (name.empty() || std::find(std::begin(LEFT_OUT_FRAMES), std::end(LEFT_OUT_FRAMES), name) !=
                                std::end(LEFT_OUT_FRAMES)) {
            continue;
        }
        FixedText<24> line;
        line.appendDecimal(static_cast<uint64_t>(std::max(frames[i].line, 0)));
        text.append(name);
        text.append(std::string_view(" () (at "));
        text.append(std::string_view(frames[i].file));
        text.append(std::string_view(":"));
        text.append(line.view());
        text.append(std::string_view(")\n"));
    }
}

void onError(void* data, const char*, int errnum) {
    // Without debug information (errnum -1) the trace is simply shorter.
    auto* walk = static_cast<Walk*>(data);
    if (errnum != -1 && walk->count == 0) {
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
    // The name lives in the walker's symbol table, which is never freed.
    if (name != nullptr) {
        *static_cast<const char**>(data) = name;
    }
}

bool isDebuggerName(std::string_view name) {
    return name.starts_with("gdb") || name.starts_with("lldb");
}

uint64_t tracerPid() {
    ProcLineReader status("/proc/self/status");
    std::string_view line;
    while (status.next(line)) {
        if (line.starts_with("TracerPid:")) {
            line.remove_prefix(10);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                line.remove_prefix(1);
            }
            uint64_t pid = 0;
            parseDecimal(line, pid);
            return pid;
        }
    }
    return 0;
}

}  // namespace

std::string captureStackText(int skipFrames) {
    std::vector<FrameRecord> frames;
    frames.reserve(32);
    Walk walk;
    walk.growing = &frames;
    walk.skip = skipFrames;
    if (backtrace_state* state = stackState()) {
        backtrace_full(state, 1, onFrame, onError, &walk);
    }
    std::string text;
    formatFrames(walk.frames(), walk.count, 0, text);
    return text;
}

size_t captureFaultStackText(uintptr_t faultAddress, char* text, size_t capacity, bool& usable) {
    Walk walk;
    walk.fixed = faultFrames;
    if (backtrace_state* state = stackState()) {
        backtrace_full(state, 0, onFrame, onError, &walk);
    }
    usable = !walk.failed;
    // The walk passes through the signal frame: the faulting function is the first frame
    // at the fault address (a return address is one past its call, a fault address not).
    int from = 0;
    for (int i = 0; i < walk.count; ++i) {
        const uintptr_t pc = faultFrames[i].pc;
        if (pc == faultAddress || pc + 1 == faultAddress) {
            from = i;
            break;
        }
    }
    TextWriter out(text, capacity);
    formatFrames(faultFrames, walk.count, from, out);
    return out.size();
}

int captureStackAddresses(uintptr_t* addresses, int maxFrames) {
    RawWalk walk{addresses, maxFrames};
    if (backtrace_state* state = stackState(); state != nullptr && maxFrames > 0) {
        backtrace_simple(state, 0, onRawFrame, onQuietError, &walk);
    }
    return walk.count;
}

void symbolNameAt(uintptr_t address, char* name, size_t capacity) {
    name[0] = '\0';
    const char* raw = nullptr;
    if (backtrace_state* state = stackState()) {
        backtrace_syminfo(state, address, onSymbol, onQuietError, &raw);
    }
    if (raw != nullptr && raw[0] != '\0') {
        readableFunctionName(raw, name, capacity);
    }
}

void warmUpStackWalker() {
    (void)captureStackText(1);
}

// Read now rather than at initialisation: a debugger may attach later. The tracer's name
// tells a debugger from strace and the like.
bool isDebuggerPresent() {
    const uint64_t tracer = tracerPid();
    if (tracer == 0) {
        return false;
    }
    FixedText<64> path;
    path.append("/proc/").appendDecimal(tracer).append("/comm");
    ProcLineReader comm(path.c_str());
    std::string_view name;
    return comm.next(name) && isDebuggerName(name);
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
    raiseDebugBreak();
}

}  // namespace platform
