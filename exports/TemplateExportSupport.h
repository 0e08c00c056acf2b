#pragma once
// What the template exports build their records with; their checks are the shared ones
// of ExportChecks.h.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Geometry.h"

// Strings from the host are zero-terminated; null reads as empty.
inline std::string hostText(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// A new template with the header every registration passes first.
template <typename T>
std::unique_ptr<T> newTemplate(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name) {
    auto made = std::make_unique<T>();
    made->id = id;
    made->identifier = hostText(identifier);
    made->secondaryId = secondaryId;
    made->name = hostText(name);
    return made;
}

inline Int3 hostInt3(const int32_t* values) {
    return {values[0], values[1], values[2]};
}

inline Float3 hostFloat3(const float* values) {
    return {values[0], values[1], values[2]};
}
