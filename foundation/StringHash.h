#pragma once
#include <bit>
#include <cstdint>
#include <string_view>

// The game's identifier hash: template ids of names. The host computes the same ids
// for the content it registers, so this header stands alone.
inline uint64_t caseInsensitiveStringHash(std::string_view text) {
    uint64_t a = 3653144551261183ULL;
    uint64_t b = 2526055270775151ULL;
    for (char byte : text) {
        // Bytes are taken signed, so 128..255 become negative and are never folded.
        uint64_t c = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(byte)));
        if (byte >= 'A' && byte <= 'Z') {
            c += 32;
        }
        a = std::rotl(a + c, 7);
        b = std::rotl(b + c, 3);
    }
    return a ^ b;
}
