#pragma once
// A game of the host's sample content in the library's code linked into the benchmarks,
// registered through the exports by name as the host registers it.
#include <cstdint>

#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "host/NativeLibrary.h"
#include "host/SampleContent.h"
#include "tests/support/LibrarySettings.h"

// The running program, in which the content finds the linked exports.
inline NativeLibrary& linkedSampleLibrary() {
    static NativeLibrary linked{NativeLibrary::RunningProgram{}};
    return linked;
}

// The settings of the host's first version, with the given worker threads.
inline LibrarySettings firstVersionSettings(int32_t workers) {
    return {.seed = 20240611, .version = {1, 0, 0, 0}, .workerThreads = workers};
}

// Starts the library with the settings and registers the sample content; moreTemplates adds
// the benchmark's own before the templates are post-processed. cleanupNativePlugin ends it.
inline void startSampleContentGame(const LibrarySettings& settings, void (*moreTemplates)() = nullptr) {
    initializeLinkedLibrary(settings);
    templateManager_initialize_gameStart();
    host::registerSampleContent(linkedSampleLibrary(), VORLUND_CONTENT_DIR);
    if (moreTemplates != nullptr) {
        moreTemplates();
    }
    templateManager_postProcess();
}

// The same for the length of a scope.
class SampleContentGame {
public:
    explicit SampleContentGame(const LibrarySettings& settings) { startSampleContentGame(settings); }
    ~SampleContentGame() { cleanupNativePlugin(); }
    SampleContentGame(const SampleContentGame&) = delete;
    SampleContentGame& operator=(const SampleContentGame&) = delete;
};
