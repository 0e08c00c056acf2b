#pragma once
#include <ctime>

#include "foundation/platform/FaultSignals.h"
#include "foundation/platform/FixedText.h"

// Installs the process's crash handling (fault signals, aborts, uncaught exceptions) and
// removes it again at cleanup, restoring what was there before.
//
// The first fault of the process writes a crash log below the local application-data
// folder, in "Zeltmarkon/Vorlund/CrashDumps/<stamp>/<stamp>.txt", then hands the
// faulting thread's stack text to the host's exception callback; later faults, and every
// fault while a debugger is attached, pass untouched. The fault may lie in the heap with
// its lock held, so the log is written without the heap or a lock from what installation
// prepared, and a watchdog ends the process with the fault's signal when the handling or
// the host's callback blocks.
void installCrashHandlers();
void removeCrashHandlers();

// The crash handling itself, run on the faulting thread.
void CreateCrashlog(const platform::FaultContext& context);

// "VORLUND_CrashLog_YYYYMMDD_hhmmss" for a UTC time: the log's folder and, with
// ".txt", its file name.
void crashLogStampedName(const std::tm& utc, platform::TextWriter& name);

// The UTC calendar time of a time in seconds since 1970, computed here because the
// C library's conversion takes a lock; false for a time before 1970.
bool crashLogUtcTime(std::time_t seconds, std::tm& utc);

// Writes the log's lines for a fault at the given UTC time to a file descriptor.
void writeCrashLog(int fd, const platform::FaultContext& context, const std::tm& utc);
