#include "foundation/CrashHandler.h"

void installCrashHandlers() {}
void removeCrashHandlers() {}
