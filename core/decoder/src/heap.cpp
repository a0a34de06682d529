// The decoder's heap hooks (see heap.h).
#include "heap.h"

// Block requests go to the thread's arena in use first, then to installed hooks, then to the C
// library. Pools sit on top, cutting small lists from one block and falling back to heap_malloc or
// heap_calloc. A block must be released with the same arena and pool in use as when it was taken,
// because those decide how its pointer is treated.
const heap_hooks* heap_hooks_in_force = nullptr;

const heap_hooks* set_heap_hooks(const heap_hooks* hooks) {
  const heap_hooks* before = heap_hooks_in_force;
  heap_hooks_in_force = hooks;
  return before;
}

TOLVANE_THREAD_LOCAL heap_arena* heap_arena_in_use = nullptr;

namespace {

// The heap as it is when no arena is in use. The C library is asked for at least one byte, so
// that a block of none is a block like any other, given back the same way.
[[nodiscard]] void* plain_alloc(size_t bytes, bool zeroed) {
  const heap_hooks* h = heap_hooks_in_force;
  if (h != nullptr) return h->alloc(h->user, 1, bytes, zeroed);
#if TOLVANE_HEAP
  const size_t asked = bytes != 0 ? bytes : 1;
  return zeroed ? std::calloc(1, asked) : std::malloc(asked);
#else
  return nullptr;
#endif
}

}  // namespace

void* arena_alloc(heap_arena& a, size_t bytes, bool zeroed) {
  // Rounding to a multiple of 8 keeps the next block aligned: 13 bytes take 16.
  const size_t rounded = (bytes + HEAP_ARENA_ALIGN - 1) & ~(HEAP_ARENA_ALIGN - 1);
  if (rounded < bytes) return nullptr;  // wrapped
  if (a.measure) {
    void* p = plain_alloc(bytes, zeroed);
    if (p != nullptr) {
      // arena_release never lowers used, so the count matches an arena that reuses nothing.
      a.used += rounded;
      if (a.used > a.wanted) a.wanted = a.used;
    }
    return p;
  }
  // Subtracting cannot wrap, since used stays within size. With size 64 and used 48, a request for
  // 24 fails and raises wanted to 72, but used stays 48, so 16 bytes still fit.
  if (rounded > a.size - a.used) {
    if (a.used + rounded > a.wanted) a.wanted = a.used + rounded;
    return nullptr;
  }
  uint8_t* p = a.base + a.used;
  a.used += rounded;
  if (a.used > a.wanted) a.wanted = a.used;
  if (zeroed) std::memset(p, 0, bytes);
  return p;
}

void arena_release(heap_arena& a, void* p) {
  if (!a.measure || p == nullptr) return;
  const heap_hooks* h = heap_hooks_in_force;
  if (h == nullptr) {
#if TOLVANE_HEAP
    std::free(p);
#endif
  } else {
    h->release(h->user, p);
  }
}

void* heap_malloc(size_t size) {
  if (heap_arena* a = heap_arena_in_use; a != nullptr) return arena_alloc(*a, size, false);
  return plain_alloc(size, false);
}

void* heap_calloc(size_t count, size_t size) {
  if (heap_arena* a = heap_arena_in_use; a != nullptr)
    return count != 0 && size > SIZE_MAX / count ? nullptr : arena_alloc(*a, count * size, true);
  const heap_hooks* h = heap_hooks_in_force;
  // The hook gets count and size unmultiplied, so checking their product for overflow falls to it.
  if (h != nullptr) return h->alloc(h->user, count, size, true);
#if TOLVANE_HEAP
  return count != 0 && size != 0 ? std::calloc(count, size) : std::calloc(1, 1);
#else
  return nullptr;
#endif
}

void heap_free(void* p) {
  if (heap_arena* a = heap_arena_in_use; a != nullptr) {
    arena_release(*a, p);
    return;
  }
  const heap_hooks* h = heap_hooks_in_force;
  if (h == nullptr) {
#if TOLVANE_HEAP
    std::free(p);
#endif
  } else {
    h->release(h->user, p);
  }
}

TOLVANE_THREAD_LOCAL heap_pool* heap_pool_in_use = nullptr;

uint8_t* pool_alloc(size_t bytes, bool zeroed) {
  heap_pool* pool = heap_pool_in_use;
  // Lists are packed without rounding; one that does not fit leaves used unchanged.
  if (pool != nullptr && pool->base != nullptr && bytes <= pool->size - pool->used) {
    uint8_t* p = pool->base + pool->used;
    pool->used += bytes;
    if (zeroed) std::memset(p, 0, bytes);
    return p;
  }
  return static_cast<uint8_t*>(zeroed ? heap_calloc(bytes, 1) : heap_malloc(bytes));
}

void pool_free(void* p) {
  const heap_pool* pool = heap_pool_in_use;
  if (pool != nullptr && pool->base != nullptr) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto base = reinterpret_cast<uintptr_t>(pool->base);
    // Compared as integers because p may belong to another block; null falls below base and
    // reaches heap_free.
    if (at >= base && at - base < pool->size) return;
  }
  heap_free(p);
}
