#pragma once
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

// Loads the native library and finds its exports by name, as the game's managed side
// does. Shared by the headless host and the tests that go through the C interface.
class NativeLibrary {
public:
    explicit NativeLibrary(const std::string& path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
        }
    }
    // The exports linked into the running program itself (a test that links the
    // library's code and exports its symbols), found by name as from the loaded library.
    struct RunningProgram {};
    explicit NativeLibrary(RunningProgram) {
        handle_ = dlopen(nullptr, RTLD_NOW);
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("cannot open the running program: ") + dlerror());
        }
    }
    ~NativeLibrary() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    // The export with that name, typed as the caller declares it.
    template <typename Fn>
    Fn get(const char* name) const {
        void* symbol = dlsym(handle_, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
        return reinterpret_cast<Fn>(symbol);
    }

    bool has(const char* name) const { return dlsym(handle_, name) != nullptr; }

private:
    void* handle_ = nullptr;
};

// The signatures the host calls through.
namespace native {
using InitializeFn = void (*)(uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                              uint64_t, uint64_t, uint64_t, uint64_t, int32_t, uint32_t, uint32_t, int32_t,
                              uint32_t);
using VoidFn = void (*)();
using DebugCallback = void (*)(const char*, int32_t);
using RegisterDebugFn = void (*)(DebugCallback);
}  // namespace native
