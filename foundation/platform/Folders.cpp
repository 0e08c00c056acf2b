#include "foundation/platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

bool localAppDataFolder(std::string& path) {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        path = data;
        return true;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        path = std::string(home) + "/.local/share";
        return true;
    }
    return false;
}

bool createDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
