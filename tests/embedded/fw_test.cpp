// The test firmware: runs fw_run over every binary that fw_expect wrote into flash and compares
// each value with what the host observed; prints one line per binary that differs, the memory a
// binary takes, and a summary, and exits with 0 only when every run agrees. Built with
// TOLVANE_FW_COMMAND_ONLY against the library without the air-conditioner part, it expects every
// air-conditioner binary to be refused and compares the others.
#include <stdint.h>
#include <string.h>

#include "fw_cases.h"
#include "fw_run.h"
#include "heap.h"
#include "startup.h"
#include "tolvane/tolvane.h"

extern "C" uint32_t __stack_bottom;

namespace {

void put_uint(uint32_t v) {
  char text[12];
  char* p = text + sizeof text - 1;
  *p = '\0';
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  fw_write(p);
}

// Compares each value with the expected stream; remembers the first difference.
struct comparison {
  const uint16_t* expected;
  uint32_t expected_count;
  uint32_t at;
  bool differs;
  uint32_t first_at;
  uint32_t got;
  uint32_t want;
};

void compare(void* user, uint16_t value) {
  auto& c = *static_cast<comparison*>(user);
  const uint32_t want = c.at < c.expected_count ? c.expected[c.at] : 0x10000u;
  if (!c.differs && value != want) {
    c.differs = true;
    c.first_at = c.at;
    c.got = value;
    c.want = want;
  }
  ++c.at;
}

// The decoder's heap blocks, counted through its hooks: each block carries its size before it.
struct heap_count {
  uint32_t live;
  uint32_t peak;
};
heap_count g_heap;

void* counted_alloc(void* /*user*/, size_t count, size_t size, bool zeroed) {
  if (size != 0 && count > (SIZE_MAX - 8) / size) return nullptr;
  const size_t bytes = count * size;
  auto* block = static_cast<uint8_t*>(malloc(bytes + 8));
  if (block == nullptr) return nullptr;
  if (zeroed) memset(block + 8, 0, bytes);
  memcpy(block, &bytes, sizeof bytes);
  g_heap.live += uint32_t(bytes);
  if (g_heap.live > g_heap.peak) g_heap.peak = g_heap.live;
  return block + 8;
}

void counted_release(void* /*user*/, void* p) {
  if (p == nullptr) return;
  uint8_t* block = static_cast<uint8_t*>(p) - 8;
  size_t bytes = 0;
  memcpy(&bytes, block, sizeof bytes);
  g_heap.live -= uint32_t(bytes);
  free(block);
}

const heap_hooks COUNTED = {counted_alloc, counted_release, nullptr};

// The stack below the running frames is painted before each run; the lowest word that changed
// afterwards is how deep the run went.
constexpr uint32_t PAINT = 0x5AA55AA5u;

uint32_t* stack_pointer() {
  uint32_t* sp = nullptr;
  __asm__ volatile("mov %0, sp" : "=r"(sp));
  return sp;
}

void paint_stack() {
  uint32_t* const sp = stack_pointer() - 16;
  for (uint32_t* p = &__stack_bottom; p < sp; ++p) *p = PAINT;
}

uint32_t* deepest_stack() {
  uint32_t* p = &__stack_bottom;
  while (*p == PAINT) ++p;
  return p;
}

bool is_ac(const fw_case& c) { return c.category == REMOTE_CATEGORY_AC; }

}  // namespace

alignas(8) uint16_t g_ir_time[IR_TIME_CAPACITY + FW_GUARD];

int main() {
  set_heap_hooks(&COUNTED);
  uint32_t failed = 0;
  uint32_t compared = 0;
  uint32_t deepest = 0;
  const char* deepest_name = "";
  for (uint32_t i = 0; i < FW_CASE_COUNT; ++i) {
    const fw_case& c = FW_CASES[i];
    tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
    if (ctx == nullptr) {
      fw_write("FAIL: no memory for a context\n");
      return 1;
    }
    const uint32_t context_bytes = g_heap.live;
    g_heap.peak = g_heap.live;
    // Command-typed only: an air-conditioner binary is refused and nothing is loaded after it.
    const bool refused_only = TOLVANE_FW_COMMAND_ONLY != 0 && is_ac(c);
    comparison cmp{refused_only ? FW_REFUSED : c.expected,
                   refused_only ? FW_REFUSED_COUNT : c.expected_count,
                   0,
                   false,
                   0,
                   0,
                   0};
    fw_observer o{compare, &cmp};
    uint32_t* const top = stack_pointer();
    paint_stack();
    fw_run(ctx, c.category, c.sub_cate, c.bytes, c.length, g_ir_time, o);
    const uint32_t depth = uint32_t(top - deepest_stack()) * 4u;
    tolvane_ctx_free(ctx);
    if (cmp.at != cmp.expected_count && !cmp.differs) {
      cmp.differs = true;
      cmp.first_at = cmp.at;
      cmp.got = cmp.at;
      cmp.want = cmp.expected_count;
    }
    if (depth > deepest) {
      deepest = depth;
      deepest_name = c.name;
    }
    compared += cmp.at;
    if (cmp.differs) {
      ++failed;
      fw_write("FAIL ");
      fw_write(c.name);
      fw_write(": value ");
      put_uint(cmp.first_at);
      fw_write(" is ");
      put_uint(cmp.got);
      fw_write(", the host's ");
      put_uint(cmp.want);
      fw_write("\n");
    }
    if (c.name[0] != 't') {  // the samples and the corpus, not the malformed binaries
      fw_write("ram ");
      fw_write(c.name);
      fw_write(": context ");
      put_uint(context_bytes);
      fw_write(" B, peak heap with it open ");
      put_uint(g_heap.peak - context_bytes);
      fw_write(" B, stack ");
      put_uint(depth);
      fw_write(" B\n");
    }
  }
  fw_write("deepest stack of a run: ");
  put_uint(deepest);
  fw_write(" B (");
  fw_write(deepest_name);
  fw_write("), heap high-water ");
  put_uint(uint32_t(fw_heap_high));
  fw_write(" B\n");
  put_uint(FW_CASE_COUNT);
  fw_write(" binaries, ");
  put_uint(compared);
  fw_write(" values compared with the host, ");
  put_uint(failed);
  fw_write(" differ\n");
  return failed == 0 ? 0 : 1;
}
