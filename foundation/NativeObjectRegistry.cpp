/*
 * Lends objects to the host under two schemes, a handle table for generators and a mutex-guarded
 * map from address to deleter for the rest; whichever call erases a map entry owns the free, so
 * two racing calls cannot both free one object.
 */
#include "foundation/NativeObjectRegistry.h"

NativeObjectRegistry nativeObjects;

void NativeObjectRegistry::handOut(void* object, Deleter deleter) {
    std::lock_guard guard(mutex_);
    map_objects[object] = deleter;
}

bool NativeObjectRegistry::isHandedOut(const void* object, Deleter deleter) const {
    std::lock_guard guard(mutex_);
    auto it = map_objects.find(object);
    return it != map_objects.end() && it->second == deleter;
}

bool NativeObjectRegistry::takeBack(void* object, Deleter deleter) {
    std::lock_guard guard(mutex_);
    auto it = map_objects.find(object);
    if (it == map_objects.end() || it->second != deleter) {
        return false;
    }
    map_objects.erase(it);
    return true;
}

bool NativeObjectRegistry::freeAny(void* object) {
    if (randomGenerators.destroy(object)) {
        return true;
    }
    // The deleter is copied out under the lock but run after it is dropped, since one that called
    // back into the registry would deadlock on mutex_.
    Deleter deleter = nullptr;
    {
        std::lock_guard guard(mutex_);
        auto it = map_objects.find(object);
        if (it == map_objects.end()) {
            return false;
        }
        deleter = it->second;
        map_objects.erase(it);
    }
    deleter(object);
    return true;
}

size_t NativeObjectRegistry::size() const {
    std::lock_guard guard(mutex_);
    return map_objects.size() + randomGenerators.liveCount();
}
