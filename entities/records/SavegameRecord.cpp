#include "entities/records/SavegameRecord.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <typeinfo>

namespace {

// The largest block a savegame buffer let go, kept for the next one that grows; never
// destroyed, so a buffer let go at exit still finds it.
struct KeptSavegameBlock {
    char* data = nullptr;
    size_t capacity = 0;
};
constinit std::mutex keptSavegameBlockMutex;
constinit KeptSavegameBlock keptSavegameBlock;
constexpr size_t SAVEGAME_BUFFER_FIRST_CAPACITY = 8192;

// Walks the headers of the first msgpack value of the bytes, skipping the payloads, so
// that nothing is allocated for what the bytes cannot hold.
class ValueWalk {
public:
    ValueWalk(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    void run() {
        // Values still to read at each open level; the root level expects one.
        std::vector<uint64_t> valuesLeft{1};
        while (!valuesLeft.empty()) {
            if (valuesLeft.back() == 0) {
                valuesLeft.pop_back();
                continue;
            }
            --valuesLeft.back();
            const uint64_t opened = readValueHeader(valuesLeft.size());
            if (opened != 0) {
                valuesLeft.push_back(opened);
            }
        }
    }

private:
    size_t left() const { return size_ - at_; }

    uint64_t readBigEndian(size_t width) {
        if (left() < width) {
            throw msgpack::insufficient_bytes("insufficient bytes");
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = (value << 8) | bytes_[at_ + i];
        }
        at_ += width;
        return value;
    }

    void skip(uint64_t count) {
        if (left() < count) {
            throw msgpack::insufficient_bytes("insufficient bytes");
        }
        at_ += static_cast<size_t>(count);
    }

    // A container opened at the given depth: the values it holds. No container can hold
    // more entries than the document has bytes.
    template <typename Overflow>
    uint64_t container(uint64_t entries, uint64_t valuesPerEntry, size_t depth, const char* text) {
        if (entries > size_) {
            throw Overflow(text);
        }
        if (depth > SAVEGAME_MAX_DEPTH) {
            throw msgpack::depth_size_overflow("depth size overflow");
        }
        return entries * valuesPerEntry;
    }

    uint64_t array(uint64_t entries, size_t depth) {
        return container<msgpack::array_size_overflow>(entries, 1, depth, "array size overflow");
    }
    uint64_t map(uint64_t entries, size_t depth) {
        return container<msgpack::map_size_overflow>(entries, 2, depth, "map size overflow");
    }
    // A str, bin or ext payload is copied only once the walk has found it whole; an ext's
    // payload follows its type byte.
    void str(uint64_t length) { skip(length); }
    void bin(uint64_t length) { skip(length); }
    void ext(uint64_t length) { skip(length + 1); }

    // Reads one value's header (and skips a scalar's bytes); answers the number of values
    // a container opened at this depth holds, 0 for anything else.
    uint64_t readValueHeader(size_t depth) {
        const uint8_t first = static_cast<uint8_t>(readBigEndian(1));
        if (first <= 0x7f || first >= 0xe0) {
            return 0;
        }
        if (first <= 0x8f) {
            return map(first & 0x0f, depth);
        }
        if (first <= 0x9f) {
            return array(first & 0x0f, depth);
        }
        if (first <= 0xbf) {
            str(first & 0x1f);
            return 0;
        }
        switch (first) {
            case 0xc0:
            case 0xc2:
            case 0xc3:
                return 0;
            case 0xc4:
                bin(readBigEndian(1));
                return 0;
            case 0xc5:
                bin(readBigEndian(2));
                return 0;
            case 0xc6:
                bin(readBigEndian(4));
                return 0;
            case 0xc7:
                ext(readBigEndian(1));
                return 0;
            case 0xc8:
                ext(readBigEndian(2));
                return 0;
            case 0xc9:
                ext(readBigEndian(4));
                return 0;
            case 0xcc:
            case 0xd0:
                skip(1);
                return 0;
            case 0xcd:
            case 0xd1:
                skip(2);
                return 0;
            case 0xca:
            case 0xce:
            case 0xd2:
                skip(4);
                return 0;
            case 0xcb:
            case 0xcf:
            case 0xd3:
                skip(8);
                return 0;
            case 0xd4:
                skip(2);
                return 0;
            case 0xd5:
                skip(3);
                return 0;
            case 0xd6:
                skip(5);
                return 0;
            case 0xd7:
                skip(9);
                return 0;
            case 0xd8:
                skip(17);
                return 0;
            case 0xd9:
                str(readBigEndian(1));
                return 0;
            case 0xda:
                str(readBigEndian(2));
                return 0;
            case 0xdb:
                str(readBigEndian(4));
                return 0;
            case 0xdc:
                return array(readBigEndian(2), depth);
            case 0xdd:
                return array(readBigEndian(4), depth);
            case 0xde:
                return map(readBigEndian(2), depth);
            case 0xdf:
                return map(readBigEndian(4), depth);
            default:
                throw msgpack::parse_error("parse error");
        }
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

SavegameBuffer::~SavegameBuffer() {
    char* letGo = data_;
    if (letGo == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(keptSavegameBlockMutex);
        if (capacity_ > keptSavegameBlock.capacity) {
            std::swap(letGo, keptSavegameBlock.data);
            keptSavegameBlock.capacity = capacity_;
        }
    }
    std::free(letGo);
}

void SavegameBuffer::grow(size_t length) {
    if (data_ == nullptr) {
        const std::lock_guard lock(keptSavegameBlockMutex);
        data_ = std::exchange(keptSavegameBlock.data, nullptr);
        capacity_ = std::exchange(keptSavegameBlock.capacity, 0);
    }
    if (length > std::numeric_limits<size_t>::max() / 2 - size_) {
        throw std::bad_alloc();
    }
    const size_t needed = size_ + length;
    if (needed <= capacity_) {
        return;
    }
    size_t capacity = std::max(capacity_, SAVEGAME_BUFFER_FIRST_CAPACITY);
    while (capacity < needed) {
        capacity *= 2;
    }
    // Not zero-filled: every byte up to the size is written before it is read.
    auto* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = grown;
    capacity_ = capacity;
}

msgpack::object_handle unpackSavegameValue(const uint8_t* bytes, size_t size) {
    ValueWalk(bytes, size).run();
    size_t offset = 0;
    // The walk has found the value whole; msgpack's own limits, the same, stay as a second line.
    const msgpack::unpack_limit limit(size, size, size, size, size, SAVEGAME_MAX_DEPTH);
    return msgpack::unpack(reinterpret_cast<const char*>(bytes), size, offset, nullptr, nullptr, limit);
}

std::string savegameErrorText(const std::exception& failure) {
    if (dynamic_cast<const msgpack::type_error*>(&failure) != nullptr) {
        return "bad cast";
    }
    return failure.what();
}
