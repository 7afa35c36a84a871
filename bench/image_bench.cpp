// Whole images through request 52 and the dispatcher at 600 dpi: the E-size sheet on both
// image paths and a 15 m length of the 36-inch roll, photograph and line art (the host's
// fetch returns a ready line, so its cost is not counted). Each runs in a child process
// so its peak memory is its own; the driver's own peak comes from its allocation hook.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "host/alloc.h"
#include "host/packet.h"
#include "raster/raster_output.h"

namespace bench {

namespace {

constexpr int32_t UNITS_PER_INCH = 1016;  // host units of the E-arch plot

std::vector<uint8_t> g_line;  // one line, long enough for either orientation
bool g_mono = false;          // the line is monochrome (one byte a pixel)
uint8_t g_reply[16];

void* __attribute__((cdecl)) fetch(void* request) {
    const uint8_t* r = static_cast<const uint8_t*>(request);
    // Pixels asked for: columns 0..+8 (row order) or rows +4..+12 (column order).
    int32_t count = rd_i32(r, 40) == 7 ? rd_i32(r, 12) + 1 : rd_i32(r, 8) + 1;
    wr_ptr(g_reply, 0, g_line.data());
    wr_u32(g_reply, 4, static_cast<uint32_t>(count) * (g_mono ? 1 : 3));
    wr_i16(g_reply, 12, 0);
    wr_i16(g_reply, 14, 0);
    return g_reply;
}
void __attribute__((cdecl)) release(void*) {}

long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// CPU time of this process: on a machine shared with other work it shows what the wall
// clock alone cannot, how much of the time was ours.
double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// One image through request 52 on the E-arch plot (600 dpi, HP-GL/2, fetched column by
// column): a frame of width x height inches.
struct ImageCase {
    double width_in, height_in;
    bool mono;       // line art: a monochrome line of thin strokes; otherwise a colour photograph
    bool whole;      // the whole-image path, whatever the budget says
};

struct ImageRun {
    double seconds;
    double cpu_seconds;
    double device_pixels;
    double peak_rss_above_start_bytes;
    double peak_driver_bytes;  // the most the driver had allocated at once
    double job_bytes;
    double job_hash;           // the job's bytes, hashed (compared between the paths)
    double band_bytes;         // one band's one-bit rows on the streaming path
};

// The one-bit rows of one band of an image of `rows` rows of `dots` dots.
double band_bytes(double dots, double rows) {
    const int64_t w = (static_cast<int64_t>(dots) + 31) / 32 * 32 + 32;
    const int64_t b = static_cast<int64_t>(rows) / 32;
    return static_cast<double>((b + 31) / 32 * 32 * (w / 8));
}

ImageRun run_image(const ImageCase& c) {
    bind_free_host();
    begin_e_arch_plot();
    if (c.whole) raster_set_limits(INT32_MAX, 0);
    g_mono = c.mono;
    g_line.assign(static_cast<size_t>(30000) * 3, 0);
    for (size_t k = 0; k < g_line.size(); ++k)
        g_line[k] = c.mono ? (k % 997 < 3 || k % 5003 < 40) : static_cast<uint8_t>((k * 37) >> 4);
    const int32_t frame_x = static_cast<int32_t>(c.width_in * UNITS_PER_INCH);
    const int32_t frame_y = static_cast<int32_t>(c.height_in * UNITS_PER_INCH);
    std::vector<uint8_t> p(4096, 0);
    wr_i16(p.data(), 0, 52);
    wr_ptr(p.data(), 4, reinterpret_cast<void*>(&fetch));
    wr_ptr(p.data(), 8, reinterpret_cast<void*>(&release));
    wr_i32(p.data(), 24, frame_x);
    wr_i32(p.data(), 28, frame_y);
    wr_i32(p.data(), 32, c.mono ? 0 : 2);
    wr_i32(p.data(), 36, static_cast<int32_t>(c.width_in * 100));  // source pixels at 100 per inch
    wr_i32(p.data(), 40, static_cast<int32_t>(c.height_in * 100));
    std::ofstream("/proc/self/clear_refs") << "5";  // peak RSS counts from here
    long start_kib = status_kib("VmRSS:");
    driver_alloc_peak_reset();
    const size_t driver_start = driver_alloc_peak_bytes();
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = cpu_now();
    plot(p.data());
    std::vector<uint8_t> next(64, 0);
    wr_i16(next.data(), 0, 2);  // end of plot: the dispatcher produces the image first
    plot(next.data());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu_seconds = cpu_now() - cpu0;
    long peak_kib = status_kib("VmHWM:");
    const double dots_x = c.width_in * 600, dots_y = c.height_in * 600;
    return {seconds,
            cpu_seconds,
            dots_x * dots_y,
            (peak_kib - start_kib) * 1024.0,
            static_cast<double>(driver_alloc_peak_bytes() - driver_start),
            static_cast<double>(g_counters.bytes_written),
            static_cast<double>(job_hash() >> 11),  // 53 bits: exact in a counter's double
            band_bytes(dots_y, dots_x)};
}

// Runs the image in a child process, so that its peak memory is its own.
bool run_in_child(const ImageCase& c, ImageRun& r) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ImageRun child = run_image(c);
        ssize_t w = write(fds[1], &child, sizeof child);
        _exit(w == static_cast<ssize_t>(sizeof child) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == static_cast<ssize_t>(sizeof r) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run_case(benchmark::State& state, const ImageCase& c) {
    ImageRun r{};
    for (auto _ : state) {
        if (!run_in_child(c, r)) {
            state.SkipWithError("the image child failed");
            return;
        }
        state.SetIterationTime(r.seconds);
    }
    state.counters["seconds"] = r.seconds;
    state.counters["cpu_seconds"] = r.cpu_seconds;
    state.counters["device_pixels_per_s"] = r.device_pixels / r.seconds;
    state.counters["ns_per_device_pixel"] = r.cpu_seconds / r.device_pixels * 1e9;
    state.counters["peak_rss_above_start_bytes"] = r.peak_rss_above_start_bytes;
    state.counters["peak_driver_bytes"] = r.peak_driver_bytes;
    state.counters["job_bytes"] = r.job_bytes;
    state.counters["job_hash"] = r.job_hash;
    state.counters["band_bytes"] = r.band_bytes;
}

// The E-size sheet (48 x 36 in) as a photograph: as the driver sends it (its rows are
// beyond the budget, so it streams) and held whole.
void BM_ImageE600(benchmark::State& state) { run_case(state, {48, 36, false, false}); }
void BM_ImageE600Whole(benchmark::State& state) { run_case(state, {48, 36, false, true}); }
// 15 m of the 36-inch roll, a photograph and line art.
constexpr double ROLL_15M_IN = 15000 / 25.4;
void BM_ImageRoll15mPhoto(benchmark::State& state) { run_case(state, {ROLL_15M_IN, 36, false, false}); }
void BM_ImageRoll15mLineArt(benchmark::State& state) { run_case(state, {ROLL_15M_IN, 36, true, false}); }

}  // namespace

BENCHMARK(BM_ImageE600)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ImageE600Whole)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ImageRoll15mPhoto)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ImageRoll15mLineArt)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace bench
