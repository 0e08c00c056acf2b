/*
 * Maps code addresses to the modules that hold them and finds the base of the host executable. The
 * address lookup makes one pass over the memory map: each line is parsed, the current module's
 * path and base are carried from line to line, and every address still unresolved is tested
 * against the line's range. The executable's base comes from the loader's own list instead.
 */
#include "foundation/platform/Modules.h"

#include <link.h>

#include <string_view>

#include "foundation/platform/FixedText.h"
#include "foundation/platform/ProcFile.h"

namespace platform {
namespace {

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    std::string_view path;
};

// Skips the rest of the current field and the spaces after it. On text that starts with a space
// only the spaces go, which is how parseMapping moves on after a number.
void skipField(std::string_view& text) {
    while (!text.empty() && text.front() != ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
}

// For "1000-3000 r-xp 2000 08:01 77   /opt/x/liba.so" this gives start 0x1000, end 0x3000 and
// offset 0x2000. The path is all that remains, so spaces inside it survive; for anonymous memory
// it is empty.
bool parseMapping(std::string_view line, Mapping& mapping) {
    if (!parseHex(line, mapping.start) || line.empty() || line.front() != '-') {
        return false;
    }
    line.remove_prefix(1);
    if (!parseHex(line, mapping.end)) {
        return false;
    }
    skipField(line);  // to the permissions
    skipField(line);  // to the offset
    if (!parseHex(line, mapping.offset)) {
        return false;
    }
    skipField(line);  // to the device
    skipField(line);  // to the inode
    skipField(line);  // to the path
    mapping.path = line;
    return true;
}

void setFileName(ModuleInfo& module, std::string_view path) {
    // The kernel adds this to the path of a file that was removed while mapped.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) {
        path.remove_suffix(deleted.size());
    }
    if (const size_t slash = path.find_last_of('/'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    // A name over 255 characters is cut to fit.
    TextWriter name(module.fileName, sizeof(module.fileName));
    name.append(path);
}

}  // namespace

void findModules(const uintptr_t* addresses, ModuleInfo* modules, int count) {
    for (int i = 0; i < count; ++i) {
        modules[i] = ModuleInfo{};
    }
    // A module's mappings follow one another; its base is the one that maps the file's
    // start.
    FixedText<4096> runPath;
    uint64_t runBase = 0;
    ProcLineReader maps("/proc/self/maps");
    std::string_view line;
    while (maps.next(line)) {
        Mapping mapping;
        // Anonymous memory and names such as "[heap]" are passed over without ending the current
        // run.
        if (!parseMapping(line, mapping) || mapping.path.empty() || mapping.path.front() != '/') {
            continue;
        }
        // The path is copied because the line's view dies at the next read. Offset 0 starts a new
        // run even under the same path, so a file mapped twice gets two bases.
        if (mapping.offset == 0 || mapping.path != runPath.view()) {
            runPath.clear();
            runPath.append(mapping.path);
            runBase = mapping.start - mapping.offset;
        }
        for (int i = 0; i < count; ++i) {
            if (!modules[i].found && addresses[i] >= mapping.start && addresses[i] < mapping.end) {
                modules[i].found = true;
                modules[i].base = static_cast<uintptr_t>(runBase);
                setFileName(modules[i], mapping.path);
            }
        }
    }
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
                    // Rounded down to the segment's alignment, because mappings start on page
                    // boundaries: 0x400040 aligned to 0x1000 gives 0x400000.
                    lowest = header.p_vaddr & ~(static_cast<uintptr_t>(header.p_align) - 1);
                }
            }
            *static_cast<uintptr_t*>(data) = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
            // A non-zero answer ends the walk after the first entry.
            return 1;
        },
        &base);
    return base;
}

}  // namespace platform
