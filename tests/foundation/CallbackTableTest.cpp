/*
 * Checks that the exported registration functions fill the shared callback table: each one stores
 * its pointer in one member of managedCallbacks, and a later call replaces the earlier one. The
 * helper checkRegistration drives this with made-up addresses and ends on null, so nothing can
 * jump to one of them afterwards. Session setting options go to pluginManager by key instead. The
 * last two tests call through the table, first with it emptied and then with a real callback
 * behind the checkbox wrapper. The table is global, so what one test leaves registered the next
 * one sees.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exports/FoundationExports.h"
#include "foundation/Callbacks.h"
#include "foundation/PluginManager.h"

namespace {

// Distinct fake addresses: registration only stores them, nothing calls them.
template <typename Fn>
Fn fakeCallback(uintptr_t n) {
    // The factor gives non-null values that differ, 0x10 for 1 and 0x20 for 2.
    return reinterpret_cast<Fn>(n * 16);
}

// Fn is deduced from the function and from the member, so a pair with different callback types
// does not compile. A pair of equal type but the wrong member fails at the first comparison.
template <typename Fn>
void checkRegistration(void (*registerFn)(Fn), Fn ManagedCallbacks::*member) {
    registerFn(fakeCallback<Fn>(1));
    EXPECT_EQ(managedCallbacks.*member, fakeCallback<Fn>(1));
    // A second, different address tells replacing apart from keeping the first.
    registerFn(fakeCallback<Fn>(2));
    EXPECT_EQ(managedCallbacks.*member, fakeCallback<Fn>(2));
    registerFn(nullptr);
}

TEST(CallbackTable, EveryRegistrationStoresAndReplaces) {
    checkRegistration(registerNativeDebugCallback, &ManagedCallbacks::debug);
    checkRegistration(registerNativeErrorMessageCallback, &ManagedCallbacks::errorMessage);
    checkRegistration(registerNativeInfoMessageItemPickupCharacterCallback, &ManagedCallbacks::itemPickup);
    checkRegistration(registerUnlockNarrativeTriggerCallback, &ManagedCallbacks::unlockNarrativeTrigger);
    checkRegistration(registerNativeCB_flagChunkVisualsAsDirty, &ManagedCallbacks::flagChunkVisualsAsDirty);
    checkRegistration(registerNativeCB_chunkRegisteredWithRendering, &ManagedCallbacks::chunkRegisteredWithRendering);
    checkRegistration(registerNativeCB_chunkRegisteredWithSimulation,
                      &ManagedCallbacks::chunkRegisteredWithSimulation);
    checkRegistration(registerNativeCB_finishChunkMeshing, &ManagedCallbacks::finishChunkMeshing);
    checkRegistration(registerNativeCB_bakeMeshPhysics, &ManagedCallbacks::bakeMeshPhysics);
    checkRegistration(registerNativeCB_createDemolitionPlaceholder, &ManagedCallbacks::createDemolitionPlaceholder);
    checkRegistration(registerNativeCB_invokeStaticMethod, &ManagedCallbacks::invokeStaticMethod);
    checkRegistration(registerNativeCB_drawGizmo, &ManagedCallbacks::drawGizmo);
    checkRegistration(registerNativeCB_playAudioClipAtPosition, &ManagedCallbacks::playAudioClipAtPosition);
    checkRegistration(registerNativeCB_superBuildingConstructionFinished,
                      &ManagedCallbacks::superBuildingConstructionFinished);
    checkRegistration(registerNativeCB_queueDelayedVisualObjectSpawn,
                      &ManagedCallbacks::queueDelayedVisualObjectSpawn);
    checkRegistration(registerNativeCB_queueChunkGeneration, &ManagedCallbacks::queueChunkGeneration);
    checkRegistration(registerNativeCB_spawnShatterQuor, &ManagedCallbacks::spawnShatterQuor);
    checkRegistration(registerNativeCB_dbgPushChunkGenerationForBenchmarkTests,
                      &ManagedCallbacks::dbgPushChunkGenerationForBenchmarkTests);
    checkRegistration(registerNativeCB_nativeProfilerBegin, &ManagedCallbacks::nativeProfilerBegin);
    checkRegistration(registerNativeCB_nativeProfilerEnd, &ManagedCallbacks::nativeProfilerEnd);
    checkRegistration(registerNativeCB_unityExceptionHandler, &ManagedCallbacks::unityExceptionHandler);
    checkRegistration(JobSystem_RegisterExecuteCallback, &ManagedCallbacks::jobSystemExecute);
    checkRegistration(GUILayout_Register_Button, &ManagedCallbacks::guiButton);
    checkRegistration(EditorGUILayout_Register_LabelField, &ManagedCallbacks::guiLabelField);
    checkRegistration(EditorGUILayout_Register_Foldout, &ManagedCallbacks::guiFoldout);
    checkRegistration(EditorGUILayout_Register_Checkbox, &ManagedCallbacks::guiCheckbox);
    checkRegistration(EditorGUILayout_Register_Int, &ManagedCallbacks::guiInt);
    checkRegistration(EditorGUI_Register_SetIndentLevel, &ManagedCallbacks::guiSetIndentLevel);
    checkRegistration(EditorGUI_Register_GetIndentLevel, &ManagedCallbacks::guiGetIndentLevel);
}

TEST(CallbackTable, FloatFieldRegistrationKeepsNothing) {
    // Comparing the bytes of the whole table covers every member without naming them.
    const ManagedCallbacks before = managedCallbacks;
    EditorGUILayout_Register_Float(reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(std::memcmp(&before, &managedCallbacks, sizeof(ManagedCallbacks)), 0);
}

TEST(CallbackTable, SessionSettingOptionsStoreAndReplace) {
    // Key 7 comes twice, so three calls leave two entries, and 71 wins over 70. The size check
    // relies on no other option having been registered earlier in the process.
    registerNativeCB_sessionSettingOption(7, 70);
    registerNativeCB_sessionSettingOption(8, 80);
    registerNativeCB_sessionSettingOption(7, 71);
    EXPECT_EQ(pluginManager.settingOptions.size(), 2u);
    EXPECT_EQ(pluginManager.settingOptions.at(7), 71u);
    EXPECT_EQ(pluginManager.settingOptions.at(8), 80u);
}

TEST(CallbackTable, UnregisteredCallbacksAreSkipped) {
    // Starts from an empty table, whatever earlier tests registered.
    managedCallbacks = ManagedCallbacks{};
    invokeCallback(managedCallbacks.errorMessage, 1003);
    // A skipped callback with a result yields zero.
    EXPECT_EQ(invokeCallback(managedCallbacks.guiGetIndentLevel), 0);
    // The state passed in is 1, yet without a callback the answer is false.
    EXPECT_FALSE(editorGUILayout_checkbox("label", 1));
}

TEST(CallbackTable, CheckboxWrapperPassesLabelAndState) {
    // Static, because a lambda that becomes a plain function pointer cannot capture locals.
    static std::string seenLabel;
    static int seenLength = -1;
    // Neither 9 nor the length -1 can come from the call below, so a callback that is not reached
    // fails the checks.
    static uint8_t seenState = 9;
    EditorGUILayout_Register_Checkbox([](const char* label, int32_t length, uint8_t* state) -> uint8_t {
        seenLabel = label;
        seenLength = length;
        seenState = *state;
        return 1;
    });
    // The state 5 reaches the callback as 1, and the length 11 counts the characters of the label
    // without the terminator.
    EXPECT_TRUE(editorGUILayout_checkbox("show chunks", 5));
    EXPECT_EQ(seenLabel, "show chunks");
    EXPECT_EQ(seenLength, 11);
    EXPECT_EQ(seenState, 1);
    EditorGUILayout_Register_Checkbox(nullptr);
}

}  // namespace
