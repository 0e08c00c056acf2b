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
// The meshes and light of one chunk, called once per mesh job on its worker; every pointer
// is valid only during the call. Per mesh: vertex and index counts, the vertices (LOD
// vertices of 10 floats, trimmed vertices of 17, collision and welded positions of 3) and
// the same indices twice, as u16 (the low 16 bits) and exact as u32. Then 1 for a
// light-only job (its mesh lists are empty), the chunk's 34 x 258 x 34 light bytes and the
// 64 x 258 x 64 light debug volume.
using FinishChunkMeshingCallback = void (*)(
    uint64_t chunkId, int32_t priority,
    // collision mesh
    int32_t collisionVertexCount, int32_t collisionIndexCount, const float* collisionBoundsMin,
    const float* collisionBoundsMax, const float* collisionPositions, const uint16_t* collisionIndices16,
    const uint32_t* collisionIndices32,
    // level of detail 0 with its welded positions
    const float* lod0BoundsMin, const float* lod0BoundsMax, int32_t lod0VertexCount, int32_t lod0IndexCount,
    const float* lod0Vertices, const uint16_t* lod0Indices16, const uint32_t* lod0Indices32,
    int32_t lod0WeldedPositionCount, int32_t lod0WeldedIndexCount, const float* lod0WeldedPositions,
    const uint16_t* lod0WeldedIndices16, const uint32_t* lod0WeldedIndices32,
    // level of detail 1 with its welded positions
    int32_t lod1VertexCount, int32_t lod1IndexCount, const float* lod1Vertices, const uint16_t* lod1Indices16,
    const uint32_t* lod1Indices32, int32_t lod1WeldedPositionCount, int32_t lod1WeldedIndexCount,
    const float* lod1WeldedPositions, const uint16_t* lod1WeldedIndices16, const uint32_t* lod1WeldedIndices32,
    // the trimmed (blended) mesh
    int32_t trimmedVertexCount, int32_t trimmedIndexCount, const float* trimmedVertices,
    const uint16_t* trimmedIndices16, const uint32_t* trimmedIndices32,
    // light
    int32_t lightOnly, const uint8_t* chunkLight, const uint8_t* lightDebugVolume);
// Called after finishChunkMeshing on the same worker: the chunk's terrain as its mesh job
// saw it (262,144 bytes) and the boxes of the buildings near it, six i32 each (world x, y,
// z, size x, y, z). Valid only during the call.
using SpawnEnvironmentEffectsCallback = void (*)(uint64_t chunkId, const uint8_t* terrain, const int32_t* boxes,
                                                 uint64_t boxCount);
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
    SpawnEnvironmentEffectsCallback spawnEnvironmentEffects = nullptr;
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
// The one button wrapper: true when the host's button of the label was pressed (the low
// byte of its answer is 1); false without a host GUI.
bool editorGUILayout_button(const char* label);
