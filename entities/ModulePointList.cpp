/*
 * Keeps a list of points sorted by id, searched by bisection. count_ alone decides which storage
 * is live: inPlace_ up to IN_PLACE entries, the spilled_ array beyond that. So set and erase move
 * the entries across whenever the count passes that limit, and change count_ last.
 */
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
    Entry* first = entries();
    Entry* at = std::lower_bound(first, first + count_, id, idBelow);
    const auto index = static_cast<size_t>(at - first);
    if (at != first + count_ && at->first == id) {
        at->second = point;
        return;
    }
    if (count_ < IN_PLACE) {
        std::copy_backward(inPlace_.begin() + index, inPlace_.begin() + count_, inPlace_.begin() + count_ + 1);
        inPlace_[index] = {id, point};
        ++count_;
        return;
    }
    // The new array is filled before anything old is touched, because first and at still point
    // into the old storage. Going from 2 to 3 entries, that storage is inPlace_ itself, so
    // clearing it earlier would lose both points.
    auto grown = std::make_unique<Entry[]>(count_ + 1);
    std::copy(first, at, grown.get());
    grown[index] = {id, point};
    std::copy(at, first + count_, grown.get() + index + 1);
    inPlace_.fill({});
    spilled_ = std::move(grown);
    ++count_;
}

void ModulePointList::erase(uint64_t id) {
    const Entry* first = begin();
    const Entry* at = std::lower_bound(first, end(), id, idBelow);
    if (at == end() || at->first != id) {
        return;
    }
    const auto index = static_cast<size_t>(at - first);
    if (count_ <= IN_PLACE) {
        std::copy(inPlace_.begin() + index + 1, inPlace_.begin() + count_, inPlace_.begin() + index);
        inPlace_[count_ - 1] = {};
        --count_;
        return;
    }
    // What stays: in place when it fits, else an array of its own again.
    Entry* into = inPlace_.data();
    std::unique_ptr<Entry[]> shrunk;
    if (count_ - 1 > IN_PLACE) {
        shrunk = std::make_unique<Entry[]>(count_ - 1);
        into = shrunk.get();
    }
    std::copy(first, at, into);
    std::copy(at + 1, end(), into + index);
    // Going from 3 entries to 2, shrunk is null, so this frees the array after its survivors were
    // copied into inPlace_.
    spilled_ = std::move(shrunk);
    --count_;
}

void ModulePointList::clear() {
    inPlace_.fill({});
    spilled_.reset();
    count_ = 0;
}
