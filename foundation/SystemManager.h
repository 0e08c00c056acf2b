#pragma once
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Profiler.h"

struct SavegameRoot;

// World-level systems, found by type. The building manager holds the one the simulation
// uses and names it in active while it lives, so that every layer finds its systems
// without reaching up to the building manager.
class SystemManager {
public:
    class System {
    public:
        explicit System(const char* name) : name_(name), sample_(name) {}
        virtual ~System() = default;
        virtual void unusedSlot1() {}
        virtual void unusedSlot2() {}
        virtual void drawEditor() {}
        virtual void onDrawGizmos() {}
        virtual void populateSavegame(SavegameRoot&) {}
        virtual void loadFromSavegame(SavegameRoot&) {}
        virtual void finalizeSavegameLoad() {}

        const std::string& name() const { return name_; }
        const NativeProfilerSample& sample() const { return sample_; }

    private:
        std::string name_;
        NativeProfilerSample sample_;
    };

    void addSystem(std::unique_ptr<System> system) { vec_systems.push_back(std::move(system)); }

    template <typename T>
    T* findSystem() const {
        for (const auto& system : vec_systems) {
            if (auto* typed = dynamic_cast<T*>(system.get())) {
                return typed;
            }
        }
        return nullptr;
    }

    // In the order they were added; saving and loading walk this order.
    std::vector<std::unique_ptr<System>> vec_systems;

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
};
