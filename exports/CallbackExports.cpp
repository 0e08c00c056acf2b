/*
 * Stores the callbacks that the host hands over, so that native code can later reach the host
 * through the shared managedCallbacks. Each callback has its own field, and registering again
 * replaces the earlier value. Nothing is called or checked at registration, so a callback has to
 * remain callable for as long as it is stored. Two exports differ: one writes a session setting
 * into pluginManager, and the float field registration discards its argument.
 */
#include "exports/FoundationExports.h"
#include "foundation/PluginManager.h"

NATIVE_EXPORT void registerNativeDebugCallback(DebugCallback callback) {
    managedCallbacks.debug = callback;
}
NATIVE_EXPORT void registerNativeErrorMessageCallback(ErrorMessageCallback callback) {
    managedCallbacks.errorMessage = callback;
}
NATIVE_EXPORT void registerNativeInfoMessageItemPickupCharacterCallback(ItemPickupCallback callback) {
    managedCallbacks.itemPickup = callback;
}
NATIVE_EXPORT void registerUnlockNarrativeTriggerCallback(NarrativeTriggerCallback callback) {
    managedCallbacks.unlockNarrativeTrigger = callback;
}
NATIVE_EXPORT void registerNativeCB_flagChunkVisualsAsDirty(FlagChunkVisualsCallback callback) {
    managedCallbacks.flagChunkVisualsAsDirty = callback;
}
// Shares its callback type with the simulation registration below. The compiler would not notice
// if the two were swapped, so the field name has to be checked by eye.
NATIVE_EXPORT void registerNativeCB_chunkRegisteredWithRendering(ChunkRegisteredCallback callback) {
    managedCallbacks.chunkRegisteredWithRendering = callback;
}
NATIVE_EXPORT void registerNativeCB_chunkRegisteredWithSimulation(ChunkRegisteredCallback callback) {
    managedCallbacks.chunkRegisteredWithSimulation = callback;
}
// Takes a key and a value rather than a callback, despite its name. The last call for a key wins:
// setting key 7 to 1 and then to 0 leaves 0.
NATIVE_EXPORT void registerNativeCB_sessionSettingOption(uint64_t key, uint64_t value) {
    pluginManager.settingOptions[key] = value;
}
NATIVE_EXPORT void registerNativeCB_finishChunkMeshing(FinishChunkMeshingCallback callback) {
    managedCallbacks.finishChunkMeshing = callback;
}
NATIVE_EXPORT void registerNativeCB_bakeMeshPhysics(BakeMeshPhysicsCallback callback) {
    managedCallbacks.bakeMeshPhysics = callback;
}
NATIVE_EXPORT void registerNativeCB_createDemolitionPlaceholder(DemolitionPlaceholderCallback callback) {
    managedCallbacks.createDemolitionPlaceholder = callback;
}
NATIVE_EXPORT void registerNativeCB_invokeStaticMethod(InvokeStaticMethodCallback callback) {
    managedCallbacks.invokeStaticMethod = callback;
}
NATIVE_EXPORT void registerNativeCB_drawGizmo(DrawGizmoCallback callback) {
    managedCallbacks.drawGizmo = callback;
}
NATIVE_EXPORT void registerNativeCB_playAudioClipAtPosition(PlayAudioClipCallback callback) {
    managedCallbacks.playAudioClipAtPosition = callback;
}
NATIVE_EXPORT void registerNativeCB_superBuildingConstructionFinished(SuperBuildingFinishedCallback callback) {
    managedCallbacks.superBuildingConstructionFinished = callback;
}
NATIVE_EXPORT void registerNativeCB_queueDelayedVisualObjectSpawn(DelayedVisualSpawnCallback callback) {
    managedCallbacks.queueDelayedVisualObjectSpawn = callback;
}
NATIVE_EXPORT void registerNativeCB_queueChunkGeneration(QueueChunkGenerationCallback callback) {
    managedCallbacks.queueChunkGeneration = callback;
}
NATIVE_EXPORT void registerNativeCB_spawnShatterQuor(SpawnShatterCallback callback) {
    managedCallbacks.spawnShatterQuor = callback;
}
NATIVE_EXPORT void registerNativeCB_dbgPushChunkGenerationForBenchmarkTests(ChunkIdCallback callback) {
    managedCallbacks.dbgPushChunkGenerationForBenchmarkTests = callback;
}
// The begin and end callbacks have the same type but separate fields. Both need registering, since
// setting one does not fill the other.
NATIVE_EXPORT void registerNativeCB_nativeProfilerBegin(ProfilerCallback callback) {
    managedCallbacks.nativeProfilerBegin = callback;
}
NATIVE_EXPORT void registerNativeCB_nativeProfilerEnd(ProfilerCallback callback) {
    managedCallbacks.nativeProfilerEnd = callback;
}
NATIVE_EXPORT void registerNativeCB_unityExceptionHandler(ExceptionCallback callback) {
    managedCallbacks.unityExceptionHandler = callback;
}
NATIVE_EXPORT void JobSystem_RegisterExecuteCallback(JobExecuteCallback callback) {
    managedCallbacks.jobSystemExecute = callback;
}
// From here on the exports carry the names of Unity's immediate mode GUI classes. Their callbacks
// still land in the same managedCallbacks object as the others.
NATIVE_EXPORT void GUILayout_Register_Button(GuiButtonCallback callback) {
    managedCallbacks.guiButton = callback;
}
NATIVE_EXPORT void EditorGUILayout_Register_LabelField(GuiLabelCallback callback) {
    managedCallbacks.guiLabelField = callback;
}
NATIVE_EXPORT void EditorGUILayout_Register_Foldout(GuiFoldoutCallback callback) {
    managedCallbacks.guiFoldout = callback;
}
NATIVE_EXPORT void EditorGUILayout_Register_Checkbox(GuiCheckboxCallback callback) {
    managedCallbacks.guiCheckbox = callback;
}
NATIVE_EXPORT void EditorGUILayout_Register_Int(GuiIntCallback callback) {
    managedCallbacks.guiInt = callback;
}
// Setting and reading the indent level are two independent callbacks, so a host that supports
// indentation has to register both.
NATIVE_EXPORT void EditorGUI_Register_SetIndentLevel(GuiSetIndentCallback callback) {
    managedCallbacks.guiSetIndentLevel = callback;
}
NATIVE_EXPORT void EditorGUI_Register_GetIndentLevel(GuiGetIndentCallback callback) {
    managedCallbacks.guiGetIndentLevel = callback;
}
// No float field is ever shown: the registration keeps nothing.
NATIVE_EXPORT void EditorGUILayout_Register_Float(void* /*callback*/) {}
