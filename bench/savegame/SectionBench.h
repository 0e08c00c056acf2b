#pragma once
// The timed loops of the building-section benchmarks: a save fills the section from the
// buildings and packs it; a load reads the packed section and hands it over into a fresh
// game (starting that game is not timed). Unit: bytes of the section per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "savegame/BuildingSection.h"

inline std::vector<char> packedBuildingSection() {
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    SavegameBuffer buffer;
    msgpack::pack(buffer, section);
    return std::vector<char>(buffer.data(), buffer.data() + buffer.size());
}

// startGame makes a game of the chunks, build its buildings; counted reports what the
// game holds while it lives.
inline void benchSectionSave(benchmark::State& state, const std::function<void()>& startGame,
                             const std::function<void()>& build, const std::function<void()>& counted) {
    startGame();
    build();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = packedBuildingSection().size();
    }
    counted();
    cleanupNativePlugin();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["section_bytes"] = static_cast<double>(bytes);
}

inline void benchSectionLoad(benchmark::State& state, const std::function<void()>& startGame,
                             const std::function<void()>& build, const std::function<void()>& counted) {
    startGame();
    build();
    const std::vector<char> bytes = packedBuildingSection();
    cleanupNativePlugin();
    for (auto _ : state) {
        state.PauseTiming();
        startGame();
        state.ResumeTiming();
        {
            BuildingManagerData section;
            const msgpack::object_handle handle =
                unpackSavegameValue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            handle.get().convert(section);
            loadBuildingManagerSection(*buildingManager, section);
        }
        state.PauseTiming();
        counted();
        cleanupNativePlugin();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["section_bytes"] = static_cast<double>(bytes.size());
}
