#pragma once
// The timed loops of the whole-document benchmarks, through the five savegame exports: a
// save runs prepare, the populate calls, finalize and the hand-over; a load reads the
// document into a new game each time (starting that game is not timed). Unit: bytes of
// the document per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/SavegameExports.h"
#include "savegame/SavegameRoot.h"

// A save handed over into the host's buffer, resized to the document.
inline void saveThroughExports(std::vector<uint8_t>& document) {
    SavegameRoot* record = savegameManager_prepareSavegame();
    const int32_t version[3] = {1, 2, 3};
    std::memcpy(static_cast<void*>(record), version, sizeof(version));
    while (!savegameManager_populateSavegame()) {
    }
    document.resize(static_cast<size_t>(savegameManager_finalizeSavegame()));
    savegameManager_populateByteData(document.data(), static_cast<uint32_t>(document.size()));
}

inline std::vector<uint8_t> documentThroughExports() {
    std::vector<uint8_t> document;
    saveThroughExports(document);
    return document;
}

// The game stands; it is cleaned up after the loop, counted reporting what it holds. The
// saves repeat as autosaves do: one save before the loop, and the host keeps its buffer
// between saves (the first touch of a fresh buffer's pages is the host's cost, not the
// save's: hundreds of milliseconds for a document of hundreds of megabytes).
inline void benchDocumentSave(benchmark::State& state, const std::function<void()>& counted) {
    std::vector<uint8_t> document;
    saveThroughExports(document);
    for (auto _ : state) {
        saveThroughExports(document);
        benchmark::DoNotOptimize(document.data());
    }
    const size_t bytes = document.size();
    counted();
    cleanupNativePlugin();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["document_bytes"] = static_cast<double>(bytes);
}

inline void benchDocumentLoad(benchmark::State& state, const std::vector<uint8_t>& document,
                              const std::function<void()>& startGame, const std::function<void()>& counted) {
    for (auto _ : state) {
        state.PauseTiming();
        startGame();
        state.ResumeTiming();
        savegameManager_loadData(document.data(), static_cast<uint32_t>(document.size()), 1, 2, 3, 0);
        state.PauseTiming();
        counted();
        cleanupNativePlugin();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
    state.counters["document_bytes"] = static_cast<double>(document.size());
}
