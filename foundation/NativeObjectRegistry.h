#pragma once
#include <cstddef>
#include <map>
#include <mutex>

// The objects the library created and handed to the host as pointers. The host gives
// them back to be freed; a pointer that is not in here was not ours (or was freed
// already) and is never freed.
class NativeObjectRegistry {
public:
    // Frees one object of the kind it was handed out as.
    using Deleter = void (*)(void* object);

    void handOut(void* object, Deleter deleter);
    // True when the object was handed out with that deleter and not taken back.
    bool isHandedOut(const void* object, Deleter deleter) const;
    // Forgets the object when it was handed out with that deleter; the caller frees it.
    bool takeBack(void* object, Deleter deleter);
    // Forgets an object of any kind and returns its deleter, or null when unknown.
    Deleter takeBackAny(void* object);
    size_t size() const;

private:
    mutable std::mutex mutex_;
    // Keyed by address; only looked up, never iterated into any state.
    std::map<const void*, Deleter> map_objects;
};

extern NativeObjectRegistry nativeObjects;

// Objects made with new: one deleter per type, so a pointer of one kind is never
// taken for another.
template <typename T>
void deleteNative(void* object) {
    delete static_cast<T*>(object);
}

template <typename T>
T* handOutNative(T* object) {
    nativeObjects.handOut(object, &deleteNative<T>);
    return object;
}

template <typename T>
bool isHandedOutNative(const T* object) {
    return nativeObjects.isHandedOut(object, &deleteNative<T>);
}
