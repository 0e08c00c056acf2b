#pragma once

// A field read as the plain value (or pointer) it holds, whose every assignment tells
// Watcher::watchedValueChanged(). What caches values derived from such fields can trust
// the cache for as long as the watcher saw no change, since nothing writes around it.
// Watcher needs to be complete only where the field is assigned.
template <typename T, typename Watcher>
class WatchedValue {
public:
    WatchedValue() = default;
    WatchedValue(const WatchedValue&) = default;
    WatchedValue& operator=(const WatchedValue& other) { return *this = other.value_; }
    WatchedValue& operator=(T value) {
        value_ = value;
        Watcher::watchedValueChanged();
        return *this;
    }

    operator T() const { return value_; }
    T get() const { return value_; }
    T operator->() const { return value_; }

private:
    T value_{};
};
