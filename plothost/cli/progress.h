// The progress line of a long command (plot, preview, dump, send): shown on standard error
// only when it is a terminal, only once the work has taken about a second, and never with
// --quiet. "preview: 412 MB of 1.9 GB (21%), 180 MB/s", redrawn in place, cleared at the end.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

class Progress {
public:
    // `what` leads the line ("preview"); `unit` names what is counted ("bytes" or "bands").
    Progress(std::string what, bool quiet, std::string unit = "bytes");
    // The same on `to`, told whether it is a terminal, showing after `delay` (for tests).
    Progress(std::string what, bool quiet, std::FILE* to, bool terminal, std::string unit = "bytes",
             std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of `total` (total 0: unknown). Cheap enough to call for every item.
    void update(uint64_t done, uint64_t total);
    // Clears the line, if one was shown.
    void finish();

    // The text of the line, for tests: bytes as sizes, other units as counts.
    static std::string line(const std::string& what, const std::string& unit, uint64_t done, uint64_t total, double seconds);

private:
    std::string what_, unit_;
    std::FILE* to_;
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
    size_t width_ = 0;  // of the line last drawn, to blank it
    std::chrono::milliseconds delay_;
};

}  // namespace cli
