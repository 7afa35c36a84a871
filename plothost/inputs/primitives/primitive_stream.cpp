/*
 * Turns the text stream a reader program writes into Primitives, and runs that reader as a child
 * process to collect the stream. parse_primitives splits the text into lines and reads each with a
 * Fields cursor; the first word picks the record kind. An H header starts a part, a Z record ends
 * it, and the stream must end on a Z. Style numbers count from the start of their part, while
 * glyphs and the current clip reset at each H. run_reader spawns the reader with two pipes, polls
 * both, caps the output size and the run time, and returns the exit status.
 */
#include "primitive_stream.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child gets this process's environment, with limits.env appended after it.
extern char** environ;

namespace primitives {

namespace {

// One line of the stream, read field by field.
class Fields {
public:
    // where_ is held by reference, so the string must outlive the cursor. A copy such as Fields(f)
    // shares the text but moves its own cursor, which lets the caller peek at a field without
    // consuming it.
    Fields(const char* p, const char* end, const std::string& where) : p_(p), end_(end), where_(where) {}

    // Only spaces are skipped, not tabs.
    bool done() {
        skip();
        return p_ >= end_;
    }
    // A word ends at a space or tab. At the end of the line the field is empty, so this throws
    // rather than returning "".
    std::string word() {
        skip();
        const char* s = p_;
        while (p_ < end_ && *p_ != ' ' && *p_ != '\t') ++p_;
        if (s == p_) bad("a field is missing");
        return std::string(s, p_);
    }
    double number() {
        skip();
        char* e = nullptr;
        double v = std::strtod(p_, &e);
        // The line is not terminated at end_, so strtod can read past it into the next line; e >
        // end_ rejects a number that does.
        if (e == p_ || e > end_ || !std::isfinite(v)) bad("a number is missing or not finite");
        p_ = e;
        return v;
    }
    int whole(int lo, int hi) {
        double v = number();
        // Only integral values in [lo, hi] pass, so "3.5" or "-1" throws. When hi < lo, as with no
        // styles defined, every value throws.
        if (v != std::floor(v) || v < lo || v > hi) bad("a count is out of range");
        return static_cast<int>(v);
    }
    // The rest of the line after a tab (an image's file name).
    std::string after_tab() {
        // Takes everything after the first tab and shortens the line to end before that tab, so
        // the fields before the tab are read afterwards.
        const char* t = static_cast<const char*>(std::memchr(p_, '\t', end_ - p_));
        if (!t) bad("the image file name is missing");
        std::string rest(t + 1, end_);
        end_ = t;
        return rest;
    }
    [[noreturn]] void bad(const char* what) const { throw ReadError(where_ + ": " + what); }

private:
    void skip() {
        while (p_ < end_ && *p_ == ' ') ++p_;
    }
    const char* p_;
    const char* end_;
    const std::string& where_;
};

// Reads commands to the end of the line: m and l take one point, q two, c three, and xy holds two
// numbers per point. For example, "m 0 0 l 10 0" gives ops "ml" and xy {0,0,10,0}. An empty rest
// of line gives an empty path.
Path read_path(Fields& f) {
    Path path;
    while (!f.done()) {
        std::string op = f.word();
        int points = op == "m" || op == "l" ? 1 : op == "q" ? 2 : op == "c" ? 3 : 0;
        if (points == 0 || op.size() != 1) f.bad("unknown path command");
        if (path.ops.empty() && op != "m") f.bad("a path must start with m");
        path.ops += op[0];
        for (int k = 0; k < 2 * points; ++k) path.xy.push_back(f.number());
    }
    return path;
}

// Style numbers count from the start of their part of the stream.
int style_ref(Fields& f, const Primitives& d, int base) {
    // Local numbers run from 0 to styles.size()-1-base, so only styles already defined in this
    // part can be named. With base 3 and 5 styles, 0..1 map to 3..4.
    return base + f.whole(0, static_cast<int>(d.styles.size()) - 1 - base);
}

void read_style(Fields& f, Primitives& d, int base) {
    int id = f.whole(0, 1 << 24);
    if (base + id != static_cast<int>(d.styles.size())) f.bad("styles must be numbered in order");
    Style s;
    // Peeks at the colour field. "#RRGGBB" sets rgb with colour 0 and is then consumed; anything
    // else is read as an index from 0 to 256.
    std::string colour = Fields(f).word();
    if (colour.size() == 7 && colour[0] == '#') {
        char* end = nullptr;
        long v = std::strtol(colour.c_str() + 1, &end, 16);
        // This rejects non-hex digits, as in "#12G456", and a sign, as in "#-12345".
        if (*end || v < 0) f.bad("a colour is #RRGGBB");
        s.rgb = static_cast<int>(v);
        s.colour = 0;
        f.word();
    } else {
        s.colour = f.whole(0, 256);
    }
    s.width_mm = f.number();
    if (s.width_mm < 0) s.width_mm = 0;
    s.linetype = f.word();
    // The remaining numbers are dash lengths, made positive. "@" brings in the phase, which must
    // end the line: "5 -2 @ 1" gives dashes {5,2} and phase 1.
    while (!f.done()) {
        if (Fields(f).word() == "@") {
            f.word();
            s.dash_phase = f.number();
            if (!f.done()) f.bad("the dash phase ends the style");
            break;
        }
        s.dashes.push_back(std::fabs(f.number()));
    }
    d.styles.push_back(s);
}

void read_item(char kind, Fields& f, Primitives& d, int clip, int base) {
    Primitive p;
    p.clip = clip;
    // The third value is the count of fixed numbers; -1 means a path follows instead.
    static const struct { char letter; Primitive::Kind kind; int numbers; } k_kinds[] = {
        {'L', Primitive::LINE, 4}, {'P', Primitive::POINT, 2}, {'E', Primitive::ARC, 8},
        {'C', Primitive::OUTLINE, -1}, {'F', Primitive::FILL, -1}, {'W', Primitive::WIPEOUT, -1},
        {'I', Primitive::IMAGE, 9}};
    for (const auto& k : k_kinds) {
        if (k.letter != kind) continue;
        p.kind = k.kind;
        // The file name is cut off first so that the numbers before the tab can be parsed.
        if (kind == 'I') p.file = f.after_tab();
        if (kind != 'W') p.style = style_ref(f, d, base);
        for (int i = 0; i < k.numbers; ++i) p.v.push_back(f.number());
        if (kind == 'I') {
            if (p.v[6] < 1 || p.v[7] < 1) f.bad("an image has no pixels");
            Fields rest = f;
            // "-" in place of a path leaves the image without one.
            if (rest.word() == "-") f.word();
            else p.path = read_path(f);
        } else if (k.numbers < 0) {
            p.path = read_path(f);
            // An outline, fill or wipeout whose path is empty is dropped without an error.
            if (p.path.ops.empty()) return;
        }
        if (!f.done()) f.bad("unexpected fields at the end of the line");
        d.items.push_back(std::move(p));
        return;
    }
    f.bad("unknown record");
}

// A line of text: its glyphs' outlines moved along the baseline and placed, as one fill.
void read_text(Fields& f, Primitives& d, const std::vector<Path>& glyphs, int clip, int base) {
    // A whole line of text becomes one FILL item.
    Primitive p;
    p.kind = Primitive::FILL;
    p.clip = clip;
    p.style = style_ref(f, d, base);
    double m[6];
    // An affine matrix: x' = m0·x + m2·y + m4 and y' = m1·x + m3·y + m5.
    for (double& v : m) v = f.number();
    // Reads pairs of a glyph index and an advance. Each glyph is moved dx along x, then
    // transformed. Glyph point (1,2) with dx 10 and m = {2,0,0,2,5,5} becomes (27,9).
    while (!f.done()) {
        int n = f.whole(0, static_cast<int>(glyphs.size()) - 1);
        double dx = f.number();
        const Path& g = glyphs[n];
        p.path.ops += g.ops;
        for (size_t k = 0; k + 1 < g.xy.size(); k += 2) {
            double x = g.xy[k] + dx, y = g.xy[k + 1];
            p.path.xy.push_back(m[0] * x + m[2] * y + m[4]);
            p.path.xy.push_back(m[1] * x + m[3] * y + m[5]);
        }
    }
    // A line that names no glyphs adds nothing.
    if (!p.path.ops.empty()) d.items.push_back(std::move(p));
}

}  // namespace

Primitives parse_primitives(const std::string& text, const std::string& name) {
    Primitives d;
    std::vector<Path> glyphs;
    bool header = false, complete = false;
    // clip -1 means no clip. base is the style count when the current part began.
    int clip = -1, base = 0;
    size_t line = 0;
    std::string where;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        ++line;
        where = name + ": primitive line " + std::to_string(line);
        Fields f(text.data() + pos, text.data() + nl, where);
        // The last line may lack a newline; it then ends at text.size().
        pos = nl + 1;
        if (f.done()) continue;
        std::string kind = f.word();
        if (!header && kind != "H") f.bad("the stream does not start with its header");
        if (complete && kind != "H") f.bad("records after the end mark");
        if (kind == "H") {
            // A further part: its own style and glyph numbers, the same drawing unit.
            if (header && !complete) f.bad("a part starts before the last one ended");
            double unit = f.number();
            if (!(unit > 0)) f.bad("the drawing unit is not positive");
            // Every part must use the first part's unit.
            if (header && unit != d.mm_per_unit) f.bad("the parts disagree on the drawing unit");
            d.mm_per_unit = unit;
            d.layout = f.done() ? "Model" : f.word();
            header = true;
            complete = false;
            base = static_cast<int>(d.styles.size());
            // Styles accumulate across parts, offset by base, while glyphs and the clip start
            // afresh.
            glyphs.clear();
            clip = -1;
        } else if (kind == "S") {
            read_style(f, d, base);
        } else if (kind == "K") {
            // A bare K ends clipping. Otherwise the items that follow are cut by this path.
            if (f.done()) {
                clip = -1;
            } else {
                d.clips.push_back(read_path(f));
                clip = static_cast<int>(d.clips.size()) - 1;
            }
        } else if (kind == "U") {
            std::string what = f.word();
            for (char& c : what) if (c == '_') c = ' ';
            // Underscores become spaces, and repeated kinds add up.
            d.unsupported[what] += f.whole(0, 1 << 30);
        } else if (kind == "G") {
            if (f.whole(0, 1 << 24) != static_cast<int>(glyphs.size())) f.bad("glyphs must be numbered in order");
            glyphs.push_back(read_path(f));
        } else if (kind == "T") {
            read_text(f, d, glyphs, clip, base);
        } else if (kind == "B") {
            d.page_w_mm = f.number();
            d.page_h_mm = f.number();
        } else if (kind == "X") {
            d.rendered_mm2 += std::max(f.number(), 0.0);
            double dpi = f.number();
            // Keeps the smallest resolution; a stored 0 counts as unset, so the next value
            // replaces it.
            if (d.rendered_dpi == 0 || dpi < d.rendered_dpi) d.rendered_dpi = dpi;
            std::string why = f.word();
            // Each comma-separated reason is counted and empty pieces are skipped: "a_b,,c" counts
            // "a b" and "c".
            for (size_t a = 0, b; a <= why.size(); a = b + 1) {
                b = why.find(',', a);
                if (b == std::string::npos) b = why.size();
                std::string one = why.substr(a, b - a);
                for (char& c : one) if (c == '_') c = ' ';
                if (!one.empty()) ++d.rendered[one];
            }
        } else if (kind == "M") {
            std::string text;
            while (!f.done()) text += (text.empty() ? "" : " ") + f.word();
            d.notes.push_back(text);
        } else if (kind == "N") {
            // "N<TAB>FONT<TAB>USED": names may hold blanks.
            std::string both = f.after_tab();
            size_t tab = both.find('\t');
            // Both font names must be non-empty.
            if (tab == std::string::npos || tab == 0 || tab + 1 == both.size()) f.bad("a font record needs FONT<TAB>USED");
            d.missing_fonts[both.substr(0, tab)] = both.substr(tab + 1);
        } else if (kind == "Z") {
            complete = true;
        } else if (kind.size() == 1) {
            // Any other one-letter kind goes to read_item, which throws on letters it does not
            // know.
            read_item(kind[0], f, d, clip, base);
        } else {
            f.bad("unknown record");
        }
    }
    // A stream cut short after any part's records, without its Z, is an error.
    if (!complete) throw ReadError(name + ": the drawing was not read to its end");
    return d;
}

namespace {

constexpr size_t k_max_stream = size_t(512) << 20;

}  // namespace

int run_reader(const std::vector<std::string>& argv, std::string& out, std::string& err, const ReaderLimits& limits) {
    int o[2], e[2];
    if (pipe(o) != 0) throw ReadError("cannot start the reader: " + std::string(std::strerror(errno)));
    if (pipe(e) != 0) {
        close(o[0]);
        close(o[1]);
        throw ReadError("cannot start the reader: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's stdout and stderr go to the pipes' write ends, and it closes the read ends.
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_adddup2(&fa, e[1], 2);
    posix_spawn_file_actions_addclose(&fa, o[0]);
    posix_spawn_file_actions_addclose(&fa, e[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& e : limits.env) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must close its write ends, or the reads would never see end of file after the
    // child exits.
    close(o[1]);
    close(e[1]);
    if (rc != 0) {
        close(o[0]);
        close(e[0]);
        throw ReadError("cannot start the reader " + argv[0] + ": " + std::strerror(rc));
    }
    pollfd fds[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_fds = 2;
    bool too_large = false, too_long = false;
    // When seconds <= 0 there is no deadline, and poll waits without a timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.seconds);
    char buf[1 << 16];
    while (open_fds > 0) {
        int wait_ms = -1;
        if (limits.seconds > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                too_long = true;  // a hostile file may make it loop: stop it, and read no more
                kill(pid, SIGKILL);
                break;
            }
            // Waits at most one second, or the time left if that is shorter, so the deadline is
            // checked regularly.
            wait_ms = static_cast<int>(std::min<long long>(left, 1000));
        }
        int ready = poll(fds, 2, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // Any other poll error stops reading, and the child is still reaped below.
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            // Output stops being kept once it is too large. stderr stops growing once it reaches
            // 65536 bytes, so it can overshoot by up to one read.
            if (n > 0 && (k == 0 ? !too_large : err.size() < 65536)) sinks[k]->append(buf, static_cast<size_t>(n));
            // After the kill the pipe is still drained to end of file, but nothing more is stored.
            if (k == 0 && out.size() > k_max_stream && !too_large) {
                too_large = true;  // a 32-bit plothost cannot hold it: stop the reader
                kill(pid, SIGKILL);
            }
            // End of file or a read error closes that pipe, while EINTR retries it.
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_fds;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    // Reaps the child even after a kill, so no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (too_large) throw ReadError("the drawing is too large: what it draws exceeds 512 MiB of primitives");
    if (too_long) throw ReadError("the reader took longer than " + std::to_string(static_cast<int>(limits.seconds)) + " s and was stopped");
    // Returns the exit status, or 128 plus the signal number as shells do: a SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace primitives
