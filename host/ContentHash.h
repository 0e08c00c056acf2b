#pragma once
#include <bit>
#include <cstdint>
#include <string_view>

namespace host {

// The game's identifier hash, as the managed side computes template ids. The host keeps
// its own copy: it talks to the library through the exports only.
inline uint64_t caseInsensitiveStringHash(std::string_view text) {
    uint64_t a = 3653144551261183ULL;
    uint64_t b = 2526055270775151ULL;
    for (char byte : text) {
        uint64_t c = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(byte)));
        if (byte >= 'A' && byte <= 'Z') {
            c += 32;
        }
        a = std::rotl(a + c, 7);
        b = std::rotl(b + c, 3);
    }
    return a ^ b;
}

}  // namespace host
