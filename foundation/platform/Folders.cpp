/*
 * Finds the per-user data folder from the environment and creates folder paths one level at a
 * time. The two are independent: the lookup creates nothing.
 */
#include "foundation/platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

bool localAppDataFolder(std::string& path) {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        path = data;
        return true;
    }
    // An empty value fails the slash test just as a relative one does. When both variables fail,
    // path is left as it was.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        path = std::string(home) + "/.local/share";
        return true;
    }
    return false;
}

bool createDirectories(const char* path) {
    char prefix[PATH_MAX];
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof(prefix)) {
        return false;
    }
    std::memcpy(prefix, path, length + 1);
    // Each slash is cut to a terminator in turn: "/a/b" makes "/a", then "/a/b". Starting at 1
    // keeps the root slash from being cut to an empty path.
    for (size_t end = 1; end <= length; ++end) {
        if (prefix[end] != '/' && prefix[end] != '\0') {
            continue;
        }
        const char kept = prefix[end];
        prefix[end] = '\0';
        if (mkdir(prefix, 0755) != 0 && errno != EEXIST) {
            return false;
        }
        prefix[end] = kept;
    }
    // EEXIST is also the answer for a plain file, so the finished path is checked to be a folder.
    struct stat status{};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
