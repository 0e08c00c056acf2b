/*
 * Declares the entry points through which the host starts and stops the plugin, hands over
 * function pointers and borrows native utilities. The interface is a C one, so a name says nothing
 * about its parameters: order and width of the arguments have to agree with the host's own
 * declarations, or values arrive garbled without a build error. Objects that outlive a call, such
 * as random generators and zstd contexts, cross as untyped pointers. The host keeps such a handle,
 * passes it to the matching functions and gives it back to the matching destroy or free function.
 */
#pragma once
// The plugin foundation's C interface: life cycle, callback registration, utilities.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/Callbacks.h"
#include "foundation/HostBool.h"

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
// The answer is one byte wide. A host declaration with a four-byte boolean would also read the
// upper bytes, which this return type leaves undefined.
NATIVE_EXPORT uint8_t isNativePluginBuiltInRelease();
NATIVE_EXPORT void debugLogTest();

// Callback registration
NATIVE_EXPORT void registerNativeDebugCallback(DebugCallback callback);
NATIVE_EXPORT void registerNativeErrorMessageCallback(ErrorMessageCallback callback);
NATIVE_EXPORT void registerNativeInfoMessageItemPickupCharacterCallback(ItemPickupCallback callback);
NATIVE_EXPORT void registerUnlockNarrativeTriggerCallback(NarrativeTriggerCallback callback);
NATIVE_EXPORT void registerNativeCB_flagChunkVisualsAsDirty(FlagChunkVisualsCallback callback);
NATIVE_EXPORT void registerNativeCB_chunkRegisteredWithRendering(ChunkRegisteredCallback callback);
// Shares its callback type with the rendering registration above, so swapping the two functions
// compiles without a complaint.
NATIVE_EXPORT void registerNativeCB_chunkRegisteredWithSimulation(ChunkRegisteredCallback callback);
// Takes a plain key and value, not a function pointer like its neighbours, so no host delegate has
// to be kept alive for it.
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
NATIVE_EXPORT void registerNativeCB_nativeProfilerBegin(ProfilerCallback callback);
// Begin and end use the same callback type; only the choice of the registration function tells
// them apart.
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
// The pointer is untyped here, so unlike the typed registrations the compiler cannot check the
// signature of what is passed.
NATIVE_EXPORT void EditorGUILayout_Register_Float(void* callback);

// Crash handling
NATIVE_EXPORT void exceptionHandler_triggerException();

// Job queue
NATIVE_EXPORT int32_t JobSystem_QueueJob(int32_t jobList, int32_t priority);

// Random numbers (the handle is opaque to the host)
NATIVE_EXPORT void* DeterministicRandomWrapper_createRandomNumberGenerator(uint64_t seed);
// The generator must be a handle from the create function. Being a void pointer, any other address
// would be accepted by the compiler.
NATIVE_EXPORT uint64_t DeterministicRandomWrapper_next(void* generator);
NATIVE_EXPORT void DeterministicRandomWrapper_setSeed(void* generator, uint64_t seed);
// Ends the life of the handle: one call for one created generator, and no use of the handle
// afterwards.
NATIVE_EXPORT void DeterministicRandomWrapper_destroyRandomNumberGenerator(void* generator);

// Semaphores and spin locks lent to the host's threads (index 0 to 15)
NATIVE_EXPORT void unmanagedSemaphore_notify(uint32_t index);
NATIVE_EXPORT void unmanagedSemaphore_wait(uint32_t index);
// Of the two waits only this one reports a result, so the caller has to look at it before relying
// on the semaphore.
NATIVE_EXPORT uint8_t unmanagedSemaphore_tryWait(uint32_t index);
NATIVE_EXPORT void unmanagedSpinlock_acquire(uint32_t index);
// Takes the index that was passed to the acquire; the index is the only link between the two
// calls.
NATIVE_EXPORT void unmanagedSpinlock_release(uint32_t index);

// zstd compression
NATIVE_EXPORT uint64_t compressZSTD_getRequiredBufferSize(uint64_t size);
// Plain zstd calls return one number that is either a byte count or an error code. The separate
// isError output lets the host tell the two apart without zstd's own test.
NATIVE_EXPORT uint8_t compressZSTD(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity,
                                   int32_t* isError, uint64_t* result);
// Needs the compressed bytes and not just their number, because the size of the output depends on
// the content of the frame.
NATIVE_EXPORT uint64_t decompressZSTD_getRequiredBufferSize(const void* src, uint64_t srcSize);
NATIVE_EXPORT uint8_t decompressZSTD(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity,
                                     int32_t* isError, uint64_t* result);
NATIVE_EXPORT void* ZSTDWrapper_createCCtx();
NATIVE_EXPORT uint64_t ZSTDWrapper_freeCCtx(void* context);
// The destination comes before the source, as in zstd itself but the reverse of compressZSTD
// above. Sizes are signed 32-bit, so one buffer can be at most 2147483647 bytes.
NATIVE_EXPORT uint64_t ZSTDWrapper_compressCCtx(void* context, void* dst, int32_t dstCapacity, const void* src,
                                                int32_t srcSize, int32_t level);
// Decompression contexts are a different zstd type from compression contexts; each kind goes back
// to its own free function.
NATIVE_EXPORT void* ZSTDWrapper_createDCTx();
NATIVE_EXPORT uint64_t ZSTDWrapper_freeDCtx(void* context);
NATIVE_EXPORT uint64_t ZSTDWrapper_decompressDCtx(void* context, void* dst, int32_t dstCapacity, const void* src,
                                                  int32_t srcSize);
// The bound is larger than the input, since data that cannot be compressed grows a little. A
// destination of just the input's size may be too small.
NATIVE_EXPORT int32_t ZSTDWrapper_compressBound(int32_t size);

// Other utilities
NATIVE_EXPORT uint32_t registerInteropString(const char* bytes, uint32_t length);
NATIVE_EXPORT void deleteNativeObject(void* object);
NATIVE_EXPORT void setSunAngle(int64_t angle_fpm);
// Has the parameters of the C runtime's _controlfp_s, where only the bits set in mask are taken
// from newValue. A mask of 0 thus reads the control word into current and changes nothing.
NATIVE_EXPORT int32_t controlfp_s(uint32_t* current, uint32_t newValue, uint32_t mask);
NATIVE_EXPORT void enableCrtDebugHeap();

// Debug requests
NATIVE_EXPORT void _dbg_createBenchmarkFactory(int32_t subFactoryId, int32_t a, int32_t b, int32_t c);
NATIVE_EXPORT void _dbg_createResourceDistributionMap(int32_t mapWidth, int32_t mapHeight, int32_t miningLayerFilter,
                                                      HostBool drawOreVeins, HostBool drawChunkResources,
                                                      HostBool worldDecorGenerationEnabled);
NATIVE_EXPORT uint32_t _dbg_profileCraftingCheck(uint32_t executions);
