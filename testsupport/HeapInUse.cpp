#include "testsupport/HeapInUse.h"

#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef VISTREL_HEAP_FROM_SANITIZER
// Declared by the sanitizer's allocator interface, which GCC does not ship
// as a header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();

size_t HeapBytesInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
#include <malloc.h>

size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif
