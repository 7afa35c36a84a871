#include "alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct AllocHook {
    int fail_nth;    // countdown to the allocation that fails; 0 = none
    bool fail_all;   // every allocation fails
    int attempts;    // allocations attempted since the reset
    int live;        // blocks handed out and not yet freed
    size_t live_bytes;
    size_t peak_bytes;  // the most live_bytes reached since the peak was reset
};
AllocHook g_alloc = {0, false, 0, 0, 0, 0};

// Each block carries its size in front of it, so that a free can count what it returns.
// 16 bytes keep the caller's block aligned as malloc's own.
constexpr size_t HEADER = 16;

// True when this allocation attempt must fail.
bool injected_failure() {
    ++g_alloc.attempts;
    if (g_alloc.fail_all) return true;
    if (g_alloc.fail_nth > 0 && --g_alloc.fail_nth == 0) return true;
    return false;
}

void* counted(void* raw, size_t size) {
    if (!raw) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    ++g_alloc.live;
    g_alloc.live_bytes += size;
    if (g_alloc.live_bytes > g_alloc.peak_bytes) g_alloc.peak_bytes = g_alloc.live_bytes;
    return static_cast<char*>(raw) + HEADER;
}

}  // namespace

void* driver_malloc(size_t size) {
    if (injected_failure() || size > SIZE_MAX - HEADER) return nullptr;
    return counted(std::malloc(size + HEADER), size);
}
void* driver_calloc(size_t count, size_t size) {
    if (injected_failure() || (size != 0 && count > (SIZE_MAX - HEADER) / size)) return nullptr;
    return counted(std::calloc(count * size + HEADER, 1), count * size);
}
void driver_free(void* p) {
    if (!p) return;
    char* raw = static_cast<char*>(p) - HEADER;
    size_t size;
    std::memcpy(&size, raw, sizeof size);
    --g_alloc.live;
    g_alloc.live_bytes -= size;
    std::free(raw);
}

void driver_alloc_fail_nth(int n) { g_alloc.fail_nth = n > 0 ? n : 0; }
void driver_alloc_fail_all(bool on) { g_alloc.fail_all = on; }
int driver_alloc_count() { return g_alloc.attempts; }
int driver_alloc_live() { return g_alloc.live; }
size_t driver_alloc_peak_bytes() { return g_alloc.peak_bytes; }
void driver_alloc_peak_reset() { g_alloc.peak_bytes = g_alloc.live_bytes; }
// The live counts survive: a reset must not hide blocks a test left allocated.
void driver_alloc_reset() {
    g_alloc = AllocHook{0, false, 0, g_alloc.live, g_alloc.live_bytes, g_alloc.live_bytes};
}
