/*
 * Joins each header's code into one long line, then finds every export keyword in it and cuts the
 * name out backwards from the parenthesis.
 */
#include "support/ExportHeaders.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::set<std::string> declaredExports() {
    std::set<std::string> names;
    const std::string keyword = "NATIVE_EXPORT ";
    for (const auto& entry : std::filesystem::directory_iterator(VORLUND_SOURCE_DIR "/exports")) {
        if (entry.path().extension() != ".h") {
            continue;
        }
        std::istringstream lines(readFile(entry.path()));
        std::string code;
        for (std::string line; std::getline(lines, line);) {
            const size_t first = line.find_first_not_of(" \t");
            // A #define of the keyword would otherwise be read as a declaration.
            if (first != std::string::npos && line[first] == '#') {
                continue;
            }
            // The added space stands in for the line break, so a declaration split over lines, or
            // a keyword ending its line, still matches.
            code += line.substr(0, line.find("//")) + ' ';
        }
        for (size_t at = code.find(keyword); at != std::string::npos; at = code.find(keyword, at + 1)) {
            size_t end = code.find('(', at);
            while (end > at && code[end - 1] == ' ') {
                --end;
            }
            // Walking back over identifier characters leaves the return type out: "NATIVE_EXPORT
            // void foo(" yields "foo".
            size_t start = end;
            while (start > at && (std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_')) {
                --start;
            }
            names.insert(code.substr(start, end - start));
        }
    }
    return names;
}
