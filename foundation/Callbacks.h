#pragma once
#include <cstdint>
#include <type_traits>

#include "foundation/HostBool.h"

// Function pointers the host registers. Registration only stores a pointer; the
// library calls them back. A pointer the host never registered is skipped at its
// call site (invokeCallback) instead of being called through null.

using DebugCallback = void (*)(const char* text, int32_t level);
using ErrorMessageCallback = void (*)(int32_t code);
using ItemPickupCallback = void (*)(int32_t count, uint64_t itemTemplateId, uint64_t characterNameHash,
                                    int32_t newTotal);
using NarrativeTriggerCallback = void (*)(uint64_t triggerId);
using FlagChunkVisualsCallback = void (*)(uint64_t chunkId, uint8_t fromBlockChange, uint8_t always);
using ChunkRegisteredCallback = void (*)(uint64_t chunkId, uint8_t fromSavegame);
// Meshing results: the meshing code casts this to its full signature.
using FinishChunkMeshingCallback = void (*)();
using BakeMeshPhysicsCallback = void (*)();
using DemolitionPlaceholderCallback = void (*)(const void* record64, uint64_t value);
using InvokeStaticMethodCallback = void (*)(int32_t method);
using DrawGizmoCallback = void (*)(float r, float g, float b, float a, int32_t shape, const float* centre,
                                   const float* size, float extra);
using PlayAudioClipCallback = void (*)(int32_t clip, const float* position);
using SuperBuildingFinishedCallback = void (*)(uint64_t templateId);
using DelayedVisualSpawnCallback = void (*)(int32_t kind, uint64_t id, const float* position,
                                            const float* rotation, const float* scale, uint8_t flag,
                                            float value1, void* data, float value2);
using QueueChunkGenerationCallback = void (*)(const int32_t* worldPosition, int32_t value);
using SpawnShatterCallback = void (*)(uint64_t value, const int32_t* blockPosition, uint8_t blockValue);
using ChunkIdCallback = void (*)(uint64_t chunkId);
using ProfilerCallback = void (*)(int32_t sampleId, const char* name, int32_t nameLength);
using ExceptionCallback = void (*)(const char* stackText, int32_t length);
using JobExecuteCallback = void (*)(int32_t managedJobId);
using GuiButtonCallback = uint8_t (*)(const char* label, int32_t length);
using GuiLabelCallback = void (*)(const char* text, int32_t length);
using GuiFoldoutCallback = uint8_t (*)(uint8_t state, const char* label, int32_t length);
using GuiCheckboxCallback = uint8_t (*)(const char* label, int32_t length, uint8_t* value);
using GuiIntCallback = void (*)(const char* label, int32_t length, int32_t* value);
using GuiSetIndentCallback = void (*)(int32_t level);
using GuiGetIndentCallback = int32_t (*)();
using LongChunkGenerateEntitiesCallback = void (*)(uint64_t longChunkId);
using LongChunkAddedToSimCallback = void (*)(uint64_t longChunkId, uint8_t fromSavegame);
using LongChunkDestroyEntityCallback = void (*)(uint64_t longChunkId, uint64_t entityId);
// The liquid in one block cell (block index x + z * 32 + y * 1024): its running index and
// amount; true (low byte 1) when the cell holds liquid.
using TryGetLiquidCellContentsCallback = HostBool (*)(uint64_t chunkId, uint64_t blockIdx, uint8_t* liquidIdx,
                                                      uint8_t* amount);
// The liquid a chunk's generation placed: zstd frames of its two 262,144-byte arrays, valid
// only during the call. Called on a generation worker.
using LiquidFinishChunkGenerationCallback = void (*)(uint64_t chunkId, const uint8_t* liquidTypes,
                                                     uint32_t liquidTypesSize, const uint8_t* liquidLevels,
                                                     uint64_t liquidLevelsSize);

// Lets the host stamp ore veins into a chunk being generated: the chunk's id, its
// 262,144-byte terrain (decompressed, writable), the chunk record (opaque to the host) and
// the generation's liquid type and level arrays, which the host may write as well. Called
// on a generation worker, after the terrain and before the ore patches.
using StampOreVeinCallback = void (*)(uint64_t chunkId, uint8_t* terrain, void* chunk, uint8_t* liquidTypes,
                                      uint8_t* liquidLevels);

// A building entered every index of the building manager (the last step of its
// registration), and a building is about to leave them (the first step of its removal).
using BuildableEntitySpawnedCallback = void (*)(uint64_t entityId, void* entity, uint64_t templateId,
                                                uint8_t fromSavegame);
using BuildableEntityDestroyedCallback = void (*)(uint64_t entityId, uint64_t templateId);

struct ManagedCallbacks {
    DebugCallback debug = nullptr;
    ErrorMessageCallback errorMessage = nullptr;
    ItemPickupCallback itemPickup = nullptr;
    NarrativeTriggerCallback unlockNarrativeTrigger = nullptr;
    FlagChunkVisualsCallback flagChunkVisualsAsDirty = nullptr;
    ChunkRegisteredCallback chunkRegisteredWithRendering = nullptr;
    ChunkRegisteredCallback chunkRegisteredWithSimulation = nullptr;
    FinishChunkMeshingCallback finishChunkMeshing = nullptr;
    BakeMeshPhysicsCallback bakeMeshPhysics = nullptr;
    DemolitionPlaceholderCallback createDemolitionPlaceholder = nullptr;
    InvokeStaticMethodCallback invokeStaticMethod = nullptr;
    DrawGizmoCallback drawGizmo = nullptr;
    PlayAudioClipCallback playAudioClipAtPosition = nullptr;
    SuperBuildingFinishedCallback superBuildingConstructionFinished = nullptr;
    DelayedVisualSpawnCallback queueDelayedVisualObjectSpawn = nullptr;
    QueueChunkGenerationCallback queueChunkGeneration = nullptr;
    SpawnShatterCallback spawnShatterQuor = nullptr;
    ChunkIdCallback dbgPushChunkGenerationForBenchmarkTests = nullptr;
    ProfilerCallback nativeProfilerBegin = nullptr;
    ProfilerCallback nativeProfilerEnd = nullptr;
    ExceptionCallback unityExceptionHandler = nullptr;
    JobExecuteCallback jobSystemExecute = nullptr;
    GuiButtonCallback guiButton = nullptr;
    GuiLabelCallback guiLabelField = nullptr;
    GuiFoldoutCallback guiFoldout = nullptr;
    GuiCheckboxCallback guiCheckbox = nullptr;
    GuiIntCallback guiInt = nullptr;
    GuiSetIndentCallback guiSetIndentLevel = nullptr;
    GuiGetIndentCallback guiGetIndentLevel = nullptr;
    LongChunkGenerateEntitiesCallback longChunkGenerateEntities = nullptr;
    LongChunkAddedToSimCallback longChunkAddedToSim = nullptr;
    LongChunkDestroyEntityCallback longChunkDestroyEntity = nullptr;
    TryGetLiquidCellContentsCallback tryGetLiquidCellContents = nullptr;
    LiquidFinishChunkGenerationCallback liquidFinishChunkGeneration = nullptr;
    StampOreVeinCallback stampOreVein = nullptr;
    BuildableEntitySpawnedCallback buildableEntitySpawned = nullptr;
    BuildableEntityDestroyedCallback buildableEntityDestroyed = nullptr;
};

// Plain pointers: the host registers while no other export runs. They survive cleanup.
extern ManagedCallbacks managedCallbacks;

// Calls a registered callback; an unregistered one is skipped and yields Result{}.
template <typename Fn, typename... Args>
auto invokeCallback(Fn fn, Args... args) -> decltype(fn(args...)) {
    using Result = decltype(fn(args...));
    if (fn == nullptr) {
        if constexpr (std::is_void_v<Result>) {
            return;
        } else {
            return Result{};
        }
    }
    return fn(args...);
}

// The one editor wrapper: a checkbox with an integer state; false without a host GUI.
bool editorGUILayout_checkbox(const char* label, int32_t value);
