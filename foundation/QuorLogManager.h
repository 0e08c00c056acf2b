#pragma once
#include <cstdio>
#include <map>
#include <string>

// The log files the library writes itself (the crash log), below the user's local
// application-data folder in "Zeltmarkon/Vorlund". Used only by the crash handling, so
// the map is not locked.
class QuorLogManager {
public:
    // Opens name for appending in the relative folder (created when missing); null when
    // a file of that name is open already or the folder cannot be made.
    std::FILE* createFile(const std::string& name, const std::string& folder);
    // Forgets the file of that name; the caller closes it.
    void closeFile(const std::string& name);

private:
    std::map<std::string, std::FILE*> map_openFiles;
};

extern QuorLogManager quorLogManager;
