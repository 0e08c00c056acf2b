#pragma once
// The formatting library, its loop for char text taken from the shared library rather than
// compiled into every unit that formats: one optimised copy, which the sanitizer builds
// leave uninstrumented (their games spend most of their time formatting desync texts).
#include <fmt/format.h>

// GCC only: the system's fmt library is built by GCC, and clang names this function's
// signature differently, so its calls would not find it.
#if !defined(FMT_HEADER_ONLY) && FMT_VERSION >= 90000 && FMT_VERSION < 100000 && defined(__GNUC__) && \
    !defined(__clang__)
// Visible by default, as the shared library's own symbol: a hidden reference would have
// to be met inside this library.
#pragma GCC visibility push(default)
extern template void fmt::detail::vformat_to<char>(fmt::detail::buffer<char>& buf, fmt::string_view text,
                                                   fmt::basic_format_args<fmt::buffer_context<char>> args,
                                                   fmt::detail::locale_ref loc);
#pragma GCC visibility pop
#endif

#include <string>
#include <utility>

// Appends the formatted text to text. Formatted into fmt's own buffer and appended once:
// formatting straight into a string goes through a small staging buffer and appends in
// pieces, code compiled into every caller.
template <typename... Args>
void appendFormatted(std::string& text, fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer buffer;
    fmt::format_to(fmt::appender(buffer), format, std::forward<Args>(args)...);
    text.append(buffer.data(), buffer.size());
}
