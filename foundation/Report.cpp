/*
 * Formats diagnostic text and prints it, and supplies the function tables behind text records and
 * file streams. reportPrintf writes into one shared buffer, made on first use, and passes the
 * result to reportOutput. vStr builds text piece by piece in its own buffer and reports through
 * reportPrintf before it throws. openFileStream ties a stream to a new handle, and fileClose
 * undoes that tie.
 */
#include "foundation/Report.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

void textAssign(TextRecord& text, const char* source) {
    size_t n = std::strlen(source);
    if (n > text.capacity) {
        n = text.capacity;
    }
    std::memcpy(text.data, source, n);
    text.length = static_cast<uint32_t>(n);
    text.data[text.length] = '\0';
}

// Stops at maxChars, at a terminator or at capacity, whichever comes first: with capacity 10 and
// length 8, "abcd" adds only "ab". The storage needs capacity + 1 bytes, as the terminator may
// land at index capacity.
void textAppendN(TextRecord& text, const char* source, uint32_t maxChars) {
    uint32_t n = 0;
    while (n < maxChars && source[n] != '\0' && text.length + n < text.capacity) {
        text.data[text.length + n] = source[n];
        ++n;
    }
    text.length += n;
    text.data[text.length] = '\0';
}

void textCopy(TextRecord& text, const TextRecord& other) {
    text.length = 0;
    textAppendN(text, other.data, other.length);
}

void textAppend(TextRecord& text, const TextRecord& other) {
    textAppendN(text, other.data, other.length);
}

struct ReportBuffer {
    TextRecord text;
    char storage[REPORT_BUFFER_CAPACITY + 1];
};

ReportBuffer* reportBuffer = nullptr;

// Lives until the library is unloaded.
struct ReportBufferRelease {
    ~ReportBufferRelease() {
        delete reportBuffer;
        // Null again, so a report made later during unloading creates a new buffer instead of
        // writing to the freed one.
        reportBuffer = nullptr;
    }
} reportBufferRelease;

void writeToStandardOutput(const char* text, uint32_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void (*reportOutput)(const char*, uint32_t) = nullptr;

}  // namespace

const TextOperations TEXT_OPERATIONS = {textAssign, textAppendN, textCopy, textAppend};

void createReportBuffer() {
    if (reportBuffer != nullptr) {
        return;
    }
    reportBuffer = new ReportBuffer();
    // The record points into its own block, so a ReportBuffer must not be copied or moved.
    reportBuffer->text = TextRecord{reportBuffer->storage, &TEXT_OPERATIONS, 0, REPORT_BUFFER_CAPACITY, true};
    reportOutput = writeToStandardOutput;
}

bool reportBufferExists() {
    return reportBuffer != nullptr;
}

void reportPrintf(const char* format, ...) {
    if (reportBuffer == nullptr) {
        createReportBuffer();
    }
    TextRecord& text = reportBuffer->text;
    text.length = 0;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text.data, text.capacity + 1, format, args);
    va_end(args);
    if (written < 0) {
        text.length = 0;
    } else {
        // vsnprintf answers the length the whole text would have, which exceeds capacity when the
        // text was cut.
        text.length = static_cast<uint32_t>(written) > text.capacity ? text.capacity : static_cast<uint32_t>(written);
    }
    text.data[text.length] = '\0';
    reportOutput(text.data, text.length);
}

vStr::vStr() : buffer_(new char[CAPACITY + 1]()) {}

uint32_t vStr::append(const char* format, ...) {
    uint32_t room = capacity_ - length_;
    // Format into a scratch copy first so an overflow leaves the earlier text intact.
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // Measuring uses up an argument list, hence the copy; a null buffer of size 0 writes nothing
    // and yields the length.
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        reportPrintf("vStr::append, vsprintf error, bytesWritten: %d\n", -1);
        throw std::runtime_error("vStr::append error (vsprintf)");
    }
    // Filling the room exactly is refused too: with 10 left, 9 characters fit and 10 throw.
    if (static_cast<uint32_t>(needed) >= room) {
        va_end(args);
        reportPrintf("vStr::append, buffer overflow\n");
        throw std::runtime_error("vStr::append, buffer overflow");
    }
    std::vsnprintf(buffer_.get() + length_, room + 1, format, args);
    va_end(args);
    length_ += static_cast<uint32_t>(needed);
    return length_;
}

namespace {

uint32_t fileRead(FileHandle* handle, void* buffer, uint32_t n) {
    return static_cast<uint32_t>(std::fread(buffer, 1, n, handle->file));
}
uint32_t fileWrite(FileHandle* handle, const void* buffer, uint32_t n) {
    std::fwrite(buffer, 1, n, handle->file);
    return n;
}
uint32_t fileSize(FileHandle* handle) {
    long position = std::ftell(handle->file);
    std::fseek(handle->file, 0, SEEK_END);
    long size = std::ftell(handle->file);
    std::fseek(handle->file, position, SEEK_SET);
    return static_cast<uint32_t>(size);
}
void fileSetLength(FileHandle* handle, int64_t n) {
    std::fflush(handle->file);
    // n counts from the current position: at 100 with n = 50 the file becomes 150 long. The flush
    // comes first because ftruncate works on the descriptor, past stdio's buffer.
    long end = std::ftell(handle->file) + static_cast<long>(n);
    if (ftruncate(fileno(handle->file), end) == 0) {
        std::fseek(handle->file, end, SEEK_SET);
    }
}
int64_t fileTell(FileHandle* handle) {
    return std::ftell(handle->file);
}
void fileSeek(FileHandle* handle, int64_t offset, bool relative) {
    std::fseek(handle->file, static_cast<long>(offset), relative ? SEEK_CUR : SEEK_SET);
}
void fileSeek64(FileHandle* handle, int64_t offset) {
    std::fseek(handle->file, static_cast<long>(offset), SEEK_SET);
}
void fileFlush(FileHandle*) {}
void fileClose(FileHandle* handle) {
    std::fclose(handle->file);
    // Clears the stream's pointer before the handle is deleted, so the stream does not keep a
    // dangling one.
    if (handle->stream != nullptr) {
        handle->stream->handle = nullptr;
    }
    delete handle;
}

}  // namespace

const FileOperations FILE_OPERATIONS = {fileRead, fileWrite, fileSize, fileSetLength, fileTell,
                                        fileSeek, fileSeek64, fileFlush, fileClose, 0};

bool openFileStream(StreamRecord& stream, const char* path) {
    std::FILE* file = std::fopen(path, "w+b");
    if (file == nullptr) {
        return false;
    }
    // The handle keeps the stream's address for fileClose, so the stream must stay in place until
    // then.
    stream.handle = new FileHandle{file, &stream};
    stream.ops = &FILE_OPERATIONS;
    stream.state = 1;
    return true;
}

void* allocZeroed(size_t n) {
    // calloc may answer null for zero bytes, so one is asked for and null means only failure.
    return std::calloc(n == 0 ? 1 : n, 1);
}
