/*
 * Gives the host its entry points: one call that starts the plugin with all its settings, one that
 * ends it, and a set of registrations that hand over function pointers for native code to call
 * back. Flags cross the boundary as HostBool instead of C++ bool, and the callback signatures come
 * from foundation/Callbacks.h. C functions are found by name alone, so a parameter added, dropped
 * or reordered here must be matched in the host's own declaration; loading the library would not
 * report a difference.
 */
#pragma once
// The plugin foundation's C interface: life cycle, callback registration, utilities.
#include <cstdint>

#include "foundation/Callbacks.h"
#include "foundation/HostBool.h"
#include "foundation/exports/Export.h"

// Life cycle
NATIVE_EXPORT void initializeNativePlugin(uint64_t worldSeed, HostBool desyncHashEnabled, HostBool reservedFlag,
                                          HostBool desyncDetectionEnabled, HostBool hashAllEntitiesEveryTick,
                                          HostBool desyncDebugTextEnabled, HostBool visualInventoriesEnabled,
                                          HostBool largeInventoryAndUnlimitedMining, uint64_t versionMajor,
                                          uint64_t versionMinor, uint64_t versionRevision, uint64_t versionExtra,
                                          int32_t workerThreads, HostBool logLimitEnabled,
                                          HostBool extraConsistencyChecks, int32_t unused16,
                                          HostBool alternateMiningYieldResearch);
NATIVE_EXPORT void cleanupNativePlugin();
NATIVE_EXPORT int32_t getCompilerVersion();
// The answer is a plain uint8_t and not HostBool, so the host has to declare a one-byte result for
// it.
NATIVE_EXPORT uint8_t isNativePluginBuiltInRelease();
NATIVE_EXPORT void debugLogTest();

// Callback registration
NATIVE_EXPORT void registerNativeDebugCallback(DebugCallback callback);
NATIVE_EXPORT void registerNativeErrorMessageCallback(ErrorMessageCallback callback);
NATIVE_EXPORT void registerNativeInfoMessageItemPickupCharacterCallback(ItemPickupCallback callback);
NATIVE_EXPORT void registerUnlockNarrativeTriggerCallback(NarrativeTriggerCallback callback);
NATIVE_EXPORT void registerNativeCB_flagChunkVisualsAsDirty(FlagChunkVisualsCallback callback);
// The rendering and simulation registrations take the same callback type, so the compiler cannot
// tell them apart: passing one's function to the other still compiles.
NATIVE_EXPORT void registerNativeCB_chunkRegisteredWithRendering(ChunkRegisteredCallback callback);
NATIVE_EXPORT void registerNativeCB_chunkRegisteredWithSimulation(ChunkRegisteredCallback callback);
// Takes a key and a value, not a function pointer, although it is named like its neighbours. The
// host passes the setting itself as two 64-bit numbers.
NATIVE_EXPORT void registerNativeCB_sessionSettingOption(uint64_t key, uint64_t value);
NATIVE_EXPORT void registerNativeCB_finishChunkMeshing(FinishChunkMeshingCallback callback);
NATIVE_EXPORT void registerNativeCB_bakeMeshPhysics(BakeMeshPhysicsCallback callback);
NATIVE_EXPORT void registerNativeCB_createDemolitionPlaceholder(DemolitionPlaceholderCallback callback);
NATIVE_EXPORT void registerNativeCB_invokeStaticMethod(InvokeStaticMethodCallback callback);
NATIVE_EXPORT void registerNativeCB_drawGizmo(DrawGizmoCallback callback);
NATIVE_EXPORT void registerNativeCB_playAudioClipAtPosition(PlayAudioClipCallback callback);
NATIVE_EXPORT void registerNativeCB_superBuildingConstructionFinished(SuperBuildingFinishedCallback callback);
NATIVE_EXPORT void registerNativeCB_queueDelayedVisualObjectSpawn(DelayedVisualSpawnCallback callback);
NATIVE_EXPORT void registerNativeCB_queueChunkGeneration(QueueChunkGenerationCallback callback);
NATIVE_EXPORT void registerNativeCB_spawnShatterQuor(SpawnShatterCallback callback);
NATIVE_EXPORT void registerNativeCB_dbgPushChunkGenerationForBenchmarkTests(ChunkIdCallback callback);
// Begin and end share one callback type, so only the name of the registration says which of the
// two a function serves.
NATIVE_EXPORT void registerNativeCB_nativeProfilerBegin(ProfilerCallback callback);
NATIVE_EXPORT void registerNativeCB_nativeProfilerEnd(ProfilerCallback callback);
NATIVE_EXPORT void registerNativeCB_unityExceptionHandler(ExceptionCallback callback);
NATIVE_EXPORT void JobSystem_RegisterExecuteCallback(JobExecuteCallback callback);
NATIVE_EXPORT void GUILayout_Register_Button(GuiButtonCallback callback);
NATIVE_EXPORT void EditorGUILayout_Register_LabelField(GuiLabelCallback callback);
NATIVE_EXPORT void EditorGUILayout_Register_Foldout(GuiFoldoutCallback callback);
NATIVE_EXPORT void EditorGUILayout_Register_Checkbox(GuiCheckboxCallback callback);
NATIVE_EXPORT void EditorGUILayout_Register_Int(GuiIntCallback callback);
NATIVE_EXPORT void EditorGUI_Register_SetIndentLevel(GuiSetIndentCallback callback);
NATIVE_EXPORT void EditorGUI_Register_GetIndentLevel(GuiGetIndentCallback callback);
// The parameter is an untyped pointer where the other registrations name a callback type, so the
// compiler checks no signature here.
NATIVE_EXPORT void EditorGUILayout_Register_Float(void* callback);
