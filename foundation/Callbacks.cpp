/*
 * Holds the one table of host callbacks and wraps two of its GUI calls.
 */
#include "foundation/Callbacks.h"

#include <cstring>

ManagedCallbacks managedCallbacks;

bool editorGUILayout_checkbox(const char* label, int32_t value) {
    if (managedCallbacks.guiCheckbox == nullptr) {
        return false;
    }
    // The host may write to this local copy; only its answer is passed on.
    uint8_t state = value != 0 ? 1 : 0;
    return managedCallbacks.guiCheckbox(label, static_cast<int32_t>(std::strlen(label)), &state) == 1;
}

bool editorGUILayout_button(const char* label) {
    return invokeCallback(managedCallbacks.guiButton, label, static_cast<int32_t>(std::strlen(label))) == 1;
}
