#pragma once
// Numbers a savegame hands to the tick: a float must be finite, an integer the tick adds or
// multiplies must lie within what the state can hold. A value outside is refused with an
// error and the member keeps what it had (the default of a new record), so that no saved
// number reaches an overflow, a division by zero or a cast it cannot survive.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/Geometry.h"
#include "foundation/Log.h"

// Takes the saved value into member when it lies in [low, high] (and, for a float, is
// finite); answers whether it did.
template <typename T>
bool takeSavedValue(T& member, T saved, T low, T high, const char* field, uint64_t ownerId) {
    bool fits = saved >= low && saved <= high;
    if constexpr (std::is_floating_point_v<T>) {
        fits = fits && std::isfinite(saved);
    }
    if (!fits) {
        if constexpr (std::is_floating_point_v<T>) {
            logError("savegame: {} of {} refused: {} lies outside [{}, {}]", field, ownerId, static_cast<double>(saved),
                     static_cast<double>(low), static_cast<double>(high));
        } else {
            logError("savegame: {} of {} refused: {} lies outside [{}, {}]", field, ownerId, saved, low, high);
        }
        return false;
    }
    member = saved;
    return true;
}

// A saved point, coordinate by coordinate within [-limit, limit]: a coordinate refused
// keeps what it had.
inline void takeSavedPoint(Float3& member, const Float3& saved, float limit, const char* field, uint64_t ownerId) {
    takeSavedValue(member.x, saved.x, -limit, limit, field, ownerId);
    takeSavedValue(member.y, saved.y, -limit, limit, field, ownerId);
    takeSavedValue(member.z, saved.z, -limit, limit, field, ownerId);
}

// A saved float the tick computes with that has no narrower range than being finite.
inline bool takeSavedFinite(float& member, float saved, const char* field, uint64_t ownerId) {
    return takeSavedValue(member, saved, -HUGE_VALF, HUGE_VALF, field, ownerId);
}
