// Debian's i386 libpappl is built with a 64-bit time_t and its libcups with a 32-bit one,
// so every libcups call that PAPPL hands a time or takes one back from disagrees about
// the arguments' layout. httpGetDateString2 (time, buffer, size) then reads the time's
// high word as the buffer and writes to address 0: PAPPL's `status` command and some of
// its web pages crash. These three definitions take the calls in this program's place and
// serve both callers: PAPPL's (64-bit times) and libcups' own (32-bit).
//
// No libcups header here: the definitions must not see the declarations they differ from.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// True when the call comes from PAPPL's library.
bool from_pappl(void* return_address) {
    Dl_info info;
    return dladdr(return_address, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libpappl") != nullptr;
}

// An HTTP date ("Sun, 13 Dec 2026 10:57:00 GMT") as libcups formats it.
const char* http_date(int64_t t, char* s, int size) {
    static const char* const k_days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!s || size <= 0) return "";
    time_t when = t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : static_cast<time_t>(t);
    struct tm tm {};
    gmtime_r(&when, &tm);
    std::snprintf(s, static_cast<size_t>(size), "%s, %02d %s %d %02d:%02d:%02d GMT", k_days[tm.tm_wday % 7], tm.tm_mday,
                  k_months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return s;
}

template <class Fn> Fn next(const char* name) { return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name)); }

}  // namespace

// The arguments are read as the stack words the caller pushed: PAPPL pushes the time as
// two words, libcups as one (the fourth word is then the caller's and goes unused).
extern "C" __attribute__((visibility("default"))) const char* httpGetDateString2(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (from_pappl(__builtin_return_address(0)))
        return http_date(static_cast<int64_t>(static_cast<uint64_t>(a) | static_cast<uint64_t>(b) << 32), reinterpret_cast<char*>(c),
                         static_cast<int>(d));
    return http_date(static_cast<int32_t>(a), reinterpret_cast<char*>(b), static_cast<int>(c));
}

// Times coming back: a 64-bit result (EDX:EAX) satisfies both callers, where libcups'
// own leaves EDX as whatever it held.
extern "C" __attribute__((visibility("default"))) int64_t httpGetDateTime(const char* s) {
    static auto real = next<int32_t (*)(const char*)>("httpGetDateTime");
    return real ? real(s) : 0;
}

extern "C" __attribute__((visibility("default"))) int64_t ippDateToTime(const unsigned char* date) {
    static auto real = next<int32_t (*)(const unsigned char*)>("ippDateToTime");
    return real ? real(date) : 0;
}
