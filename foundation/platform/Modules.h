#pragma once
#include <cstdint>
#include <string>

// The loaded modules (the host executable and the shared objects) as the crash log
// names them.
namespace platform {

struct ModuleInfo {
    uintptr_t base = 0;
    // The part of the module's path after the last slash.
    std::string fileName;
};

// The module whose mapping holds the address; false when there is none.
bool findModule(uintptr_t address, ModuleInfo& module);

// Where the loader mapped the host executable's first segment.
uintptr_t hostExecutableBase();

}  // namespace platform
