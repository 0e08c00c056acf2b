#include "support/FreshLibrary.h"

#include <unistd.h>

#include <atomic>
#include <string>

FreshLibrary::FreshLibrary() {
    // The loader hands out one instance per file: a copy under a name of its own is a
    // second, independent instance.
    static std::atomic<int> copies{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vorlund_native_copy_" + std::to_string(getpid()) + "_" + std::to_string(copies++) + ".so");
    std::filesystem::copy_file(VORLUND_LIB_PATH, path_, std::filesystem::copy_options::overwrite_existing);
    library_ = std::make_unique<NativeLibrary>(path_.string());
}

FreshLibrary::~FreshLibrary() {
    library_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}
