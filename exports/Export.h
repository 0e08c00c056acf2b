#pragma once
// Marks a function as part of the library's C interface. Everything else is hidden.
#define NATIVE_EXPORT extern "C" __attribute__((visibility("default")))
