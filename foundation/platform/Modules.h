#pragma once
#include <cstdint>

// The loaded modules (the host executable and the shared objects) as the crash log
// names them.
namespace platform {

struct ModuleInfo {
    bool found = false;
    // Where the module's file is mapped from its start.
    uintptr_t base = 0;
    // The part of the module's path after the last slash.
    char fileName[256] = {};
};

// For each address, the module whose file mapping holds it. Read from the process's
// current memory map with plain system calls, so it also knows the modules loaded after
// initialisation and is safe inside a signal handler.
void findModules(const uintptr_t* addresses, ModuleInfo* modules, int count);

// Where the loader mapped the host executable's first segment. Walks the loader's list
// under its lock: the crash handling asks once, at installation.
uintptr_t hostExecutableBase();

}  // namespace platform
