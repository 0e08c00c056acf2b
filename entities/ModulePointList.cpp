#include "entities/ModulePointList.h"

#include <algorithm>

namespace {

bool idBelow(const ModulePointList::Entry& entry, uint64_t id) {
    return entry.first < id;
}

}  // namespace

ModuleConnectionPoint* ModulePointList::find(uint64_t id) const {
    const Entry* found = std::lower_bound(begin(), end(), id, idBelow);
    return found != end() && found->first == id ? found->second : nullptr;
}

void ModulePointList::set(uint64_t id, ModuleConnectionPoint* point) {
    std::vector<Entry> entries(begin(), end());
    const auto at = std::lower_bound(entries.begin(), entries.end(), id, idBelow);
    if (at != entries.end() && at->first == id) {
        at->second = point;
    } else {
        entries.insert(at, {id, point});
    }
    store(entries);
}

void ModulePointList::erase(uint64_t id) {
    std::vector<Entry> entries(begin(), end());
    const auto at = std::lower_bound(entries.begin(), entries.end(), id, idBelow);
    if (at == entries.end() || at->first != id) {
        return;
    }
    entries.erase(at);
    store(entries);
}

void ModulePointList::clear() {
    store({});
}

void ModulePointList::store(const std::vector<Entry>& entries) {
    inPlace_.fill({});
    spilled_.reset();
    count_ = static_cast<uint32_t>(entries.size());
    if (count_ <= IN_PLACE) {
        std::copy(entries.begin(), entries.end(), inPlace_.begin());
    } else {
        spilled_ = std::make_unique<Entry[]>(entries.size());
        std::copy(entries.begin(), entries.end(), spilled_.get());
    }
}
