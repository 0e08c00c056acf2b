#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Profiler.h"

// World-level systems, found by type. The building manager holds the one the simulation
// uses and names it in active while it lives, so that every layer finds its systems
// without reaching up to the building manager.
class SystemManager {
public:
    class System {
    public:
        explicit System(const char* name) : name_(name), sample_(name) {}
        virtual ~System() = default;
        // Told when the system joins its manager and just before the manager deletes it.
        virtual void onAdded() {}
        virtual void onRemoved() {}
        virtual void drawEditor() {}
        virtual void onDrawGizmos() {}
        virtual void finalizeSavegameLoad() {}

        const std::string& name() const { return name_; }
        const NativeProfilerSample& sample() const { return sample_; }
        SystemManager* manager() const { return manager_; }

    private:
        friend class SystemManager;
        std::string name_;
        NativeProfilerSample sample_;
        SystemManager* manager_ = nullptr;
    };

    SystemManager() = default;
    SystemManager(const SystemManager&) = delete;
    SystemManager& operator=(const SystemManager&) = delete;
    // Each system, the last added first, is told onRemoved and then deleted.
    ~SystemManager();

    // A second system of a type already present is logged and registered all the same:
    // the type's entry names the new one, and both stay in the registration order.
    template <typename T>
    void addSystem(std::unique_ptr<T> system) {
        const std::type_index type(typeid(T));
        if (map_systemsByType.find(type) != map_systemsByType.end()) {
            logError("Adding duplicate system of type: {}", system->name());
        }
        map_systemsByType.insert_or_assign(type, system.get());
        System* added = system.get();
        vec_systems.push_back(std::move(system));
        announce(*added);
    }

    // The system registered for exactly the type T, or null.
    template <typename T>
    T* findSystem() const {
        const auto found = map_systemsByType.find(std::type_index(typeid(T)));
        return found != map_systemsByType.end() ? static_cast<T*>(found->second) : nullptr;
    }

    // Draws the editor of every system whose foldout the host's editor keeps open, in
    // registration order; without the host's foldout every foldout closes.
    void drawSystemEditors();

    // In the order they were added; saving and loading walk this order.
    std::vector<std::unique_ptr<System>> vec_systems;
    // Ordered by the type information's own order.
    std::map<std::type_index, System*> map_systemsByType;
    std::set<System*> set_openEditors;

    static inline SystemManager* active = nullptr;

    // Looks a system up in the active system manager (logs when absent).
    template <typename T>
    static T* getSystem(const char* typeName) {
        if (active == nullptr) {
            logError("System manager is null!");
            return nullptr;
        }
        T* system = active->findSystem<T>();
        if (system == nullptr) {
            logError("Could not find system of type: {}", typeName);
        }
        return system;
    }

private:
    // Links the system to this manager and tells it, inside its profiler sample.
    void announce(System& system);
};
