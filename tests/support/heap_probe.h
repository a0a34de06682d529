// The decoder's heap seen from a test: while a heap_probe lives, every block the decoder takes or
// gives back goes through it (the core's heap hooks, core/decoder/src/heap.h). It counts them,
// keeps the blocks handed out and not yet given back, and can refuse one request.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "heap.h"

struct heap_counts {
  unsigned long allocs = 0;  // blocks handed out
  unsigned long frees = 0;   // blocks given back (a null pointer is not a block)
  [[nodiscard]] unsigned long calls() const { return allocs + frees; }
};

class heap_probe {
 public:
  unsigned long requests = 0;  // allocation requests, the refused one included
  unsigned long fail_at = 0;   // the 1-based request to refuse; 0 refuses none
  std::vector<void*> live;     // blocks handed out by this probe and not given back

  heap_probe() : previous_(set_heap_hooks(&hooks_)) {
    live.reserve(1024);
    sizes_.reserve(1024);
  }
  ~heap_probe() { stop(); }
  heap_probe(const heap_probe&) = delete;
  heap_probe& operator=(const heap_probe&) = delete;

  // The counts so far.
  [[nodiscard]] heap_counts counts() const { return counts_; }
  // The bytes asked for by the blocks in live (the allocator's own overhead not included).
  [[nodiscard]] size_t live_bytes() const {
    size_t n = 0;
    for (const size_t b : sizes_) n += b;
    return n;
  }
  // Stops watching (the C library's allocator again) and returns the counts.
  heap_counts take() {
    stop();
    return counts_;
  }

 private:
  void stop() {
    if (installed_) set_heap_hooks(previous_);
    installed_ = false;
  }
  // The vector's own storage comes from operator new, which the hooks never see.
  static void* alloc(void* user, size_t count, size_t size, bool zeroed) {
    auto* self = static_cast<heap_probe*>(user);
    if (++self->requests == self->fail_at) return nullptr;
    void* p = zeroed ? std::calloc(count, size) : std::malloc(count * size);
    if (p != nullptr) {
      ++self->counts_.allocs;
      self->live.push_back(p);
      self->sizes_.push_back(count * size);
    }
    return p;
  }
  static void release(void* user, void* p) {
    auto* self = static_cast<heap_probe*>(user);
    if (p == nullptr) return;
    ++self->counts_.frees;
    auto it = std::find(self->live.begin(), self->live.end(), p);
    if (it != self->live.end()) {
      self->sizes_.erase(self->sizes_.begin() + (it - self->live.begin()));
      self->live.erase(it);
    }
    std::free(p);
  }

  std::vector<size_t> sizes_;  // the size of each block of live, in the same order
  heap_hooks hooks_{alloc, release, this};
  const heap_hooks* previous_;
  bool installed_ = true;
  heap_counts counts_;
};
