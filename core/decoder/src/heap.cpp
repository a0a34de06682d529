// The decoder's heap hooks (see heap.h).
#include "heap.h"

const heap_hooks* heap_hooks_in_force = nullptr;

const heap_hooks* set_heap_hooks(const heap_hooks* hooks) {
  const heap_hooks* before = heap_hooks_in_force;
  heap_hooks_in_force = hooks;
  return before;
}
