#pragma once
// A recording editor GUI for the systems' editor views: every widget drawn is recorded
// with its indent, and the "user" answers from the settings below.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/Callbacks.h"

struct EditorGui {
    static inline std::vector<std::string> calls;
    static inline int32_t indent = 0;
    // Foldouts whose label starts with one of these are opened by the user.
    static inline std::vector<std::string> opened;
    // Buttons pressed, checkbox states and int field values the user sets, by label;
    // checkboxes and fields not named keep what the view passed.
    static inline std::vector<std::string> pressed;
    static inline std::map<std::string, uint8_t> checkboxes;
    static inline std::map<std::string, int32_t> ints;

    // Installs the GUI with no user input.
    static void install() {
        calls.clear();
        indent = 0;
        opened.clear();
        pressed.clear();
        checkboxes.clear();
        ints.clear();
        managedCallbacks.guiButton = [](const char* label, int32_t length) -> uint8_t {
            const std::string text = record("button", label, length);
            for (const std::string& name : pressed) {
                if (name == text) {
                    return 1;
                }
            }
            return 0;
        };
        managedCallbacks.guiCheckbox = [](const char* label, int32_t length, uint8_t* value) -> uint8_t {
            const auto found = checkboxes.find(record("checkbox", label, length));
            if (found != checkboxes.end()) {
                *value = found->second;
            }
            return *value;
        };
        managedCallbacks.guiInt = [](const char* label, int32_t length, int32_t* value) {
            const auto found = ints.find(record("int", label, length));
            if (found != ints.end()) {
                *value = found->second;
            }
        };
        managedCallbacks.guiFoldout = [](uint8_t state, const char* label, int32_t length) -> uint8_t {
            const std::string text = record("foldout", label, length);
            for (const std::string& prefix : opened) {
                if (text.rfind(prefix, 0) == 0) {
                    return 1;
                }
            }
            return state;
        };
        managedCallbacks.guiLabelField = [](const char* text, int32_t length) { record("label", text, length); };
        managedCallbacks.guiGetIndentLevel = [] { return indent; };
        managedCallbacks.guiSetIndentLevel = [](int32_t level) { indent = level; };
    }

private:
    static std::string record(const char* widget, const char* label, int32_t length) {
        std::string text(label, static_cast<size_t>(length));
        calls.push_back(std::string(static_cast<size_t>(indent), ' ') + widget + " " + text);
        return text;
    }
};
