#pragma once
// A private copy of the built library, loaded beside the one NativeHost loads: its
// globals are as loading leaves them, whatever the test process did before, and its
// static destructors run when the copy is unloaded.
#include <filesystem>
#include <memory>

#include "host/NativeLibrary.h"

class FreshLibrary {
public:
    FreshLibrary();
    // Unloads the copy and removes its file.
    ~FreshLibrary();
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    NativeLibrary& library() { return *library_; }
    template <typename Fn>
    Fn fn(const char* name) {
        return library_->get<Fn>(name);
    }

private:
    std::filesystem::path path_;
    std::unique_ptr<NativeLibrary> library_;
};
