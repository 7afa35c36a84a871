/*
 * Simulates the host side of a plotter driver library loaded at run time. load_driver opens the
 * library and finds PLADI; Host fills a service table, passes it to PLADI and keeps the returned
 * descriptor, and config and plot call handlers read from that descriptor with a packet's bytes.
 * The services are static C functions with no context argument, so each records into the Host in
 * g_active, which every entry into the driver sets first. Recorded events, job bytes and a stored
 * config record show what the driver did, and Faults makes chosen services report failure.
 */
#include "host_sim.h"
#include "config/config_record.h"
#include "host/packet.h"
#include "platform/file_names.h"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sim {

namespace {
// The one host that callbacks record into; it is reset to null when that host is destroyed.
Host* g_active = nullptr;

// Service slots are 32 bits wide, so only the low 32 bits of the address are kept.
uint32_t address_of(const void* fn) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)); }
}  // namespace

Host* active_host() { return g_active; }

// Throws std::out_of_range unless the n bytes starting at off lie inside the packet; returns the
// packet so writes can be chained.
Packet& Packet::put(int off, const void* p, size_t n) {
    if (off < 0 || static_cast<size_t>(off) + n > bytes_.size()) throw std::out_of_range("packet field outside the packet");
    std::memcpy(bytes_.data() + off, p, n);
    return *this;
}

void Packet::get(int off, void* p, size_t n) const {
    if (off < 0 || static_cast<size_t>(off) + n > bytes_.size()) throw std::out_of_range("packet field outside the packet");
    std::memcpy(p, bytes_.data() + off, n);
}

// Reads a zero-terminated string, stopping at a zero byte, after max bytes or at the packet's end;
// an off past the end yields an empty string.
std::string Packet::text(int off, size_t max) const {
    std::string s;
    for (size_t i = 0; i < max && off + i < bytes_.size() && bytes_[off + i]; ++i) s += static_cast<char>(bytes_[off + i]);
    return s;
}

// The six services, C convention, recording into the active host.
struct HostCallbacks {
    static int32_t __attribute__((cdecl)) console_message(const char* text) {
        g_active->events.push_back({Event::CONSOLE, {}, text ? text : "", 0});
        return 0;
    }
    static int32_t __attribute__((cdecl)) send_direct(const char* text) {
        g_active->events.push_back({Event::SEND_DIRECT, {}, text ? text : "", 0});
        return 0;
    }
    static int32_t __attribute__((cdecl)) write_bytes(int32_t a, int32_t b, const void* bytes, int32_t count, int32_t c) {
        Host& h = *g_active;
        int k = ++h.write_calls;
        const Faults& f = h.faults;
        // With fail_write_at 3, only the third call fails; with fail_all_writes_after also set,
        // calls 3, 4, 5 and on fail. A fail_write_at of 0 or less never fails.
        bool fail = f.fail_write_at > 0 && (k == f.fail_write_at || (f.fail_all_writes_after && k > f.fail_write_at));
        // A null buffer or a count of zero or less is treated as zero bytes.
        const size_t n = count > 0 && bytes ? static_cast<size_t>(count) : 0;
        std::string data;
        // When job_sink is set, the bytes go to it instead of job, a false return counts as a
        // failure, and the event carries no data.
        if (h.job_sink) {
            if (!fail && n) fail = !h.job_sink(static_cast<const char*>(bytes), n);
        } else {
            data.assign(n ? static_cast<const char*>(bytes) : "", n);
            if (!fail) h.job += data;
        }
        // job_bytes counts only accepted bytes, while write_calls counts every call.
        if (!fail) h.job_bytes += n;
        h.events.push_back({Event::WRITE_BYTES, {a, b, count, c}, std::move(data), fail ? 0 : 1});
        return fail ? 0 : 1;
    }
    static int32_t __attribute__((cdecl)) load_config(int32_t size, void* record) {
        Host& h = *g_active;
        // Returns 1 when loading is faulted, nothing has been saved yet, or the size is not
        // CONFIG_RECORD_SIZE; only a 0 result copies the record out and puts it in the event.
        int32_t result = (h.faults.fail_load || !h.store.present || size != CONFIG_RECORD_SIZE) ? 1 : 0;
        if (result == 0) std::memcpy(record, h.store.record, CONFIG_RECORD_SIZE);
        h.events.push_back({Event::LOAD_CONFIG, {size}, result == 0 ? std::string(reinterpret_cast<char*>(h.store.record), CONFIG_RECORD_SIZE) : "", result});
        return result;
    }
    static int32_t __attribute__((cdecl)) save_config(int32_t size, const void* record) {
        Host& h = *g_active;
        int32_t result = (h.faults.fail_save || size != CONFIG_RECORD_SIZE) ? 1 : 0;
        // The event keeps the offered bytes even when the save is faulted, but takes none when the
        // size is wrong, so nothing is read from a record of another size.
        std::string bytes(static_cast<const char*>(record), size == CONFIG_RECORD_SIZE ? CONFIG_RECORD_SIZE : 0);
        if (result == 0) {
            std::memcpy(h.store.record, record, CONFIG_RECORD_SIZE);
            h.store.present = true;
        }
        h.events.push_back({Event::SAVE_CONFIG, {size}, bytes, result});
        return result;
    }
    static int32_t __attribute__((cdecl)) job_handle(int32_t value, int32_t mode) {
        Host& h = *g_active;
        // Only value 30 returns the configured faults.job_handle; any other value returns 0.
        int32_t result = value == 30 ? h.faults.job_handle : 0;
        h.events.push_back({Event::JOB_HANDLE, {value, mode}, "", result});
        return result;
    }
};

// Throws when the binding has no PLADI, passing on the load error. Slots are indexed by byte
// offset over 4, so offset 0x70 fills slot 28. PLADI runs at once so descriptor_ is set before
// config or plot.
Host::Host(const DriverBinding& driver) : driver_(driver) {
    if (!driver.pladi) throw std::runtime_error("no driver bound: " + driver.error);
    services_[0x70 / 4] = address_of(reinterpret_cast<const void*>(&HostCallbacks::console_message));
    services_[0x8C / 4] = address_of(reinterpret_cast<const void*>(&HostCallbacks::send_direct));
    services_[0xA0 / 4] = address_of(reinterpret_cast<const void*>(&HostCallbacks::write_bytes));
    services_[0xB0 / 4] = address_of(reinterpret_cast<const void*>(&HostCallbacks::load_config));
    services_[0xB4 / 4] = address_of(reinterpret_cast<const void*>(&HostCallbacks::save_config));
    services_[0xC0 / 4] = address_of(reinterpret_cast<const void*>(&HostCallbacks::job_handle));
    g_active = this;
    pladi();
}

Host::~Host() {
    if (g_active == this) g_active = nullptr;
}

// Running PLADI again replaces descriptor_, from which config and plot take their handler
// addresses.
const uint8_t* Host::pladi() {
    g_active = this;
    descriptor_ = static_cast<const uint8_t*>(driver_.pladi(services_, 0));
    return descriptor_;
}

namespace {
using HandlerFn = void(__attribute__((cdecl))*)(uint8_t*);

// The descriptor holds handler addresses as 32-bit values at fixed byte offsets.
HandlerFn handler_at(const uint8_t* descriptor, int off) {
    return reinterpret_cast<HandlerFn>(static_cast<uintptr_t>(rd_u32(descriptor, off)));
}
}  // namespace

// g_active is set first so callbacks made inside the handler record into this host.
void Host::config(Packet& p) {
    g_active = this;
    handler_at(descriptor_, 410)(p.data());
}

void Host::plot(Packet& p) {
    g_active = this;
    handler_at(descriptor_, 414)(p.data());
}

std::vector<std::string> Host::console_texts() const {
    std::vector<std::string> out;
    for (const Event& e : events)
        if (e.kind == Event::CONSOLE) out.push_back(e.bytes);
    return out;
}

// Joins console messages with no separator, unlike console_texts, which keeps them apart.
std::string Host::console_text() const {
    std::string out;
    for (const Event& e : events)
        if (e.kind == Event::CONSOLE) out += e.bytes;
    return out;
}

// The pointers refer into events and stay valid only until events changes, e.g. through
// clear_records or a new callback.
std::vector<const Event*> Host::events_of(Event::Kind kind) const {
    std::vector<const Event*> out;
    for (const Event& e : events)
        if (e.kind == kind) out.push_back(&e);
    return out;
}

// Resetting write_calls makes fail_write_at count again from the next write; the config store and
// faults are kept.
void Host::clear_records() {
    events.clear();
    job.clear();
    job_bytes = 0;
    write_calls = 0;
}

// On a load failure pladi stays null and error holds the message; a library that loads without
// PLADI keeps its module handle but also has a null pladi.
DriverBinding load_driver(const std::string& path) {
    DriverBinding b;
#ifdef _WIN32
    HMODULE m = LoadLibraryW(platform::wide(path).c_str());
    if (!m) {
        b.error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return b;
    }
    b.module = m;
    b.pladi = reinterpret_cast<PladiFn>(reinterpret_cast<void*>(GetProcAddress(m, "PLADI")));
#else
    void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        b.error = dlerror();
        return b;
    }
    b.module = m;
    b.pladi = reinterpret_cast<PladiFn>(dlsym(m, "PLADI"));
#endif
    if (!b.pladi) b.error = path + " does not export PLADI";
    return b;
}

std::string cp1252_to_utf8(const std::string& text) {
    static const char32_t k_c1[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
        0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    std::string out;
    for (unsigned char c : text) {
        // Bytes 0x80 to 0x9F go through the table; every other byte is its own code point. E.g.
        // 0xE9 becomes the two bytes 0xC3 0xA9.
        char32_t cp = c >= 0x80 && c < 0xA0 ? k_c1[c - 0x80] : c;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace sim
