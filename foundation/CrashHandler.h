#pragma once
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/platform/FaultSignals.h"

// Installs the process's crash handling (fault signals, uncaught exceptions) and
// removes it again at cleanup, restoring what was there before.
//
// The first fault of the process hands the faulting thread's stack text to the host's
// exception callback and writes a crash log below the local application-data folder,
// in "Zeltmarkon/Vorlund/CrashDumps/<stamp>/<stamp>.txt"; later faults, and every
// fault while a debugger is attached, pass untouched.
void installCrashHandlers();
void removeCrashHandlers();

// The crash handling itself, run on the faulting thread.
void CreateCrashlog(const platform::FaultContext& context);

// "VORLUND_CrashLog_YYYYMMDD_hhmmss" for a UTC time: the log's folder and, with
// ".txt", its file name.
std::string crashLogStampedName(const std::tm& utc);

// Writes the log's lines for a fault at the given UTC time.
void writeCrashLog(std::FILE* file, const platform::FaultContext& context, const std::tm& utc);
