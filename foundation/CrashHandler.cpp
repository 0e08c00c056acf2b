/*
 * Writes one crash log per process and then passes the fault on to the host. Installation prepares
 * the log folder and the host module's base and registers CreateCrashlog, which runs on the
 * faulting thread: it takes crashLogWritten, writes the file through writeCrashLogFile and
 * writeCrashLog, and then gives the stack text to the managed callback. The log's text is built in
 * fixed buffers and goes out through plain write calls. A failure to make the file is kept until
 * the callback has returned and is reported only then.
 */
#include "foundation/CrashHandler.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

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
// Without the terminating zero, for which the symbol buffer gets one byte more.
constexpr size_t CRASH_LOG_SYMBOL_LENGTH = 255;
constexpr size_t CRASH_LOG_LINE_CAPACITY = 8192;
// Each stage of the handling, the log and then the host's callback, gets this long
// before the watchdog ends the process.
constexpr unsigned CRASH_STAGE_SECONDS = 5;

// Prepared at installation, so that the handling needs neither the heap nor a lock.
uintptr_t hostModuleBase = 0;
// Shared without a lock: crashLogWritten lets only one thread get as far as filling it.
char exceptionStackText[256 * 1024];

using CrashLogLine = platform::FixedText<CRASH_LOG_LINE_CAPACITY>;

// Repeats because write may take only part of the text. A result of zero, or an error other than
// an interruption, drops the rest silently and the handling goes on.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        // A signal came before anything was written, so the same text is tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

// The raw frames of the thread as it is now, the crash handling's own frames first.
void CreateCrashlog_writeStackTrace(int fd) {
    uintptr_t addresses[CRASH_LOG_STACK_FRAMES];
    const int count = platform::captureStackAddresses(addresses, CRASH_LOG_STACK_FRAMES);
    platform::ModuleInfo modules[CRASH_LOG_STACK_FRAMES];
    platform::findModules(addresses, modules, count);
    writeAll(fd, "-----------------------------------------\n");
    writeAll(fd, "\t");
    writeAll(fd, "Stack trace");
    writeAll(fd, "\n");
    writeAll(fd, "-----------------------------------------\n");
    for (int i = 0; i < count; ++i) {
        const uintptr_t address = addresses[i];
        CrashLogLine line;
        line.append("0x").appendHex(address, 16).append(' ');
        // The address and its space take 19 characters and the offset 12, so module names start at
        // column 31. The NULL text fills the same 12 before its name, which keeps the rows
        // aligned.
        const size_t moduleColumn = line.size() + 12;  // after "+0x%08x "
        if (modules[i].found) {
            // Cut to 32 bits to fit the eight digits; an offset of 4 GiB or more would lose its
            // high part.
            line.append("+0x").appendHex(static_cast<uint32_t>(address - modules[i].base), 8).append(' ');
            line.append(modules[i].fileName);
        } else {
            line.append("+0x00000000 NULL");
        }
        line.padTo(moduleColumn, 16);
        char symbol[CRASH_LOG_SYMBOL_LENGTH + 1];
        platform::symbolNameAt(address, symbol, sizeof(symbol));
        line.append(' ').append(symbol).append('\n');
        writeAll(fd, line.view());
    }
}

void appendRegister(CrashLogLine& line, const char* name, uint64_t value) {
    line.append(name).append('=').appendHex(value, 16);
}

// Year, month and day, then hour, minute and second, two digits each but the year's four.
platform::TextWriter& appendUtcTime(platform::TextWriter& text, const std::tm& utc, const char* dateSeparator,
                                    const char* between, const char* timeSeparator) {
    // std::tm counts years from 1900 and months from 0, so 124 and 0 come out as 2024 and 01.
    return text.appendDecimal(static_cast<uint64_t>(utc.tm_year + 1900), 4)
        .append(dateSeparator)
        .appendDecimal(static_cast<uint64_t>(utc.tm_mon + 1), 2)
        .append(dateSeparator)
        .appendDecimal(static_cast<uint64_t>(utc.tm_mday), 2)
        .append(between)
        .appendDecimal(static_cast<uint64_t>(utc.tm_hour), 2)
        .append(timeSeparator)
        .appendDecimal(static_cast<uint64_t>(utc.tm_min), 2)
        .append(timeSeparator)
        .appendDecimal(static_cast<uint64_t>(utc.tm_sec), 2);
}

// Writes the crash log into a new stamped file; false with the reason when no file
// could be made. Needs neither the heap nor a lock.
bool writeCrashLogFile(const platform::FaultContext& context, platform::TextWriter& fileName,
                       QuorLogManager::FileError& error) {
    std::tm utc{};
    if (!crashLogUtcTime(std::time(nullptr), utc)) {
        error = QuorLogManager::FileError::none;
        return true;  // no time, no log: ends quietly
    }
    platform::FixedText<64> stamp;
    crashLogStampedName(utc, stamp);
    fileName.append(stamp.view()).append(".txt");
    platform::FixedText<128> folder;
    folder.append("CrashDumps/").append(stamp.view());
    const int fd = quorLogManager.createFile(fileName.c_str(), folder.c_str(), error);
    // The name and the reason stay with the caller, which reports them after the host's callback.
    if (fd < 0) {
        return false;
    }
    writeCrashLog(fd, context, utc);
    quorLogManager.closeFile(fileName.c_str());
    close(fd);
    return true;
}

}  // namespace

void crashLogStampedName(const std::tm& utc, platform::TextWriter& name) {
    appendUtcTime(name.append("VORLUND_CrashLog_"), utc, "", "_", "");
}

// Splits the time into whole days and a second of the day, then turns the days into a date with
// integer arithmetic alone. Day 19723 runs through the steps below as era 5, day 8706 of the era,
// year 23, day 306 of the year and month 10 from March, which is 1 January 2024.
bool crashLogUtcTime(std::time_t seconds, std::tm& utc) {
    if (seconds < 0) {
        return false;
    }
    const int64_t days = seconds / 86400;
    const int64_t secondOfDay = seconds % 86400;
    // Clears the fields that are not computed here, such as the weekday, so they read as zero.
    utc = std::tm{};
    utc.tm_hour = static_cast<int>(secondOfDay / 3600);
    utc.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    utc.tm_sec = static_cast<int>(secondOfDay % 60);
    // Civil date from days since 1970-01-01, in eras of 400 years that start on 1 March.
    const int64_t shifted = days + 719468;
    // 400 years have 146097 days. Division may truncate because times before 1970 were turned
    // away, so shifted is never negative.
    const int64_t era = shifted / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146096, this gives
    // 145999 / 365 = 399; without the corrections it would give year 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counted from March, five months in a row have 153 days, and the leap day falls at the year's
    // end where it shifts no month. Day 61 gives 307 / 153 = 2, which is May.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    utc.tm_mday = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    utc.tm_mon = static_cast<int>(month - 1);
    utc.tm_year = static_cast<int>(year - 1900);
    return true;
}

// Each line is written as soon as it is complete, so if the handling is cut short the file still
// holds the lines before that point.
void writeCrashLog(int fd, const platform::FaultContext& context, const std::tm& utc) {
    CrashLogLine line;
    line.append("Crashlog for VORLUND ")
        .appendDecimal(pluginManager.gameVersionMajor)
        .append('.')
        .appendDecimal(pluginManager.gameVersionMinor)
        .append('.')
        .appendDecimal(pluginManager.gameVersionRevision)
        .append('\n');
    writeAll(fd, line.view());
    line.clear();
    appendUtcTime(line, utc, "-", ", ", ":").append("\n\n");
    writeAll(fd, line.view());
    CreateCrashlog_writeStackTrace(fd);

    platform::ModuleInfo module;
    // The fault's address is looked up on its own, because the trace above starts with the
    // handling's own frames.
    platform::findModules(&context.address, &module, 1);
    line.clear();
    line.append("Exception 0x").appendHex(context.exceptionCode, 8).append(" at 0x").appendHex(context.address);
    if (module.found) {
        line.append("(+0x").appendHex(context.address - module.base).append(") in module ").append(module.fileName);
    }
    line.append('\n');
    writeAll(fd, line.view());
    line.clear();
    line.append("App/Lib (ModuleHandle) at 0x").appendHex(hostModuleBase).append('\n');
    writeAll(fd, line.view());
    writeAll(fd, "\n");

    // The context's registers must be in the order of these names, since value and name are paired
    // by index alone. Two-letter names carry a space to keep the columns aligned.
    const uint64_t* r = context.registers;
    const char* names[16] = {"RAX", "RBX", "RCX", "RDX", "RSP", "RBP", "RDI", "RSI",
                             "R8 ", "R9 ", "R10", "R11", "R12", "R13", "R14", "R15"};
    for (int row = 0; row < 4; ++row) {
        line.clear();
        for (int column = 0; column < 4; ++column) {
            if (column > 0) {
                line.append(' ');
            }
            appendRegister(line, names[row * 4 + column], r[row * 4 + column]);
        }
        line.append('\n');
        writeAll(fd, line.view());
    }
}

// The log comes first and the host's callback after it: the callback runs managed code
// that may allocate, and on a broken heap it may never return.
__attribute__((noinline)) void CreateCrashlog(const platform::FaultContext& context) {
    // Taken before the debugger check, so a first fault under a debugger also uses up the
    // process's one log.
    if (crashLogWritten.exchange(true)) {
        return;
    }
    if (platform::isDebuggerPresent()) {
        return;
    }
    platform::armWatchdog(context.signal, CRASH_STAGE_SECONDS);
    platform::FixedText<128> fileName;
    QuorLogManager::FileError fileError = QuorLogManager::FileError::none;
    const bool logWritten = writeCrashLogFile(context, fileName, fileError);

    // Armed anew so that the callback gets its full time, however long the log took.
    platform::armWatchdog(context.signal, CRASH_STAGE_SECONDS);
    if (ExceptionCallback callback = managedCallbacks.unityExceptionHandler; callback != nullptr) {
        bool usable = true;
        const size_t length =
            platform::captureFaultStackText(context.address, exceptionStackText, sizeof(exceptionStackText), usable);
        // Without usable stack text the callback is not called at all.
        if (usable) {
            callback(exceptionStackText, static_cast<int32_t>(length));
        }
    }
    // Left to the end so that a block in the ordinary log can no longer cost the host its
    // callback. The watchdog still covers this step.
    if (!logWritten) {
        QuorLogManager::logFileError(fileError, fileName.c_str());
        logError("CreateCrashlog: could not generate crash dump log file.");
    }
    platform::disarmWatchdog();
}

void installCrashHandlers() {
    // The folder and the module base must be ready before the handlers go in, as a fault can
    // arrive right after that.
    quorLogManager.prepareFolder();
    hostModuleBase = platform::hostExecutableBase();
    platform::installFaultHandlers(&CreateCrashlog);
}

void removeCrashHandlers() {
    platform::removeFaultHandlers();
}
