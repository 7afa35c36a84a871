// Runs every benchmark, then writes build/bench/summary.json (one number per metric, the
// targets and the machine) and prints a readable table.
#include <benchmark/benchmark.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One benchmark's kept result: its name, its items_per_second counter (0 if none), its adjusted
// real time in seconds and all its counters by name.
struct Collected {
    std::string name;
    double items_per_second = 0;
    double real_seconds = 0;
    std::map<std::string, double> counters;
};

// Keeps the median of every benchmark's repetitions (or its one run) while printing as usual.
class Collector : public benchmark::ConsoleReporter {
public:
    std::vector<Collected> runs;
    // The console output is printed first and unchanged. A run is kept only if it has no error and
    // is either the median aggregate or the sole iteration run of a benchmark with at most one
    // repetition, so each benchmark yields one entry.
    void ReportRuns(const std::vector<Run>& report) override {
        ConsoleReporter::ReportRuns(report);
        for (const Run& r : report) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(single || median)) continue;
            Collected c;
            c.name = r.run_name.str();
            c.real_seconds = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& kv : r.counters) c.counters[kv.first] = kv.second.value;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) c.items_per_second = it->second.value;
            runs.push_back(c);
        }
    }
    // This is a prefix match and returns the first kept run. "BM_ImageE600/" therefore cannot
    // match BM_ImageE600Whole. A null result means the benchmark was filtered out or failed.
    const Collected* find(const std::string& name) const {
        for (const Collected& c : runs)
            if (c.name.rfind(name, 0) == 0) return &c;
        return nullptr;
    }
};

// The CPU name is taken from the first "model name" line of /proc/cpuinfo, skipping ": ". Memory
// is physical pages times page size over 2^30, so 4194304 pages of 4096 bytes gives 16 GiB.
std::string machine() {
    std::ostringstream m;
    utsname u{};
    uname(&u);
    std::string cpu;
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    m << cpu << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " cores, " << (pages * static_cast<double>(page) / (1 << 30)) << " GiB, " << u.sysname
      << " " << u.release << ", 32-bit build";
    return m.str();
}

const char k_method[] =
    "median of each benchmark's repetitions, run in random order; throughput by CPU time, "
    "the image by wall-clock time (its CPU time alongside)";

struct Metric {
    std::string key;
    double value;
    std::string unit;
    std::string target;  // empty: no target
    bool met;
};

// Only quote and backslash are escaped, which is enough for text written inside JSON quotes as
// long as it holds no control characters.
std::string json_escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_dir = "build/bench";
    std::vector<char*> args;
    bool interleaving_chosen = false;
    // Every argument except --summary-dir= is forwarded to the benchmark library, argv[0]
    // included. Whether the caller already chose random interleaving is noted, so their choice is
    // never overridden.
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--summary-dir=", 0) == 0) out_dir = a.substr(14);
        else args.push_back(argv[i]);
        interleaving_chosen = interleaving_chosen || a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
    }
    // The repetitions of all benchmarks run in random order, so that a burst of load from
    // elsewhere on the machine spreads over them instead of hitting one; each metric is
    // the median of its repetitions.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // The array is static and non-const because Initialize takes char** and may keep pointers into
    // the array.
    if (!interleaving_chosen) args.push_back(interleave);
    int n = static_cast<int>(args.size());
    // Initialize takes n by pointer because it may remove the arguments it recognises.
    benchmark::Initialize(&n, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::vector<Metric> metrics;
    const char* sheets[] = {"halftone", "lineart", "adversarial"};
    // Each sheet needs both runs: if either is missing, none of its five metrics appears. Only
    // halftone and lineart carry the ratio target; adversarial's ratio is reported with met true.
    for (int k = 0; k < 3; ++k) {
        std::string arg = "/" + std::to_string(k);
        const Collected* ours = collector.find("BM_MmrOurs" + arg);
        const Collected* theirs = collector.find("BM_MmrLibtiff" + arg);
        if (!ours || !theirs) continue;
        double ratio = ours->items_per_second / theirs->items_per_second;
        std::string s = sheets[k];
        bool targeted = k < 2;
        metrics.push_back({"mmr_" + s + "_px_per_s", ours->items_per_second, "px/s", "", true});
        metrics.push_back({"mmr_" + s + "_libtiff_px_per_s", theirs->items_per_second, "px/s", "", true});
        metrics.push_back({"mmr_" + s + "_ratio", ratio, "x", targeted ? ">= 4" : "", !targeted || ratio >= 4});
        // map::at throws if the counter is absent, so these benchmarks must always set "same_bits"
        // and "bytes".
        metrics.push_back({"mmr_" + s + "_same_code_bits", theirs->counters.at("same_bits"), "bool", "1", theirs->counters.at("same_bits") == 1});
        // The divisor is 14400 × 10800 bits in bytes, 19,440,000. Dividing our output bytes by it
        // gives a compression ratio, where 0.05 means a twentieth of the raw size.
        metrics.push_back({"mmr_" + s + "_bytes_per_raw_byte", ours->counters.at("bytes") / (14400.0 * 10800 / 8), "", "", true});
    }
    const char* ht[][2] = {{"BM_Halftone/0/1", "halftone_colour_r1_px_per_s"}, {"BM_Halftone/0/2", "halftone_colour_r2_px_per_s"},
                           {"BM_Halftone/1/1", "halftone_mono_r1_px_per_s"}, {"BM_Halftone/1/2", "halftone_mono_r2_px_per_s"}};
    for (auto& h : ht)
        if (const Collected* c = collector.find(h[0])) {
            // Of the four halftone runs, only colour at replication 1 has a target: at least 5e8
            // pixels per second.
            bool targeted = std::string(h[1]) == "halftone_colour_r1_px_per_s";
            metrics.push_back({h[1], c->items_per_second, "px/s", targeted ? ">= 5e8" : "", !targeted || c->items_per_second >= 5e8});
        }
    const Collected* e600 = collector.find("BM_ImageE600/");
    const Collected* e600_whole = collector.find("BM_ImageE600Whole");
    if (e600) {
        const auto& c = e600->counters;
        metrics.push_back({"image_e600_seconds", c.at("seconds"), "s", "< 3", c.at("seconds") < 3});
        metrics.push_back({"image_e600_cpu_seconds", c.at("cpu_seconds"), "s", "", true});
        metrics.push_back({"image_e600_device_px_per_s", c.at("device_pixels_per_s"), "px/s", "", true});
        metrics.push_back({"image_e600_peak_driver_mib", c.at("peak_driver_bytes") / (1 << 20), "MiB", "", true});
        metrics.push_back({"image_e600_peak_rss_mib", c.at("peak_rss_above_start_bytes") / (1 << 20), "MiB", "", true});
    }
    if (e600 && e600_whole) {
        const auto& s = e600->counters;
        const auto& w = e600_whole->counters;
        // The two paths must produce identical output: the same job hash and the same byte count.
        const bool same = s.at("job_hash") == w.at("job_hash") && s.at("job_bytes") == w.at("job_bytes");
        // Both sides are CPU nanoseconds per device pixel, so the ratio compares cost per pixel
        // whatever the wall clock did. A value of 1.5 means streaming costs half again as much.
        const double ratio = s.at("ns_per_device_pixel") / w.at("ns_per_device_pixel");
        metrics.push_back({"image_e600_whole_peak_driver_mib", w.at("peak_driver_bytes") / (1 << 20), "MiB", "", true});
        metrics.push_back({"image_e600_whole_ns_per_px", w.at("ns_per_device_pixel"), "ns", "", true});
        metrics.push_back({"image_e600_streamed_ns_per_px", s.at("ns_per_device_pixel"), "ns", "", true});
        metrics.push_back({"image_e600_streamed_over_whole", ratio, "x", "<= 2", ratio <= 2});
        metrics.push_back({"image_e600_same_bytes_both_paths", same ? 1.0 : 0.0, "bool", "1", same});
    }
    const char* rolls[][2] = {{"BM_ImageRoll15mPhoto", "image_roll15m_photo"}, {"BM_ImageRoll15mLineArt", "image_roll15m_lineart"}};
    for (auto& r : rolls)
        if (const Collected* c = collector.find(r[0])) {
            const std::string k = r[1];
            // The peak allowed is one band plus 16 MiB. A band of 8 MiB gives the target text "<=
            // 24.0".
            const double peak = c->counters.at("peak_driver_bytes"), limit = c->counters.at("band_bytes") + 16.0 * (1 << 20);
            char target[32];
            std::snprintf(target, sizeof target, "<= %.1f", limit / (1 << 20));
            metrics.push_back({k + "_seconds", c->counters.at("seconds"), "s", "", true});
            metrics.push_back({k + "_ns_per_px", c->counters.at("ns_per_device_pixel"), "ns", "", true});
            metrics.push_back({k + "_peak_driver_mib", peak / (1 << 20), "MiB", target, peak <= limit});
            metrics.push_back({k + "_peak_rss_mib", c->counters.at("peak_rss_above_start_bytes") / (1 << 20), "MiB", "", true});
            // The photograph's bands code to far more than the chunk: each is counted, then coded
            // again as it is sent. Per device pixel against the whole path of the same run.
            if (e600_whole && k == "image_roll15m_photo") {
                const double ratio = c->counters.at("ns_per_device_pixel") / e600_whole->counters.at("ns_per_device_pixel");
                metrics.push_back({k + "_over_whole", ratio, "x", "<= 2", ratio <= 2});
            }
            metrics.push_back({k + "_job_mib", c->counters.at("job_bytes") / (1 << 20), "MiB", "", true});
        }
    // k is 0 for HP-GL and 1 for QDPX; only the HP-GL draw rate has a target, at least 2e7
    // requests per second.
    for (int k = 0; k < 2; ++k)
        if (const Collected* c = collector.find("BM_Draws/" + std::to_string(k))) {
            std::string l = k ? "qdpx" : "hpgl";
            metrics.push_back({"vector_" + l + "_draws_per_s", c->items_per_second, "req/s", k ? "" : ">= 2e7", k || c->items_per_second >= 2e7});
            metrics.push_back({"vector_" + l + "_job_bytes_per_vector", c->counters.at("job_bytes_per_vector"), "B", "", true});
        }

    std::ostringstream json;
    json << "{\n  \"machine\": \"" << json_escape(machine()) << "\",\n";
    json << "  \"method\": \"" << k_method << "\",\n  \"metrics\": {\n";
    for (size_t i = 0; i < metrics.size(); ++i) {
        const Metric& m = metrics[i];
        // Values go out with the stream's default six significant digits. "met" is written only
        // for metrics that have a target.
        json << "    \"" << m.key << "\": {\"value\": " << m.value << ", \"unit\": \"" << m.unit << "\"";
        if (!m.target.empty()) json << ", \"target\": \"" << m.target << "\", \"met\": " << (m.met ? "true" : "false");
        json << "}" << (i + 1 < metrics.size() ? "," : "") << "\n";
    }
    json << "  }\n}\n";
    // The temporary stream opens, writes and closes in this one statement. If out_dir does not
    // exist, nothing is written and no error is reported.
    std::ofstream(out_dir + "/summary.json") << json.str();

    std::printf("\n%-40s %16s %-6s %-8s %s\n", "metric", "value", "unit", "target", "");
    bool all_met = true;
    for (const Metric& m : metrics) {
        std::printf("%-40s %16.4g %-6s %-8s %s\n", m.key.c_str(), m.value, m.unit.c_str(), m.target.c_str(),
                    m.target.empty() ? "" : m.met ? "met" : "NOT MET");
        // Metrics without a target always carry met true, so only targeted metrics can clear
        // all_met.
        all_met = all_met && m.met;
    }
    std::printf("\nmachine: %s\nmethod: %s\nsummary: %s/summary.json\n", machine().c_str(), k_method, out_dir.c_str());
    // Exits with 3 when a target is missed. Metrics skipped because their benchmarks did not run
    // cannot cause this.
    return all_met ? 0 : 3;
}
