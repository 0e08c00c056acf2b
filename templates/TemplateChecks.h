#pragma once
// The checks of host-chosen indices, shared by the registration code of every kind.
#include <cstdint>
#include <string>

#include "foundation/Log.h"

// An index into a fixed array (here and in the per-template tables of the simulation):
// one outside it is logged and the caller refuses the whole registration.
inline bool indexFits(const char* exportName, const char* what, int64_t index, int64_t capacity,
                      const std::string& identifier) {
    if (index >= 0 && index < capacity) {
        return true;
    }
    logError("{}: {} {} of {} is outside 0 to {}", exportName, what, index, identifier, capacity - 1);
    return false;
}

// An index naming an entry appended before: one at or beyond the count is logged and the
// caller changes nothing.
inline bool listIndexFits(const char* exportName, const char* what, uint64_t index, size_t count,
                          const std::string& identifier) {
    if (index < count) {
        return true;
    }
    logError("{}: {} {} of {} names none of its {} entries", exportName, what, index, identifier, count);
    return false;
}
