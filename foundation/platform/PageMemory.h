#pragma once
#include <cstddef>

namespace platform {

// Memory straight from the system, in whole pages, zeroed, its pages committed only when
// first touched: a large pool chunk costs only the pages its objects use. Null when the
// system has none left.
void* allocatePages(size_t bytes);
// Only what allocatePages answered, with the same size.
void freePages(void* memory, size_t bytes);
// Commits every page of what allocatePages answered at once, for memory that is about to
// be written whole: one system call instead of a fault a page, and large huge pages where
// the system offers them. Without that from the system the pages fault in as before.
void commitPages(void* memory, size_t bytes);
// The same for the whole pages inside any writable memory (a heap block, a pooled object)
// that is about to be written whole; pages already committed stay as they are, and so
// does what they hold.
void commitWholePagesWithin(void* memory, size_t bytes);

}  // namespace platform
