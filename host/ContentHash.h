#pragma once
// The host names content by the same identifier hash as the game.
#include "foundation/StringHash.h"

namespace host {
using ::caseInsensitiveStringHash;
}  // namespace host
