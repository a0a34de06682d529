// The test firmware: runs fw_run over every binary that fw_expect wrote into flash and compares
// each value with what the host observed; prints one line per binary that differs, the memory a
// binary takes, and a summary, and exits with 0 only when every run agrees. Every context lies in
// a static buffer (tolvane_ctx_init), in exactly the memory its binary needs, and the binaries
// are read in place from flash: the firmware has no heap, and a decoder that asks for a block
// stops it. Built with
// TOLVANE_FW_COMMAND_ONLY against the library without the air-conditioner part, it expects every
// air-conditioner binary to be refused and compares the others; with TOLVANE_FW_AC_ONLY, against
// the library without the command-typed part, every command-typed binary.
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

// The firmware has no heap: a block asked of the decoder's heap (rather than the context's
// memory) stops it with a fault.
void* no_alloc(void* /*user*/, size_t /*count*/, size_t /*size*/, bool /*zeroed*/) {
  fw_write("fault: the decoder asked the heap for a block\n");
  fw_exit(1);
}
void no_release(void* /*user*/, void* p) {
  if (p == nullptr) return;
  fw_write("fault: the decoder gave the heap back a block\n");
  fw_exit(1);
}
const heap_hooks NO_HEAP = {no_alloc, no_release, nullptr};

// The contexts' memory (TOLVANE_FW_CTX_MEMORY, less on a board of little RAM). A context is
// placed at its end, so that it has exactly the bytes it is given; the guard after it must stay
// whole.
#ifndef TOLVANE_FW_CTX_MEMORY
#define TOLVANE_FW_CTX_MEMORY 8192
#endif
constexpr uint32_t CTX_MEMORY = TOLVANE_FW_CTX_MEMORY;
constexpr uint32_t CTX_GUARD = 64;
constexpr uint8_t CTX_GUARD_FILL = 0xC3;
alignas(8) uint8_t g_ctx_memory[CTX_MEMORY + CTX_GUARD];

tolvane_ctx* context_of(uint32_t size) {
  return tolvane_ctx_init(g_ctx_memory + CTX_MEMORY - size, size, nullptr);
}

// The least memory (a multiple of 8, as the context's end is 8-byte aligned) in which the binary
// opens; 0 when it does not open even in all of it. A command-typed binary opens without its
// prepared plans when their block does not fit (its presses then take the checked way).
uint32_t memory_to_open(const fw_case& c) {
  const auto opens = [&c](uint32_t size) {
    tolvane_ctx* ctx = context_of(size);
    const bool opened =
        ctx != nullptr && tolvane_open_binary(ctx, c.category, c.sub_cate, c.bytes, c.length) == 0;
    tolvane_ctx_free(ctx);
    return opened;
  };
  if (!opens(CTX_MEMORY)) return 0;
  uint32_t low = 0;  // in 8-byte units: low does not open, high does
  uint32_t high = CTX_MEMORY / 8;
  while (high - low > 1) {
    const uint32_t mid = (low + high) / 2;
    if (opens(8 * mid)) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return 8 * high;
}

// The memory an open given all of it takes: the bytes up to the last one it wrote, over memory
// filled with 0x00 and then with 0xFF (a byte written differs from at least one), rounded up to
// a multiple of 8; 0 when the binary does not open.
uint32_t memory_of_open(const fw_case& c) {
  uint32_t most = 0;
  const uint8_t fills[] = {0x00, 0xFF};
  for (const uint8_t fill : fills) {
    memset(g_ctx_memory, fill, CTX_MEMORY);
    tolvane_ctx* ctx = context_of(CTX_MEMORY);
    const bool opened =
        ctx != nullptr && tolvane_open_binary(ctx, c.category, c.sub_cate, c.bytes, c.length) == 0;
    uint32_t end = CTX_MEMORY;
    while (end > 0 && g_ctx_memory[end - 1] == fill) --end;
    tolvane_ctx_free(ctx);
    if (!opened) return 0;
    most = end > most ? end : most;
  }
  return (most + 7) & ~7u;
}

bool guard_whole() {
  for (uint32_t i = CTX_MEMORY; i < CTX_MEMORY + CTX_GUARD; ++i)
    if (g_ctx_memory[i] != CTX_GUARD_FILL) return false;
  return true;
}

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

// The RAM bounds the build holds a context with a binary of the samples or the corpus open to
// (cmake/embedded.cmake): an air conditioner's; a command-typed one's (read in place), and the
// least it opens in.
#ifndef TOLVANE_FW_RAM_AC_BOUND
#define TOLVANE_FW_RAM_AC_BOUND CTX_MEMORY
#endif
#ifndef TOLVANE_FW_RAM_CMD_PLANS_BOUND
#define TOLVANE_FW_RAM_CMD_PLANS_BOUND CTX_MEMORY
#endif
#ifndef TOLVANE_FW_RAM_CMD_BOUND
#define TOLVANE_FW_RAM_CMD_BOUND CTX_MEMORY
#endif

// The most memory a kind of context took over the samples and the corpus, and its bound.
struct memory_figure {
  const char* what;
  uint32_t bound;
  uint32_t most;
  const char* name;
};

void note(memory_figure& f, uint32_t bytes, const char* name) {
  if (bytes <= f.most) return;
  f.most = bytes;
  f.name = name;
}

int main() {
  set_heap_hooks(&NO_HEAP);
  for (uint32_t i = CTX_MEMORY; i < CTX_MEMORY + CTX_GUARD; ++i) g_ctx_memory[i] = CTX_GUARD_FILL;
  uint32_t failed = 0;
  uint32_t compared = 0;
  uint32_t deepest = 0;
  const char* deepest_name = "";
  memory_figure figures[] = {
      {"an air conditioner open", TOLVANE_FW_RAM_AC_BOUND, 0, ""},
      {"a command-typed binary open", TOLVANE_FW_RAM_CMD_PLANS_BOUND, 0, ""},
      {"a command-typed binary open, the least", TOLVANE_FW_RAM_CMD_BOUND, 0, ""},
  };
  for (uint32_t i = 0; i < FW_CASE_COUNT; ++i) {
    const fw_case& c = FW_CASES[i];
    // The run is made in exactly the memory the open takes (all of it when it does not open).
    const uint32_t least = memory_to_open(c);
    const uint32_t needed = memory_of_open(c);
    tolvane_ctx* ctx = context_of(needed != 0 ? needed : CTX_MEMORY);
    if (ctx == nullptr) {
      fw_write("FAIL: no memory for a context\n");
      return 1;
    }
    // Command-typed only: an air-conditioner binary is refused and nothing is loaded after it;
    // air conditioners only: a command-typed binary likewise.
    const bool refused_only =
        (TOLVANE_FW_COMMAND_ONLY != 0 && is_ac(c)) || (TOLVANE_FW_AC_ONLY != 0 && !is_ac(c));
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
    if (!guard_whole()) {
      fw_write("FAIL ");
      fw_write(c.name);
      fw_write(": a write past the context's memory\n");
      return 1;
    }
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
    if (c.name[0] != 't' && needed != 0) {  // the samples and the corpus, not the malformed
      if (is_ac(c)) {
        note(figures[0], needed, c.name);
      } else {
        note(figures[1], needed, c.name);
        note(figures[2], least, c.name);
      }
      fw_write("ram ");
      fw_write(c.name);
      fw_write(": context with it open ");
      put_uint(needed);
      fw_write(" B (opens in ");
      put_uint(least);
      fw_write(" B), stack ");
      put_uint(depth);
      fw_write(" B\n");
    }
  }
  for (const memory_figure& f : figures) {
    if (f.most == 0) continue;
    fw_write("most memory of a context with ");
    fw_write(f.what);
    fw_write(": ");
    put_uint(f.most);
    fw_write(" B (");
    fw_write(f.name);
    fw_write("), bound ");
    put_uint(f.bound);
    fw_write(" B\n");
    if (f.most > f.bound) {
      fw_write("FAIL: more than the bound\n");
      ++failed;
    }
  }
  fw_write("deepest stack of a run: ");
  put_uint(deepest);
  fw_write(" B (");
  fw_write(deepest_name);
  fw_write(")\n");
  put_uint(FW_CASE_COUNT);
  fw_write(" binaries, ");
  put_uint(compared);
  fw_write(" values compared with the host, ");
  put_uint(failed);
  fw_write(" differ\n");
  return failed == 0 ? 0 : 1;
}
