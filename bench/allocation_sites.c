// An allocation counter loaded with LD_PRELOAD that keeps a short backtrace
// per allocation, so that the allocations of a call can be told apart by
// call site. `bench/allocation_sites.py` builds it, switches it on around the
// call (`mcount_enable`) and reads what `mcount_dump` writes: per distinct
// stack, "count:live" and the frames as module+offset, where `live` counts
// the allocations of that stack not freed by the time of the dump, then
// the bytes those allocations asked for.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Puts hooks in front of the C library's allocation functions and passes each request on to them.
// While counting is on, record() runs first, hashes the caller's stack and leaves the index of its
// table slot in last_site; noted() then files the returned pointer under that slot, and free()
// takes it out again. last_site and inside belong to one thread each, while the tables are shared
// by all threads. The inside flag keeps allocations made by the bookkeeping itself out of the
// counts and stops the hooks from recursing.
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

#define DEPTH 24
#define SLOTS (1 << 16)
struct entry {
  uint64_t hash;
  uint64_t count;
  uint64_t live;
  uint64_t bytes;
  int n;
  void* frames[DEPTH];
};
static struct entry table[SLOTS];
// Must stay a power of two, because probing wraps with a mask. The shift by 41 keeps the top 23
// bits of the 64-bit product, which is exactly an index below 1 << 23, so the two have to change
// together.
#define PSLOTS (1 << 23)
static void* pkeys[PSLOTS];
static uint32_t pvals[PSLOTS];
static void note_ptr(void* p, uint32_t site) {
  if (!p) return;
  for (uint64_t i = ((uint64_t)p >> 4) * 11400714819323198485ull >> 41;; i = (i + 1) & (PSLOTS - 1)) {
    if (pkeys[i] == 0 || pkeys[i] == (void*)1) { pkeys[i] = p; pvals[i] = site; table[site].live++; return; }
  }
}
static void drop_ptr(void* p) {
  if (!p) return;
  for (uint64_t i = ((uint64_t)p >> 4) * 11400714819323198485ull >> 41;; i = (i + 1) & (PSLOTS - 1)) {
    if (pkeys[i] == 0) return;
    // The key becomes 1 rather than 0: a 0 ends a probe, so it would hide entries that a collision
    // pushed past this slot. note_ptr() may fill such a slot again.
    if (pkeys[i] == p) { pkeys[i] = (void*)1; table[pvals[i]].live--; return; }
  }
}
static __thread int64_t last_site = -1;
static volatile int enabled = 0;
static uint64_t total = 0;
static uint64_t total_bytes = 0;
static __thread int inside = 0;

void mcount_enable(int on) { enabled = on; }
uint64_t mcount_total(void) { return total; }
uint64_t mcount_total_bytes(void) { return total_bytes; }
// Blocks noted before a reset are forgotten, so freeing one later finds no key and lowers no live
// count.
void mcount_reset(void) {
  memset(table, 0, sizeof table); memset(pkeys, 0, sizeof pkeys);
  total = 0;
  total_bytes = 0;
}

static void record(size_t size) {
  // Cleared before the early return, so that noted() cannot file a pointer under the site of an
  // earlier call.
  last_site = -1;
  if (!enabled || inside) return;
  inside = 1;
  void* frames[DEPTH + 2];
  int n = backtrace(frames, DEPTH + 2);
  // drop record() and the hook itself
  void** f = frames + 2;
  n -= 2;
  if (n < 0) n = 0;
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) h = (h ^ (uint64_t)f[i]) * 1099511628211ull;
  __atomic_add_fetch(&total, 1, __ATOMIC_RELAXED);
  __atomic_add_fetch(&total_bytes, size, __ATOMIC_RELAXED);
  for (uint64_t i = h & (SLOTS - 1);; i = (i + 1) & (SLOTS - 1)) {
    if (table[i].hash == h && table[i].n == n) {
      table[i].count++;
      table[i].bytes += size;
      last_site = i;
      break;
    }
    if (table[i].count == 0) {
      table[i].hash = h;
      table[i].n = n;
      memcpy(table[i].frames, f, sizeof(void*) * n);
      table[i].count = 1;
      table[i].bytes = size;
      last_site = i;
      break;
    }
  }
  inside = 0;
}

extern void __libc_free(void*);
static void* noted(void* p) { if (last_site >= 0 && !inside) { inside = 1; note_ptr(p, (uint32_t)last_site); inside = 0; } last_site = -1; return p; }
void free(void* p) { if (p && enabled && !inside) { inside = 1; drop_ptr(p); inside = 0; } __libc_free(p); }
void* malloc(size_t s) {
  record(s);
  return noted(__libc_malloc(s));
}
void* calloc(size_t a, size_t b) {
  record(a * b);
  return noted(__libc_calloc(a, b));
}
void* realloc(void* p, size_t s) {
  // A realloc counts as a free of the old block and a new allocation of the full new size: growing
  // from 100 to 150 bytes adds 150 to the bytes, not 50.
  if (p && enabled && !inside) { inside = 1; drop_ptr(p); inside = 0; }
  record(s);
  return noted(__libc_realloc(p, s));
}
int posix_memalign(void** out, size_t a, size_t s) {
  record(s);
  void* p = __libc_memalign(a, s);
  if (!p) return 12;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t a, size_t s) {
  record(s);
  return __libc_memalign(a, s);
}

// The first backtrace() call may load a library and allocate, so it is made once at load time with
// inside set.
__attribute__((constructor)) static void warm(void) {
  void* f[4];
  inside = 1;
  backtrace(f, 4);
  inside = 0;
}

void mcount_dump(const char* path) {
  int was = enabled;
  // Counting stays off while stdio allocates its own buffers, and the earlier setting comes back
  // at the end.
  enabled = 0;
  FILE* out = fopen(path, "w");
  for (int i = 0; i < SLOTS; ++i) {
    if (!table[i].count) continue;
    fprintf(out, "%llu:%llu:%llu", (unsigned long long)table[i].count, (unsigned long long)table[i].live,
            (unsigned long long)table[i].bytes);
    for (int k = 0; k < table[i].n; ++k) {
      Dl_info info;
      if (dladdr(table[i].frames[k], &info) && info.dli_fname) {
        const char* base = strrchr(info.dli_fname, '/');
        // The offset from the module's base stays the same between runs, even when the module is
        // loaded at another address.
        fprintf(out, "\t%s+0x%lx", base ? base + 1 : info.dli_fname,
                (unsigned long)((char*)table[i].frames[k] - (char*)info.dli_fbase));
      } else {
        fprintf(out, "\t?+%p", table[i].frames[k]);
      }
    }
    fprintf(out, "\n");
  }
  fclose(out);
  enabled = was;
}
