/*
 * Gives the benchmarks a driver host whose services do almost no work. bind_free_host fills a
 * 64-word service table with stub functions at fixed byte offsets and keeps the descriptor that
 * PLADI returns for it. It then sends configuration packets so that a 40-byte record lands in
 * g_store, and sets its output flags. plot and config go through that descriptor, so
 * bind_free_host must run before them and before begin_e_arch_plot. write_bytes counts every
 * written byte and folds it into a running hash in g_counters, which job_hash finishes.
 */
#include "bench_host.h"

#include <cstring>
#include <vector>

#include "config/config_record.h"
#include "entry/descriptor.h"
#include "entry/driver_reset.h"
#include "host/packet.h"

namespace bench {

HostCounters g_counters;

namespace {

uint32_t g_services[64];
uint8_t g_store[40];
const DriverDescriptor* g_desc = nullptr;

int32_t __attribute__((cdecl)) console(const char*) { return 0; }
// A word-at-a-time multiply-xor hash: cheap enough not to show in an image's time.
inline uint64_t mix(uint64_t h, uint64_t word) { return (h ^ word) * 0x100000001B3ull + (h >> 29); }

int32_t __attribute__((cdecl)) write_bytes(int32_t, int32_t, const void* bytes, int32_t count, int32_t) {
    ++g_counters.write_calls;
    g_counters.bytes_written += count;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    HostCounters& c = g_counters;
    int32_t i = 0;
    // Bytes are packed into 64-bit words before mixing, with byte k of a word at bits 8k, so the
    // hash depends only on the byte stream. A write of 3 bytes leaves pending_count 3. A following
    // write of 6 bytes completes the word with its first 5 bytes, mixes it and leaves 1 byte
    // pending, the same state a single 9-byte write reaches.
    for (; i < count && c.pending_count > 0; ++i) {  // finish the word a previous write began
        c.pending |= static_cast<uint64_t>(p[i]) << (8 * c.pending_count);
        if (++c.pending_count == 8) c.hash = mix(c.hash, c.pending), c.pending = 0, c.pending_count = 0;
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        c.hash = mix(c.hash, w);
    }
    // Whenever this loop runs, pending_count was 0 on entry, or the first loop had consumed
    // everything. Fewer than 8 bytes remain, so pending_count stays below 8.
    for (; i < count; ++i) c.pending |= static_cast<uint64_t>(p[i]) << (8 * c.pending_count++);
    return 1;
}
// Copies the 40-byte record size out of g_store; returning 0 reports success, and the driver's
// loader treats any other value as no record.
int32_t __attribute__((cdecl)) load_config(int32_t, void* record) {
    std::memcpy(record, g_store, 40);
    return 0;
}
int32_t __attribute__((cdecl)) save_config(int32_t, const void* record) {
    std::memcpy(g_store, record, 40);
    return 0;
}
int32_t __attribute__((cdecl)) job_handle(int32_t, int32_t) { return 1; }

// Truncates to 32 bits, so the table entries hold the functions' addresses only where pointers are
// 32 bits wide.
uint32_t addr(const void* fn) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)); }

struct Packet {
    // Every packet is 4096 zero bytes with its code as an int16 at offset 0, so unset fields read
    // as zero.
    std::vector<uint8_t> b = std::vector<uint8_t>(4096, 0);
    explicit Packet(int16_t code) { wr_i16(b.data(), 0, code); }
    uint8_t* data() { return b.data(); }
};

}  // namespace

void bind_free_host(uint16_t output_flags) {
    driver_reset();
    g_counters = HostCounters{};
    std::memset(g_services, 0, sizeof g_services);
    // Each byte offset divided by 4 gives a word index, for example 0x70 → 28, 0xA0 → 40 and 0xC0
    // → 48; every other entry stays 0.
    g_services[0x70 / 4] = addr(reinterpret_cast<const void*>(&console));
    g_services[0x8C / 4] = addr(reinterpret_cast<const void*>(&console));
    g_services[0xA0 / 4] = addr(reinterpret_cast<const void*>(&write_bytes));
    g_services[0xB0 / 4] = addr(reinterpret_cast<const void*>(&load_config));
    g_services[0xB4 / 4] = addr(reinterpret_cast<const void*>(&save_config));
    g_services[0xC0 / 4] = addr(reinterpret_cast<const void*>(&job_handle));
    g_desc = PLADI(g_services, 0);
    // The record the driver stores for a new plotter, then the data format asked for.
    Packet init(49);
    wr_i16(init.data(), 4, 1);
    init.data()[7] = 2;
    config(init.data());
    Packet entry(21);
    wr_i16(entry.data(), 6, 1);
    config(entry.data());
    Packet save(47);
    config(save.data());
    uint16_t flags;
    // Offset 30 is output_flags in ConfigRecord. The stored OF_ROTATED bit is kept and every other
    // bit comes from the argument: with the default 0x1100 and rotation stored off, the result is
    // 0x0100. Only g_store changes, so the driver sees the result when it next loads its record.
    std::memcpy(&flags, g_store + 30, 2);
    flags = static_cast<uint16_t>((flags & OF_ROTATED) | (output_flags & ~OF_ROTATED));
    std::memcpy(g_store + 30, &flags, 2);
}

// The pending word is mixed in, and its byte count xored, so that trailing zero bytes differ from
// no bytes: pending 0 with count 2 hashes differently from count 0.
uint64_t job_hash() { return mix(g_counters.hash, g_counters.pending) ^ static_cast<uint64_t>(g_counters.pending_count); }

// g_desc is null until bind_free_host has run.
void plot(uint8_t* packet) { g_desc->plot_handler(packet); }
void config(uint8_t* packet) { g_desc->config_handler(packet); }

void begin_e_arch_plot() {
    Packet init(49);
    wr_i16(init.data(), 4, 1);
    init.data()[7] = 2;
    plot(init.data());
    Packet messages(50);
    plot(messages.data());
    Packet model(43);
    model.data()[8] = 7;
    plot(model.data());
    Packet load(29);
    wr_i16(load.data(), 4, 3);
    plot(load.data());
    Packet area(48);
    // The last two values depend on the stored record's QDPX bit: 800 when it is set, otherwise
    // 1016.
    double res = config_qdpx() ? 800 : 1016;
    wr_f64(area.data(), 9, 10000);
    wr_f64(area.data(), 17, 10000);
    wr_f64(area.data(), 41, res);
    wr_f64(area.data(), 49, res);
    plot(area.data());
    Packet begin(30);
    plot(begin.data());
}

void end_plot() {
    Packet end(2);
    plot(end.data());
}

}  // namespace bench
