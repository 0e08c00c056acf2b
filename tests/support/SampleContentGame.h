#pragma once
// A game of the host's sample content in the library's code linked into the test, started
// and ended as often as a test needs and played tick by tick through the two tick exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"

class SampleContentGame : public testing::Test {
protected:
    void TearDown() override {
        if (running_) {
            cleanupNativePlugin();
        }
    }

    // Initialised with the seed and the desync hashes, the sample content registered, then
    // the test's own content before the registry is linked.
    template <typename MoreContent>
    void startSampleGame(uint64_t seed, MoreContent moreContent) {
        initializeLinkedLibrary({.seed = seed, .desyncHash = 1, .desyncDetection = 1, .hashAll = 1, .workerThreads = 2});
        running_ = true;
        templateManager_initialize_gameStart();
        host::registerSampleContent(NativeHost::linkedLibrary(), VORLUND_SOURCE_DIR "/host/content");
        moreContent();
        templateManager_postProcess();
    }
    void endGame() {
        cleanupNativePlugin();
        running_ = false;
    }

    uint64_t tick() {
        uint64_t hash = 0;
        uint64_t ignored = 0;
        lockstepTickUpdate_eventLevelActions(tick_, &ignored);
        lockstep_tickUpdate(tick_++, &hash);
        return hash;
    }
    // The hashes of the next `count` ticks.
    std::vector<uint64_t> tickHashes(int count) {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < count; ++i) {
            hashes.push_back(tick());
        }
        return hashes;
    }

    uint64_t tick_ = 0;
    bool running_ = false;
};
