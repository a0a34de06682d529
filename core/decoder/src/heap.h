// The decoder's heap: every block the core takes or gives back goes through heap_malloc,
// heap_calloc and heap_free. They are the C library's malloc, calloc and free unless hooks are
// installed, which the tests do to count the blocks or to refuse one. Nothing of this is part of
// the library's interface: the symbols are hidden, and libtolvane.so exports none of them.
//
// A decode allocates nothing, so the hooks are never consulted on the decode path; an open pays
// one load and one test per block.
#pragma once

#include <cstddef>
#include <cstdlib>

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

[[nodiscard]] inline void* heap_malloc(size_t size) {
  const heap_hooks* h = heap_hooks_in_force;
  return h == nullptr ? std::malloc(size) : h->alloc(h->user, 1, size, false);
}

[[nodiscard]] inline void* heap_calloc(size_t count, size_t size) {
  const heap_hooks* h = heap_hooks_in_force;
  return h == nullptr ? std::calloc(count, size) : h->alloc(h->user, count, size, true);
}

inline void heap_free(void* p) {
  const heap_hooks* h = heap_hooks_in_force;
  if (h == nullptr) {
    std::free(p);
  } else {
    h->release(h->user, p);
  }
}
