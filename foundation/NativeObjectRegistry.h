#pragma once
#include <cstddef>
#include <map>
#include <mutex>

#include "foundation/DeterministicRandom.h"
#include "foundation/HandleTable.h"

// The objects the library created and handed to the host as pointers. The host gives
// them back to be freed; a pointer that is not in here was not ours (or was freed
// already) and is never freed.
//
// Random-number generators live in a lock-free handle table of their own
// (HandleTable.h): the host draws from them on many threads, every draw checks its
// handle, and a lock shared by all of them would serialise the threads. Objects made
// elsewhere (zstd contexts) are kept by address with their deleter under a mutex.
class NativeObjectRegistry {
public:
    // Frees one object of the kind it was handed out as.
    using Deleter = void (*)(void* object);

    void handOut(void* object, Deleter deleter);
    // True when the object was handed out with that deleter and not taken back.
    bool isHandedOut(const void* object, Deleter deleter) const;
    // Forgets the object when it was handed out with that deleter; the caller frees it.
    bool takeBack(void* object, Deleter deleter);
    // Frees a handed-out object of any kind, random-number generators included; false
    // (nothing freed) for a pointer that is not ours.
    bool freeAny(void* object);
    size_t size() const;

    HandleTable<DeterministicRandomWrapper> randomGenerators;

private:
    mutable std::mutex mutex_;
    // Keyed by address; only looked up, never iterated into any state.
    std::map<const void*, Deleter> map_objects;
};

extern NativeObjectRegistry nativeObjects;
