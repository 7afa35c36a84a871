/*
 * Draws and clears the progress line on the stream it was given, only when that stream is a
 * terminal and --quiet is off. update() stays silent until `delay_` has passed since construction,
 * then redraws at most every 250 ms. Each redraw returns the cursor with a carriage return and
 * pads the text to the previous width, so a shorter line leaves no stale characters behind.
 * finish(), which the destructor also calls, blanks the last width drawn.
 */
#include "progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/input_file.h"

namespace cli {

namespace {

bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

std::string amount(const std::string& unit, uint64_t n) {
    return unit == "bytes" ? platform::byte_size_text(n) : std::to_string(n) + " " + unit;
}

}  // namespace

Progress::Progress(std::string what, bool quiet, std::string unit)
    : Progress(std::move(what), quiet, stderr, stderr_is_terminal(), std::move(unit)) {}

Progress::Progress(std::string what, bool quiet, std::FILE* to, bool terminal, std::string unit, std::chrono::milliseconds delay)
    : what_(std::move(what)), unit_(std::move(unit)), to_(to), on_(terminal && !quiet), start_(std::chrono::steady_clock::now()),
      last_(start_), delay_(delay) {}

Progress::~Progress() { finish(); }

// Example: line("preview", "bands", 5, 20, 2.0) gives "preview: 5 bands of 20 bands (25%), 2
// bands/s", because 5*100/20 = 25 and the rate of 2.5 is truncated to 2.
std::string Progress::line(const std::string& what, const std::string& unit, uint64_t done, uint64_t total, double seconds) {
    std::string s = what + ": " + amount(unit, done);
    if (total) {
        s += " of " + amount(unit, total);
        // Percent is capped at 100 when done reaches or passes total, and is truncated rather than
        // rounded.
        s += " (" + std::to_string(done >= total ? 100 : static_cast<int>(static_cast<double>(done) * 100 / static_cast<double>(total))) + "%)";
    }
    if (seconds > 0) {
        const double rate = static_cast<double>(done) / seconds;
        s += ", " + (unit == "bytes" ? platform::byte_size_text(static_cast<uint64_t>(rate)) : std::to_string(static_cast<uint64_t>(rate)) + " " + unit) + "/s";
    }
    return s;
}

void Progress::update(uint64_t done, uint64_t total) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    const double since_start = std::chrono::duration<double>(now - start_).count();
    // The first draw waits for `delay_`; after that, calls arriving within 250 ms of the last draw
    // are dropped, which is why update() can be called for every item.
    if (now - start_ < delay_ || (shown_ && now - last_ < std::chrono::milliseconds(250))) return;
    last_ = now;
    std::string s = line(what_, unit_, done, total, since_start);
    const size_t w = s.size();
    // `width_` keeps the unpadded length, because the padding already blanked whatever the longer
    // earlier line left.
    if (w < width_) s.append(width_ - w, ' ');
    width_ = w;
    std::fprintf(to_, "\r%s", s.c_str());
    std::fflush(to_);
    shown_ = true;
}

void Progress::finish() {
    if (!shown_) return;
    std::fprintf(to_, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(to_);
    shown_ = false;
}

}  // namespace cli
