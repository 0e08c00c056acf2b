#pragma once
// The exports the headers in exports/ declare, read from their text: the name before the
// first parenthesis after each NATIVE_EXPORT, comments and preprocessor lines left out.
#include <set>
#include <string>

std::set<std::string> declaredExports();
