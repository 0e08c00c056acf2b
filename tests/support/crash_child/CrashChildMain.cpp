// A host process built without sanitizers, for the crash tests that need the C
// library's own heap (AddressSanitizer replaces it). It loads the library as the game
// does, initialises it with job workers (so that the heap takes its locks), registers an
// exception callback that allocates as managed code would, and breaks the heap as
// VORLUND_CRASH_MODE says. Its crash log lands below XDG_DATA_HOME, its callback record
// in VORLUND_CRASH_OUT.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/NativeLibrary.h"

namespace {

std::string outFolder;

void appendToFile(const char* name, const char* text, size_t length) {
    const std::string path = outFolder + "/" + name;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file >= 0) {
        (void)!write(file, text, length);
        close(file);
    }
}

// Marks its entry with plain system calls, then allocates: on a heap whose lock the
// fault left held it never returns.
void onException(const char* text, int32_t length) {
    static const char entered[] = "<entered>\n";
    appendToFile("callback.txt", entered, sizeof(entered) - 1);
    std::string copy(text, static_cast<size_t>(length));
    copy += "<end of call>\n";
    appendToFile("callback.txt", copy.data(), copy.size());
}

void onDebugLine(const char* text, int32_t level) {
    std::string line = std::to_string(level) + " " + text + "\n";
    appendToFile("log.txt", line.data(), line.size());
}

// Called through volatile pointers so that the compiler keeps every allocation.
void* (*volatile allocate)(size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

// A chunk too large for the per-thread cache goes to one of the heap's lists when freed;
// its back link is then overwritten, as a stray write after free would, and a larger
// request walks the unsorted list under the heap's lock. Where the chunk merged into the
// top of the heap instead (its neighbour came from elsewhere), it tries again.
void corruptFreeListAndAllocate(uintptr_t backLink) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        volatile uintptr_t chunk = reinterpret_cast<uintptr_t>(allocate(0x500));
        (void)allocate(0x500);  // the neighbour that keeps it off the top; never freed
        auto* links = reinterpret_cast<volatile uintptr_t*>(chunk);
        links[0] = 0;
        links[1] = 0;
        release(reinterpret_cast<void*>(chunk));
        if (links[0] != 0 && links[1] != 0) {
            links[1] = backLink;
            release(allocate(0x600));
            return;
        }
    }
}

}  // namespace

int main() {
    const char* mode = std::getenv("VORLUND_CRASH_MODE");
    const char* out = std::getenv("VORLUND_CRASH_OUT");
    if (mode == nullptr || out == nullptr) {
        return 2;
    }
    outFolder = out;
    NativeLibrary library(VORLUND_LIB_PATH);
    library.get<native::RegisterDebugFn>("registerNativeDebugCallback")(onDebugLine);
    library.get<void (*)(void (*)(const char*, int32_t))>("registerNativeCB_unityExceptionHandler")(onException);
    library.get<native::InitializeFn>("initializeNativePlugin")(1337, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 2, 0, 0, 0,
                                                                0);
    if (std::strcmp(mode, "heapFault") == 0) {
        // A link into a page that cannot be read: the heap faults while it holds its lock.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        corruptFreeListAndAllocate(reinterpret_cast<uintptr_t>(page));
    } else if (std::strcmp(mode, "heapAbort") == 0) {
        // A link to readable memory that does not link back: the heap's own check aborts.
        static uintptr_t notAChunk[8];
        corruptFreeListAndAllocate(reinterpret_cast<uintptr_t>(notAChunk));
    }
    return 99;  // the crash did not end the process
}
