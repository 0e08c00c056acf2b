#pragma once
#include <string>

namespace platform {

// The user's folder for local application data: $XDG_DATA_HOME, or $HOME/.local/share
// where it is unset (or not an absolute path). False when neither can be found.
bool localAppDataFolder(std::string& path);

// Creates every missing folder of an absolute path; true when the whole path exists
// as folders afterwards. Plain system calls only: safe inside a signal handler.
bool createDirectories(const char* path);

}  // namespace platform
