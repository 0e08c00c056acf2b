#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class ModuleConnectionPoint;

// The connection points of one kind and direction of a modular building's modules, by
// point id in ascending order. The first two live in the building itself, so that a tick
// reaches its points without a node or array of their own between; a list of more keeps
// them all in one array of their own, of exactly that many.
class ModulePointList {
public:
    using Entry = std::pair<uint64_t, ModuleConnectionPoint*>;
    static constexpr uint32_t IN_PLACE = 2;

    ModulePointList() = default;
    ModulePointList(const ModulePointList&) = delete;
    ModulePointList& operator=(const ModulePointList&) = delete;

    const Entry* begin() const { return count_ <= IN_PLACE ? inPlace_.data() : spilled_.get(); }
    const Entry* end() const { return begin() + count_; }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // The point of the id, or null.
    ModuleConnectionPoint* find(uint64_t id) const;

    // The id's point, entered in its place or put in place of the one it had.
    void set(uint64_t id, ModuleConnectionPoint* point);
    // Takes the id out; an id not in the list changes nothing.
    void erase(uint64_t id);
    void clear();

private:
    Entry* entries() { return count_ <= IN_PLACE ? inPlace_.data() : spilled_.get(); }

    std::array<Entry, IN_PLACE> inPlace_{};
    std::unique_ptr<Entry[]> spilled_;
    uint32_t count_ = 0;
};
