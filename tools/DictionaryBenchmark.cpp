/*
 * Runs each operation of an ordered map as its own pass over one stored key array. reset has to
 * come first, as it supplies the keys and clears the sum that iterate and lookup add to.
 */
#include "tools/DictionaryBenchmark.h"

#include "foundation/Log.h"

DictionaryBenchmark dictionaryBenchmark;

namespace {

// The loops count with a signed 32-bit index.
constexpr uint64_t DICTIONARY_KEY_LIMIT = uint64_t{1} << 31;

}  // namespace

bool DictionaryBenchmark::reset(uint64_t keyCount, const uint64_t* keys) {
    if (keyCount >= DICTIONARY_KEY_LIMIT) {
        logError("DictionaryBenchmark_resetBenchmark: {} keys, at most {}", keyCount, DICTIONARY_KEY_LIMIT - 1);
        return false;
    }
    if (keyCount != keys_.size()) {
        if (keys == nullptr) {
            logError("DictionaryBenchmark_resetBenchmark: null keys pointer for {} keys", keyCount);
            return false;
        }
        keys_.assign(keys, keys + keyCount);
    }
    sum_ = 0;
    map_.clear();
    return true;
}

void DictionaryBenchmark::insert() {
    for (const uint64_t key : keys_) {
        // A repeated key overwrites its own entry: keys 5, 5, 7 leave two entries, so iterate adds
        // 12 while lookup, going by the array, adds 17.
        map_[key] = key;
    }
}

void DictionaryBenchmark::iterate() {
    for (const auto& [key, value] : map_) {
        sum_ += value;
    }
}

void DictionaryBenchmark::lookup() {
    for (const uint64_t key : keys_) {
        sum_ += map_[key];
    }
}

void DictionaryBenchmark::remove() {
    for (const uint64_t key : keys_) {
        map_.erase(key);
    }
}
