#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

// Plain text records and the report buffer: messages printed to the process's
// standard output where the host's log is not the channel (start-up failures,
// text-buffer overflows).

struct TextRecord;

// Four operations over a text record; callers keep texts within capacity.
struct TextOperations {
    void (*assign)(TextRecord& text, const char* source);
    void (*appendN)(TextRecord& text, const char* source, uint32_t maxChars);
    void (*copy)(TextRecord& text, const TextRecord& other);
    void (*append)(TextRecord& text, const TextRecord& other);
};

struct TextRecord {
    char* data = nullptr;
    const TextOperations* ops = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
    bool ownsStorage = false;
};

extern const TextOperations TEXT_OPERATIONS;

constexpr uint32_t REPORT_BUFFER_CAPACITY = 32768;

// Created by the first initialisation and kept for the life of the process.
void createReportBuffer();
bool reportBufferExists();

// printf-style message through the report buffer; an unformattable message prints
// as an empty text.
void reportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fixed-size text builder of 1 MiB; overflowing it throws, leaving the text intact.
class vStr {
public:
    static constexpr uint32_t CAPACITY = 1048576;

    vStr();
    uint32_t append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return buffer_.get(); }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }

private:
    uint32_t length_ = 0;
    std::unique_ptr<char[]> buffer_;
    uint32_t capacity_ = CAPACITY;
};

// A stream over a file with a table of nine operations, for debug dumps.
struct FileHandle;
struct FileOperations {
    uint32_t (*read)(FileHandle* handle, void* buffer, uint32_t n);
    uint32_t (*write)(FileHandle* handle, const void* buffer, uint32_t n);
    uint32_t (*size)(FileHandle* handle);
    void (*setLength)(FileHandle* handle, int64_t n);
    int64_t (*tell)(FileHandle* handle);
    void (*seek)(FileHandle* handle, int64_t offset, bool relative);
    void (*seek64)(FileHandle* handle, int64_t offset);
    void (*flush)(FileHandle* handle);
    void (*close)(FileHandle* handle);
    uint32_t flags;
};

struct StreamRecord;
struct FileHandle {
    std::FILE* file = nullptr;
    StreamRecord* stream = nullptr;
};

struct StreamRecord {
    FileHandle* handle = nullptr;
    const FileOperations* ops = nullptr;
    uint8_t state = 0;
};

extern const FileOperations FILE_OPERATIONS;

// Opens a file for writing (truncating it); false when it cannot be opened.
bool openFileStream(StreamRecord& stream, const char* path);

// n bytes from the plain heap, zero-filled; freed with std::free.
void* allocZeroed(size_t n);
