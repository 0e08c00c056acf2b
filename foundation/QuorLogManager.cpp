/*
 * Opens log files below one data folder and remembers them by name in a small fixed table.
 * prepareFolder has to run first, since createFile refuses with noFolder until a complete path is
 * stored. createFile hands the descriptor to the caller, and closeFile only drops the table entry.
 */
#include "foundation/QuorLogManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/Log.h"
#include "foundation/platform/FixedText.h"
#include "foundation/platform/Folders.h"

QuorLogManager quorLogManager;

void QuorLogManager::prepareFolder() {
    std::string path;
    hasFolder_ = platform::localAppDataFolder(path);
    path += "/Zeltmarkon/Vorlund";
    platform::TextWriter folder(folder_, sizeof(folder_));
    folder.append(path);
    // The sizes differ when folder_ could not take the whole path; a cut path would name another
    // folder, so it counts as none.
    hasFolder_ = hasFolder_ && folder.size() == path.size();
}

int QuorLogManager::createFile(const char* name, const char* folder, FileError& error) {
    error = FileError::none;
    for (int i = 0; i < openFileCount_; ++i) {
        // Only the name is compared, so the same name in a different folder is refused too.
        if (std::strcmp(openFiles_[i].name, name) == 0) {
            error = FileError::alreadyOpen;
            return -1;
        }
    }
    if (!hasFolder_) {
        error = FileError::noFolder;
        return -1;
    }
    platform::FixedText<PATH_MAX> path;
    path.append(folder_);
    if (folder[0] != '\0') {
        path.append('/').append(folder);
    }
    // A full buffer may have cut the path.
    if (path.size() + 1 >= PATH_MAX || !platform::createDirectories(path.c_str())) {
        error = FileError::cannotCreateDirectory;
        return -1;
    }
    path.append('/').append(name);
    // Checked before open, so that no descriptor is made without a table entry for it, and the
    // strcpy below fits.
    if (openFileCount_ == MAX_OPEN_FILES || std::strlen(name) >= MAX_NAME || path.size() + 1 >= PATH_MAX) {
        error = FileError::cannotOpen;
        return -1;
    }
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = FileError::cannotOpen;
        return -1;
    }
    OpenFile& entry = openFiles_[openFileCount_++];
    std::strcpy(entry.name, name);
    entry.fd = fd;
    return fd;
}

void QuorLogManager::closeFile(const char* name) {
    for (int i = 0; i < openFileCount_;) {
        if (std::strcmp(openFiles_[i].name, name) == 0) {
            // The last entry fills the gap and i stays put, so the moved entry is checked next:
            // closing A in A, B, C leaves C, B.
            openFiles_[i] = openFiles_[--openFileCount_];
        } else {
            ++i;
        }
    }
}

void QuorLogManager::logFileError(FileError error, const char* name) {
    if (error == FileError::alreadyOpen) {
        logError("QuorLogManager::createFile: file \"{}\" is already open for write.", name);
    } else if (error == FileError::cannotCreateDirectory) {
        logError("QuorLogManager::createFile: could not create directory.");
    }
}
