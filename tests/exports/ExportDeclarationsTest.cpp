// The exports the library offers are exactly those exports/*.h declares: every declared
// name is in the built library's dynamic symbol table and nothing else is.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/ExportHeaders.h"
#include "support/NativeHost.h"

namespace {

// In one read: the sanitizer build's library is some 100 MB.
std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened or sized gives an empty string, not an exception, and the
    // caller reports it.
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    // On failure this overload returns the largest uintmax_t, so error must be looked at before
    // the size is used for the allocation.
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::string bytes(error ? 0 : static_cast<size_t>(size), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was really read, so a short read leaves no trailing zeroes that
    // could pass for file content.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

// The defined symbols of the library's dynamic symbol table, as nm -D --defined-only
// lists them.
std::set<std::string> exportedSymbols(const char* libraryPath) {
    const std::string bytes = readFile(libraryPath);
    std::set<std::string> names;
    // Guards the header copy below, which would otherwise read past the end of an empty or
    // truncated file.
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        ADD_FAILURE() << "cannot read " << libraryPath;
        return names;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        // Section header i lies i * 64 bytes after e_shoff, so header 3 starts 192 bytes in.
        // Copying it out avoids reading a struct through a pointer that may be misaligned.
        std::memcpy(&section, bytes.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof(section));
        if (section.sh_type != SHT_DYNSYM) {
            continue;
        }
        Elf64_Shdr strings;
        // For a symbol table, sh_link is the index of the section that holds its names.
        std::memcpy(&strings, bytes.data() + header.e_shoff + section.sh_link * sizeof(Elf64_Shdr), sizeof(strings));
        // The bound admits whole entries only: at 24 bytes each, a section of 72 bytes yields
        // offsets 0, 24 and 48.
        for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + offset, sizeof(symbol));
            // SHN_UNDEF marks symbols the library imports, and also the reserved entry 0.
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0) {
                names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
            }
        }
    }
    return names;
}

TEST(ExportDeclarations, TheLibraryExportsExactlyWhatTheHeadersDeclare) {
    const std::set<std::string> declared = declaredExports();
    const std::set<std::string> exported = exportedSymbols(VORLUND_LIB_PATH);
    // With no declared names the first loop below would pass without checking anything.
    ASSERT_FALSE(declared.empty());
    const auto templateExports = std::count_if(declared.begin(), declared.end(), [](const std::string& name) {
        return name.starts_with("templateManager_");
    });
    // A fixed count, to be changed whenever a templateManager_ export is added or removed.
    EXPECT_EQ(templateExports, 154);
    for (const std::string& name : declared) {
        // Asks both the file's table and the loaded library.
        EXPECT_TRUE(exported.count(name) == 1 && NativeHost::library().has(name.c_str())) << "not exported: " << name;
    }
    for (const std::string& name : exported) {
        EXPECT_EQ(declared.count(name), 1u) << "exported but not declared: " << name;
    }
}

TEST(ExportDeclarations, TheLibrarysOwnLookupsStayInside) {
    for (const char* name : {"templateManager_getItemTemplate", "templateManager_getSplineDataContainerTemplate",
                             "getInventoryByEntityId", "_getInternalInventoryByPtr"}) {
        EXPECT_FALSE(NativeHost::library().has(name)) << name;
    }
}

}  // namespace
