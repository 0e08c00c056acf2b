#include "foundation/CrashHandler.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/QuorLogManager.h"
#include "foundation/platform/Modules.h"
#include "foundation/platform/StackText.h"

namespace {

// Taken by exchange: two threads faulting at once still write one log.
std::atomic<bool> crashLogWritten{false};

constexpr int CRASH_LOG_STACK_FRAMES = 40;
constexpr size_t CRASH_LOG_SYMBOL_LENGTH = 255;

__attribute__((format(printf, 2, 3))) void writeFormatted(std::FILE* file, const char* format, ...) {
    char buffer[8192];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    std::fputs(buffer, file);
}

// The raw frames of the thread as it is now, the crash handling's own frames first.
void CreateCrashlog_writeStackTrace(std::FILE* file) {
    uintptr_t addresses[CRASH_LOG_STACK_FRAMES];
    const int count = platform::captureStackAddresses(addresses, CRASH_LOG_STACK_FRAMES);
    writeFormatted(file, "%s", "-----------------------------------------\n");
    writeFormatted(file, "%s", "\t");
    writeFormatted(file, "%s", "Stack trace");
    writeFormatted(file, "%s", "\n");
    writeFormatted(file, "%s", "-----------------------------------------\n");
    for (int i = 0; i < count; ++i) {
        const uintptr_t address = addresses[i];
        writeFormatted(file, "0x%016" PRIx64 " ", static_cast<uint64_t>(address));
        platform::ModuleInfo module;
        if (platform::findModule(address, module)) {
            writeFormatted(file, "+0x%08x %-16s", static_cast<uint32_t>(address - module.base),
                           module.fileName.c_str());
        } else {
            writeFormatted(file, "+0x00000000 %-16s", "NULL");
        }
        std::string symbol = platform::symbolNameAt(address);
        if (symbol.size() > CRASH_LOG_SYMBOL_LENGTH) {
            symbol.resize(CRASH_LOG_SYMBOL_LENGTH);
        }
        writeFormatted(file, " %s\n", symbol.c_str());
    }
}

}  // namespace

std::string crashLogStampedName(const std::tm& utc) {
    return fmt::format("VORLUND_CrashLog_{:04d}{:02d}{:02d}_{:02d}{:02d}{:02d}", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

void writeCrashLog(std::FILE* file, const platform::FaultContext& context, const std::tm& utc) {
    writeFormatted(file, "Crashlog for VORLUND %" PRIu64 ".%" PRIu64 ".%" PRIu64 "\n", pluginManager.gameVersionMajor,
                   pluginManager.gameVersionMinor, pluginManager.gameVersionRevision);
    writeFormatted(file, "%04d-%02d-%02d, %02d:%02d:%02d\n\n", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                   utc.tm_hour, utc.tm_min, utc.tm_sec);
    CreateCrashlog_writeStackTrace(file);
    platform::ModuleInfo module;
    if (platform::findModule(context.address, module)) {
        writeFormatted(file, "Exception 0x%08x at 0x%" PRIx64 "(+0x%" PRIx64 ") in module %s\n", context.exceptionCode,
                       static_cast<uint64_t>(context.address), static_cast<uint64_t>(context.address - module.base),
                       module.fileName.c_str());
    } else {
        writeFormatted(file, "Exception 0x%08x at 0x%" PRIx64 "\n", context.exceptionCode,
                       static_cast<uint64_t>(context.address));
    }
    writeFormatted(file, "App/Lib (ModuleHandle) at 0x%" PRIx64 "\n",
                   static_cast<uint64_t>(platform::hostExecutableBase()));
    writeFormatted(file, "%s", "\n");
    const uint64_t* r = context.registers;
    writeFormatted(file, "RAX=%016" PRIx64 " RBX=%016" PRIx64 " RCX=%016" PRIx64 " RDX=%016" PRIx64 "\n", r[0], r[1],
                   r[2], r[3]);
    writeFormatted(file, "RSP=%016" PRIx64 " RBP=%016" PRIx64 " RDI=%016" PRIx64 " RSI=%016" PRIx64 "\n", r[4], r[5],
                   r[6], r[7]);
    writeFormatted(file, "R8 =%016" PRIx64 " R9 =%016" PRIx64 " R10=%016" PRIx64 " R11=%016" PRIx64 "\n", r[8], r[9],
                   r[10], r[11]);
    writeFormatted(file, "R12=%016" PRIx64 " R13=%016" PRIx64 " R14=%016" PRIx64 " R15=%016" PRIx64 "\n", r[12], r[13],
                   r[14], r[15]);
}

__attribute__((noinline)) void CreateCrashlog(const platform::FaultContext& context) {
    if (crashLogWritten.exchange(true)) {
        return;
    }
    if (platform::isDebuggerPresent()) {
        return;
    }
    if (ExceptionCallback callback = managedCallbacks.unityExceptionHandler; callback != nullptr) {
        bool usable = true;
        const std::string text = platform::captureFaultStackText(context.address, usable);
        if (!usable) {
            return;
        }
        callback(text.c_str(), static_cast<int32_t>(text.size()));
    }

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (now == static_cast<std::time_t>(-1) || gmtime_r(&now, &utc) == nullptr) {
        return;
    }
    const std::string stamp = crashLogStampedName(utc);
    const std::string fileName = stamp + ".txt";
    std::FILE* file = quorLogManager.createFile(fileName, "CrashDumps/" + stamp);
    if (file == nullptr) {
        logError("CreateCrashlog: could not generate crash dump log file.");
        return;
    }
    writeCrashLog(file, context, utc);
    quorLogManager.closeFile(fileName);
    std::fclose(file);
}

void installCrashHandlers() {
    platform::installFaultHandlers(&CreateCrashlog);
}

void removeCrashHandlers() {
    platform::removeFaultHandlers();
}
