/*
 * Runs the life of the systems a manager owns and draws their editors. addSystem enters a system
 * in the map and the vector before it calls announce, so onAdded can already find itself and the
 * earlier systems through its manager.
 */
#include "foundation/SystemManager.h"

#include "foundation/Callbacks.h"

SystemManager::~SystemManager() {
    // Reset by hand from the back, because the vector's own destruction promises no order.
    for (auto it = vec_systems.rbegin(); it != vec_systems.rend(); ++it) {
        (*it)->onRemoved();
        it->reset();
    }
}

void SystemManager::announce(System& system) {
    // Set before onAdded, which may call manager().
    system.manager_ = this;
    static const NativeProfilerSample addSample("SystemManager_Add");
    const NativeProfilerScope adding(addSample);
    const NativeProfilerScope own(system.sample());
    system.onAdded();
}

void SystemManager::drawSystemEditors() {
    for (const auto& system : vec_systems) {
        const bool wasOpen = set_openEditors.count(system.get()) != 0;
        const std::string& label = system->name();
        const bool isOpen = managedCallbacks.guiFoldout != nullptr &&
                            managedCallbacks.guiFoldout(wasOpen ? 1 : 0, label.c_str(),
                                                        static_cast<int32_t>(label.size())) == 1;
        if (isOpen != wasOpen) {
            if (isOpen) {
                set_openEditors.insert(system.get());
            } else {
                set_openEditors.erase(system.get());
            }
        }
        if (!isOpen) {
            continue;
        }
        const NativeProfilerScope drawing(system->sample());
        const int32_t indent = invokeCallback(managedCallbacks.guiGetIndentLevel);
        invokeCallback(managedCallbacks.guiSetIndentLevel, indent + 1);
        system->drawEditor();
        // Takes one off the level as it stands now, not back to the saved indent: from 2, a
        // drawEditor that leaves 4 ends at 3.
        invokeCallback(managedCallbacks.guiSetIndentLevel,
                       invokeCallback(managedCallbacks.guiGetIndentLevel) - 1);
    }
}
