#include "foundation/QuorLogManager.h"

#include "foundation/Log.h"
#include "foundation/platform/Folders.h"

QuorLogManager quorLogManager;

std::FILE* QuorLogManager::createFile(const std::string& name, const std::string& folder) {
    if (map_openFiles.count(name) != 0) {
        logError("QuorLogManager::createFile: file \"{}\" is already open for write.", name);
        return nullptr;
    }
    std::string path;
    if (!platform::localAppDataFolder(path)) {
        return nullptr;
    }
    path += "/Zeltmarkon/Vorlund";
    if (!folder.empty()) {
        path += '/';
        path += folder;
    }
    if (!platform::createDirectories(path)) {
        logError("QuorLogManager::createFile: could not create directory.");
        return nullptr;
    }
    std::FILE* file = std::fopen((path + '/' + name).c_str(), "a");
    if (file != nullptr) {
        map_openFiles[name] = file;
    }
    return file;
}

void QuorLogManager::closeFile(const std::string& name) {
    map_openFiles.erase(name);
}
