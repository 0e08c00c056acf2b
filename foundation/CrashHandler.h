#pragma once

// Installs the process's crash handling (fault signals, uncaught exceptions) and
// removes it again at cleanup, restoring what was there before.
void installCrashHandlers();
void removeCrashHandlers();
