#pragma once
// The library's code linked into a benchmark, started the way most benchmarks need it: one
// worker, logs limited, the chunk at the origin as generation leaves it.
#include "exports/FoundationExports.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// cleanupNativePlugin ends it.
inline void startBenchLibrary() {
    LibrarySettings settings;
    settings.workerThreads = 1;
    settings.logLimit = 1;
    initializeLinkedLibrary(settings);
    insertTestChunk(0, 0);
}

// The same with the templates every game starts with, for a benchmark that adds its own.
inline void startBenchLibraryWithGameTemplates() {
    startBenchLibrary();
    templateManager_createForGameStart();
}
