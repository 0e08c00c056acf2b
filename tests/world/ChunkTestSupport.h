#pragma once
// A running plugin with chunks put straight into the chunk maps, as streaming and the
// savegame load will put them there, and the callbacks and events they produce.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/Callbacks.h"
#include "foundation/PollingManager.h"
#include "support/LibrarySettings.h"
#include "support/TestChunks.h"
#include "world/ChunkManager.h"
#include "world/WorldPools.h"

inline void initializePluginForChunks(uint64_t seed = 1337) {
    initializeLinkedLibrary({.seed = seed, .workerThreads = 1});
}

// Every flagChunkVisualsAsDirty call, in order.
inline std::vector<uint64_t>& flaggedChunks() {
    static std::vector<uint64_t> ids;
    return ids;
}

// Ground of stone (1) up to and including height 9.
inline uint8_t flatGround(uint32_t, uint32_t y, uint32_t) {
    return y <= 9 ? 1 : 0;
}

class ChunkWorld : public testing::Test {
protected:
    void SetUp() override {
        initializeLinkedLibrary(librarySettings);
        flaggedChunks().clear();
        managedCallbacks.flagChunkVisualsAsDirty = [](uint64_t chunkId, uint8_t fromBlockChange, uint8_t always) {
            EXPECT_EQ(fromBlockChange, 1);
            EXPECT_EQ(always, 1);
            flaggedChunks().push_back(chunkId);
        };
    }
    void TearDown() override {
        cleanupNativePlugin();
        managedCallbacks.flagChunkVisualsAsDirty = nullptr;
    }

    static std::vector<PollingEvent> takeEvents() {
        std::vector<PollingEvent> events;
        events.swap(*pollingEvents);
        return events;
    }

    // What SetUp starts the library with.
    LibrarySettings librarySettings{.workerThreads = 1};
};
