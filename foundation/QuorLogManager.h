#pragma once
#include <climits>
#include <cstddef>

// The log files the library writes itself (the crash log), below the user's local
// application-data folder in "Zeltmarkon/Vorlund". Used only by the crash handling,
// which may run in a signal handler on a broken heap: the folder is taken from the
// environment beforehand, files are opened with plain system calls and the table of
// open files is fixed, so creating a file needs neither the heap nor a lock. The table is
// not locked; the crash handling runs once per process.
class QuorLogManager {
public:
    enum class FileError { none, alreadyOpen, noFolder, cannotCreateDirectory, cannotOpen };

    // Takes the data folder from the environment now. Called at initialisation.
    void prepareFolder();
    // Opens name for appending in the relative folder (created when missing) and returns
    // its descriptor; -1 with the reason in error when a file of that name is open
    // already or the folder or file cannot be made.
    int createFile(const char* name, const char* folder, FileError& error);
    // Forgets the file of that name; the caller closes it.
    void closeFile(const char* name);

    // Logs the reason a createFile failed, where it has a message of its own. Not for
    // a signal handler: the crash handling logs once its file work is done.
    static void logFileError(FileError error, const char* name);

private:
    static constexpr int MAX_OPEN_FILES = 4;
    static constexpr size_t MAX_NAME = 128;

    struct OpenFile {
        char name[MAX_NAME];
        int fd;
    };

    char folder_[PATH_MAX] = {};
    bool hasFolder_ = false;
    OpenFile openFiles_[MAX_OPEN_FILES] = {};
    int openFileCount_ = 0;
};

extern QuorLogManager quorLogManager;
