#include "foundation/platform/Modules.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {

bool findModule(uintptr_t address, ModuleInfo& module) {
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase == nullptr) {
        return false;
    }
    module.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    const size_t slash = path.find_last_of("/\\");
    module.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

uintptr_t hostExecutableBase() {
    uintptr_t base = 0;
    // The loader lists the executable first.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && header.p_vaddr < lowest) {
                    lowest = header.p_vaddr & ~(static_cast<uintptr_t>(header.p_align) - 1);
                }
            }
            *static_cast<uintptr_t*>(data) = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
            return 1;
        },
        &base);
    return base;
}

}  // namespace platform
