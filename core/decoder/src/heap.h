// The decoder's heap: every block the core takes or gives back goes through heap_malloc,
// heap_calloc and heap_free. They are the C library's malloc, calloc and free unless hooks are
// installed, which the tests do to count the blocks or to refuse one. Nothing of this is part of
// the library's interface: the symbols are hidden, and libtolvane.so exports none of them.
//
// A decode allocates nothing, so the hooks are never consulted on the decode path; an open pays
// one load and one test per block.
//
// A context placed in the caller's memory takes its blocks from an arena there instead: while
// such a context opens or closes, its arena is the calling thread's arena in use, and every
// block comes from it, handed out one after another; a block given back stays where it is until
// the context is closed, when the whole arena is free again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// TOLVANE_HEAP 0 (a firmware without a heap) leaves the C library's allocator out: blocks come
// from the arena in use, or from the hooks when some are installed, and otherwise there are none
// (tolvane_ctx_new, the process-wide opens and tolvane_ctx_size_for then fail).
#ifndef TOLVANE_HEAP
#define TOLVANE_HEAP 1
#endif

// Hosts may run contexts on several threads at once, each thread with its own arena in use;
// other targets (bare-metal firmware) have no threads and no thread-local storage.
#if defined(__linux__) || defined(__APPLE__) || defined(_WIN32) || defined(__unix__)
#define TOLVANE_THREAD_LOCAL thread_local
#else
#define TOLVANE_THREAD_LOCAL
#endif

struct heap_arena {
  uint8_t* base;  // 8-byte aligned
  size_t size;
  size_t used;    // bytes handed out since the arena was last emptied
  size_t wanted;  // the most `used` would have reached: an open that found it too small says so
  // With measure, blocks come from the heap after all and only `wanted` counts what the arena
  // would have handed out (the size a binary needs, tolvane_ctx_size_for).
  bool measure;
};

inline constexpr size_t HEAP_ARENA_ALIGN = 8;

// The arena in use on this thread, or null.
extern TOLVANE_THREAD_LOCAL heap_arena* heap_arena_in_use;

// Makes an arena the one in use for as long as it lives (null leaves the heap in use).
struct heap_arena_scope {
  heap_arena* before;
  explicit heap_arena_scope(heap_arena* a) : before(heap_arena_in_use) {
    if (a != nullptr) heap_arena_in_use = a;
  }
  ~heap_arena_scope() { heap_arena_in_use = before; }
  heap_arena_scope(const heap_arena_scope&) = delete;
  heap_arena_scope& operator=(const heap_arena_scope&) = delete;
};

// A block of the arena, or null when it has no room left (wanted then says how much it lacked).
[[nodiscard]] void* arena_alloc(heap_arena& a, size_t bytes, bool zeroed);
// Gives a block back: nothing happens to one of the arena.
void arena_release(heap_arena& a, void* p);

struct heap_hooks {
  // A block of count * size bytes, zeroed when `zeroed`; null refuses it.
  void* (*alloc)(void* user, size_t count, size_t size, bool zeroed);
  // Gives a block back; called with null too, which it ignores.
  void (*release)(void* user, void* p);
  void* user;
};

// The hooks in force; null, the start, stands for the C library's allocator.
extern const heap_hooks* heap_hooks_in_force;

// Installs hooks for the whole process (null puts the C library's allocator back) and returns
// the ones that were in force. Only while no decoder call runs. Hooks hand out and take back
// blocks of the C library's allocator, so a block may be given back after the hooks changed.
const heap_hooks* set_heap_hooks(const heap_hooks* hooks);

// A block of size bytes; null refuses it. Each of the three is one call where an open takes or
// gives back a block, not copied into every place that does (opens only: a firmware keeps them
// once).
[[nodiscard]] void* heap_malloc(size_t size);
// A zeroed block of count * size bytes; null refuses it (also when the product wraps).
[[nodiscard]] void* heap_calloc(size_t count, size_t size);
// Gives a block back; null is ignored.
void heap_free(void* p);

// A pool: one block that small byte lists are cut from, one after another, and that is given
// back whole by its owner. While a pool is in use on this thread, pool_alloc cuts from it, and
// pool_free leaves a list of it alone; a list that does not fit is a block of the heap as before,
// and pool_free gives such a block back. An owner frees its lists with its pool in use, then
// the pool's block.
struct heap_pool {
  uint8_t* base;  // null when the pool has no block
  size_t size;
  size_t used;
};

// The pool in use on this thread, or null.
extern TOLVANE_THREAD_LOCAL heap_pool* heap_pool_in_use;

// Makes a pool the one in use for as long as it lives.
struct heap_pool_scope {
  heap_pool* before;
  explicit heap_pool_scope(heap_pool* pool) : before(heap_pool_in_use) { heap_pool_in_use = pool; }
  ~heap_pool_scope() { heap_pool_in_use = before; }
  heap_pool_scope(const heap_pool_scope&) = delete;
  heap_pool_scope& operator=(const heap_pool_scope&) = delete;
};

// A list of `bytes` bytes (zeroed when `zeroed`), unaligned; null refuses it.
[[nodiscard]] uint8_t* pool_alloc(size_t bytes, bool zeroed);
// Gives a list back: nothing happens to one of the pool in use; null is ignored.
void pool_free(void* p);
