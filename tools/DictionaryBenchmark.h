#pragma once
// The native half of the host's comparison of its own dictionary with the library's ordered
// map: the host hands over its keys once, times insertion, iteration, lookup and removal, and
// reads a checksum back so that neither side's work can be left out. One state for the whole
// library, from loading on; calls come from one host thread.
#include <cstdint>
#include <map>
#include <vector>

class DictionaryBenchmark {
public:
    // The map emptied and the sum 0; the caller's keys copied when their count differs from
    // the stored one (an equal count keeps the stored keys and reads nothing). A count of 2^31
    // or more, or a new count without keys, is logged and changes nothing.
    bool reset(uint64_t keyCount, const uint64_t* keys);
    // map[key] = key for every key in array order.
    void insert();
    // Every value, in key order, added to the sum.
    void iterate();
    // map[key] added to the sum for every key in array order; a missing key enters with 0.
    void lookup();
    // Every key in array order taken out of the map.
    void remove();
    int64_t sum() const { return static_cast<int64_t>(sum_); }

    const std::vector<uint64_t>& keys() const { return keys_; }
    const std::map<uint64_t, uint64_t>& map() const { return map_; }

private:
    std::vector<uint64_t> keys_;
    std::map<uint64_t, uint64_t> map_;
    // Added to with wrap-around.
    uint64_t sum_ = 0;
};

extern DictionaryBenchmark dictionaryBenchmark;
