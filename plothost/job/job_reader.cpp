/*
 * Splits a printer job into items: PJL lines, HP-GL/2 instructions (PE data decoded into pen
 * steps), PCL/RTL escapes with their data blocks, QDPX records and runs of bytes not understood. A
 * Cursor reads the ByteSource in 1 MiB pieces, or uses its bytes in place. ItemReader's State
 * picks the language from the first bytes, parses one step at a time into a pending queue, and
 * next hands the items out in order. A job that ends inside an item is marked truncated, and
 * reading stops there. read_job, find_jobs and ending_problem are built on the reader.
 */
#include "job_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>

namespace job {

namespace {

constexpr int ESC = 27;

// Decodes one polyline-encoded number from at(i) on; at() gives -1 past the end.
template <class At>
bool decode_pe_number(const At& at, uint64_t& i, bool eight_bit, int64_t& value) {
    // Each byte carries base_bits of the number, lowest first. Bytes from 63 continue the number,
    // and 95..126 (7-bit) or 191..254 (8-bit) end it. The lowest bit of u is the sign. In 7-bit,
    // 71 then 96 give u = 8 | 1 << 5 = 40, which is even, so 20; a single 102 gives u = 7, which
    // is odd, so -3.
    const int base_bits = eight_bit ? 6 : 5;
    const int last_from = eight_bit ? 191 : 95;
    const int last_to = eight_bit ? 254 : 126;
    uint64_t u = 0;
    int shift = 0;
    uint64_t k = i;
    for (;;) {
        int c = at(k++);
        if (c < 0) return false;
        if (c >= last_from && c <= last_to) {
            u |= static_cast<uint64_t>(c - last_from) << shift;
            i = k;
            value = (u & 1) ? -static_cast<int64_t>((u - 1) / 2) : static_cast<int64_t>(u / 2);
            return true;
        }
        // A byte in neither range, or a shift past 56 bits, makes decoding fail, and i is left
        // where it was.
        if (c < 63 || c > 63 + (1 << base_bits) - 1 || shift > 56) return false;
        u |= static_cast<uint64_t>(c - 63) << shift;
        shift += base_bits;
    }
}

// The job's bytes through a window: pieces of the source are read as the reader moves on,
// or the bytes are used in place when they are in memory.
class Cursor {
public:
    explicit Cursor(ByteSource& src) : src_(src), n_(src.size()), mem_(src.contiguous()) {}

    uint64_t size() const { return n_; }

    // The byte at i, or -1 past the end.
    int at(uint64_t i) {
        if (i >= n_) return -1;
        if (mem_) return static_cast<uint8_t>(mem_[i]);
        // Outside the window, a piece of up to 1 MiB is read starting at i itself. A read that
        // gets nothing shortens the job to i.
        if (i < base_ || i - base_ >= buf_.size()) {
            fill(i);
            if (i >= n_) return -1;
        }
        return static_cast<uint8_t>(buf_[static_cast<size_t>(i - base_)]);
    }

    bool starts(uint64_t i, const char* s, size_t len) {
        for (size_t k = 0; k < len; ++k)
            if (at(i + k) != static_cast<uint8_t>(s[k])) return false;
        return true;
    }

    // Bytes [from, from + len), len already known to lie within the job.
    std::string copy(uint64_t from, uint64_t len) {
        // Bytes in memory or in the window are copied directly; anything else is read from the
        // source in as many calls as it takes.
        if (mem_) return std::string(mem_ + from, static_cast<size_t>(len));
        if (from >= base_ && from - base_ + len <= buf_.size()) return buf_.substr(static_cast<size_t>(from - base_), static_cast<size_t>(len));
        std::string out(static_cast<size_t>(len), '\0');
        size_t got = 0;
        while (got < out.size()) {
            size_t k = src_.read_at(from + got, &out[got], out.size() - got);
            if (k == 0) break;
            got += k;
        }
        out.resize(got);  // the file shrank under us: the item is short, never overread
        return out;
    }

    // A big-endian number of n bytes (2 or 4) at i, sign-extended; i + n within the job.
    int32_t number(uint64_t i, int n) {
        uint32_t v = 0;
        // Bytes past the end count as 0, and n = 2 sign-extends from 16 bits, so FF FE gives -2.
        for (int k = 0; k < n; ++k) v = v << 8 | static_cast<uint32_t>(std::max(0, at(i + k)));
        return n == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
    }

private:
    static constexpr size_t k_piece = size_t{1} << 20;

    void fill(uint64_t i) {
        buf_.resize(static_cast<size_t>(std::min<uint64_t>(k_piece, n_ - i)));
        size_t got = src_.read_at(i, buf_.data(), buf_.size());
        buf_.resize(got);
        base_ = i;
        if (got == 0) n_ = i;  // the file ended early (it shrank while read): it ends here
    }

    ByteSource& src_;
    uint64_t n_;
    const char* mem_;
    std::string buf_;
    uint64_t base_ = 0;
};

}  // namespace

// State holds everything a reader keeps: the cursor position i, the pending item queue, the
// parsing mode for PJL/HP-GL/2 jobs, and the pen position that PE and PA/PR moves update.
struct ItemReader::State {
    explicit State(ByteSource& src, ReadOptions o) : b(src), options(o) {}

    bool last_ended = false;  // the last item handed out closed a job

    Cursor b;
    ReadOptions options;
    uint64_t i = 0;
    Language language = Language::UNKNOWN;
    std::deque<Item> pending;
    bool done = false;
    bool truncated = false;
    uint64_t truncated_at = 0;
    std::string truncation;
    int64_t x = 0, y = 0;  // HP-GL/2 pen position, device units
    enum Mode { TOP, PJL, HPGL } mode = TOP;
    bool in_hpgl_job = false;  // HP-GL/2 entered since the job's opening UEL

    bool at_end() { return b.at(i) < 0; }
    bool starts(const char* s) { return b.starts(i, s, std::char_traits<char>::length(s)); }

    // The item at `at` needs `need` bytes from `from`; fewer are left.
    void truncate(uint64_t at, uint64_t need, uint64_t from) {
        truncated = true;
        truncated_at = at;
        // A record needing 30 bytes with 12 left reads "needs 30 bytes, 12 are left". Moving i to
        // the end and setting done stops all further parsing.
        truncation = "needs " + std::to_string(need) + " bytes, " + std::to_string(b.size() - from) + " are left";
        i = b.size();
        done = true;
    }

    void push(Item&& it) { pending.push_back(std::move(it)); }

    void junk(uint64_t from, uint64_t to) {
        // Junk that directly follows the previous junk item extends it: length counts every byte,
        // while data keeps only the first k_junk_shown.
        if (!pending.empty() && pending.back().kind == Item::JUNK && pending.back().offset + pending.back().length == from) {
            Item& j = pending.back();
            j.length += to - from;
            if (j.data.size() < k_junk_shown) j.data += b.copy(from, std::min<uint64_t>(to - from, k_junk_shown - j.data.size()));
            return;
        }
        Item it;
        it.kind = Item::JUNK;
        it.offset = from;
        it.length = to - from;
        it.data = b.copy(from, std::min<uint64_t>(to - from, k_junk_shown));
        push(std::move(it));
    }

    // Raster data of `n` bytes at k: read when asked for and not too large.
    void block_data(Item& it, uint64_t k, uint64_t n, bool raster) {
        it.data_bytes = n;
        // data_bytes always records the size. The bytes are copied only for non-raster data, or
        // for raster data when options.raster_data asks, and never beyond k_max_item_data;
        // otherwise data stays empty.
        if ((options.raster_data || !raster) && n <= k_max_item_data) it.data = b.copy(k, n);
    }

    // A PCL escape sequence at i (which holds ESC). Returns false if malformed.
    bool escape() {
        // The escape is ESC, a character 0x21..0x2F, an optional group character 0x60..0x7E, then
        // value/terminator pairs, where a lower-case terminator continues and an upper-case one
        // ends. Each pair becomes its own item: ESC*r640s1A gives "*rS" 640, then "*rA" 1 starting
        // after the s. ESC%-12345X gives "%X" with -12345.
        uint64_t start = i;
        uint64_t k = i + 1;
        if (k >= b.size()) return false;
        int param = b.at(k++);
        if (param < 0x21 || param > 0x2F) return false;
        std::string group;
        if (b.at(k) >= 0x60 && b.at(k) <= 0x7E) group = static_cast<char>(b.at(k++));
        for (;;) {
            std::string value;
            for (int c = b.at(k); c >= 0 && (std::isdigit(c) || c == '-' || c == '+' || c == '.'); c = b.at(++k)) value += static_cast<char>(c);
            // A value that runs to the end has no terminator, so the escape is malformed.
            if (k >= b.size()) return false;
            int term = b.at(k++);
            bool last = term >= 0x40 && term <= 0x5E;
            bool more = term >= 0x60 && term <= 0x7E;
            if (!last && !more) return false;
            Item it;
            it.kind = Item::RTL;
            it.offset = start;
            it.mnemonic = std::string(1, static_cast<char>(param)) + group + static_cast<char>(std::toupper(term));
            it.params = value;
            // A W terminator announces that many data bytes right after it. A count past the job's
            // end truncates the job at this item's start.
            if (std::toupper(term) == 'W') {
                long long n = std::strtoll(value.c_str(), nullptr, 10);
                if (n < 0) return false;
                if (static_cast<unsigned long long>(n) > b.size() - k) {
                    truncate(start, static_cast<unsigned long long>(n), k);
                    return false;
                }
                block_data(it, k, static_cast<uint64_t>(n), it.mnemonic == "*bW");
                k += static_cast<uint64_t>(n);
            }
            it.length = k - start;
            // A universal exit closes a job only after %B has entered HP-GL/2, so the UEL that
            // opens a job does not end it.
            if (it.mnemonic == "%X" && in_hpgl_job) {
                it.ends_job = true;
                in_hpgl_job = false;
            }
            if (it.mnemonic == "%B") in_hpgl_job = true;
            push(std::move(it));
            start = k;
            if (last) break;
        }
        i = k;
        return true;
    }

    void pjl_line() {
        // The line runs through its LF, or to the job's end when none comes. Trailing CR and LF
        // are cut from params but still counted in length.
        uint64_t stop = i;
        for (int c = b.at(stop); c >= 0; c = b.at(stop)) {
            ++stop;
            if (c == '\n') break;
        }
        Item it;
        it.kind = Item::PJL;
        it.offset = i;
        it.length = stop - i;
        it.params = b.copy(i, stop - i);
        while (!it.params.empty() && (it.params.back() == '\n' || it.params.back() == '\r')) it.params.pop_back();
        push(std::move(it));
        i = stop;
    }

    // Polyline-encoded data after "PE": flags and numbers up to ';' or ESC.
    void pe(uint64_t start) {
        // Numbers pair up as relative x,y moves added to the pen position. Each pair is a drawn
        // step unless a < came before it. A number that fails to decode ends the data, and an
        // unpaired last number is dropped.
        Item it;
        it.kind = Item::PE;
        it.offset = start;
        it.mnemonic = "PE";
        bool up = false;
        if (b.at(i) == '7') {
            ++i;
        } else {
            it.pe_8bit = true;
        }
        int64_t pending_xy[2];
        int have = 0;
        auto at = [this](uint64_t k) { return b.at(k); };
        for (int c = b.at(i); c >= 0 && c != ';' && c != ESC; c = b.at(i)) {
            if (c == '<') { up = true; ++i; continue; }
            if (c == '>' || c == '=') { ++i; continue; }  // fraction/absolute flags: the driver never sends them
            int64_t v;
            if (!decode_pe_number(at, i, it.pe_8bit, v)) break;
            pending_xy[have++] = v;
            if (have == 2) {
                // Adding in double and then clamping keeps a long run of moves from overflowing
                // int64.
                x = clamp_i64(static_cast<double>(x) + static_cast<double>(pending_xy[0]));
                y = clamp_i64(static_cast<double>(y) + static_cast<double>(pending_xy[1]));
                it.steps.push_back({!up, x, y});
                up = false;
                have = 0;
            }
        }
        it.params = b.copy(start + 2, i - start - 2);
        if (b.at(i) == ';') ++i;
        it.length = i - start;
        push(std::move(it));
    }

    // Tracks the pen position through the absolute and relative moves the driver sends.
    void track(const std::string& m, const std::string& params) {
        std::vector<double> n = hpgl_numbers(params);
        // PA, PU and PD take their last pair as the position, so PD1,1,5,5 leaves the pen at
        // (5,5); PR adds only its first pair.
        if ((m == "PA" || m == "PU" || m == "PD") && n.size() >= 2) {
            x = clamp_i64(n[n.size() - 2]);
            y = clamp_i64(n[n.size() - 1]);
        } else if (m == "PR" && n.size() >= 2) {
            x = clamp_i64(static_cast<double>(x) + n[0]);
            y = clamp_i64(static_cast<double>(y) + n[1]);
        }
    }

    // One step of HP-GL/2: an instruction, a separator or a byte of junk.
    void hpgl_step() {
        int c = b.at(i);
        // ESC or the end hands control back to TOP without consuming the byte, so the escape
        // parser sees it.
        if (c < 0 || c == ESC) { mode = TOP; return; }
        if (c == ';' || c == ' ' || c == '\r' || c == '\n') { ++i; return; }
        int c2 = b.at(i + 1);
        // A byte that cannot start a two-letter mnemonic becomes one byte of junk, which junk()
        // merges into runs.
        if (!std::isalpha(c) || c2 < 0 || !std::isalpha(c2)) {
            junk(i, i + 1);
            ++i;
            return;
        }
        uint64_t start = i;
        std::string m{static_cast<char>(std::toupper(c)), static_cast<char>(std::toupper(c2))};
        i += 2;
        if (m == "PE") { pe(start); return; }
        uint64_t pstart = i;
        bool quoted = false;
        // Parameters end at ;, ESC or a letter outside double quotes, so SP1PD0,0 splits into SP
        // "1" and PD "0,0".
        for (int d = b.at(i); d >= 0; d = b.at(i)) {
            if (d == '"') { quoted = !quoted; ++i; continue; }
            if (quoted) { ++i; continue; }
            if (d == ';' || d == ESC || std::isalpha(d)) break;
            ++i;
        }
        Item it;
        it.kind = Item::HPGL;
        it.offset = start;
        it.mnemonic = m;
        it.params = b.copy(pstart, i - pstart);
        if (b.at(i) == ';') ++i;
        it.length = i - start;
        track(m, it.params);
        push(std::move(it));
    }

    void hpgl_job_step() {
        // At TOP an escape is read: %X switches to PJL and %B to HPGL. PJL reads @PJL lines and
        // goes back to TOP at any other line. Non-ESC bytes at TOP start PJL if they spell @PJL
        // and HP-GL/2 otherwise.
        switch (mode) {
            case PJL:
                if (!at_end() && starts("@PJL")) pjl_line();
                else mode = TOP;
                return;
            case HPGL: hpgl_step(); return;
            case TOP: break;
        }
        if (at_end()) { done = true; return; }
        if (b.at(i) == ESC) {
            uint64_t start = i;
            if (!escape()) {
                // A truncated escape has already ended reading. Any other malformed escape becomes
                // one byte of junk, and parsing resumes after the ESC.
                if (truncated) return;
                junk(start, start + 1);
                i = start + 1;
                return;
            }
            const Item& e = pending.back();
            if (e.mnemonic == "%X") mode = PJL;
            else if (e.mnemonic == "%B") mode = HPGL;
            return;
        }
        mode = starts("@PJL") ? PJL : HPGL;
    }

    void qdpx_step() {
        if (at_end()) { done = true; return; }
        uint64_t start = i;
        uint8_t op = static_cast<uint8_t>(b.at(i));
        // The set-up block breaks the word-count rule: it is read as one unit.
        constexpr size_t setup_size = sizeof QDPX_SETUP_BLOCK.bytes;
        if (b.starts(i, reinterpret_cast<const char*>(QDPX_SETUP_BLOCK.bytes), setup_size)) {
            Item it;
            it.kind = Item::QDPX;
            it.offset = start;
            it.opcode = QDPX_SETUP;
            it.sub = SETUP_BLOCK_ITEM;
            it.length = setup_size;
            i += it.length;
            push(std::move(it));
            return;
        }
        // Job records are opcode, sub-code, a count (4 bytes for image data, 2 otherwise) and that
        // many bytes. Escape records have a 2-byte count of 16-bit words, and the others a 1-byte
        // word count. Each length is checked against what is left before copying.
        const uint64_t left = b.size() - i;
        Item it;
        it.kind = Item::QDPX;
        it.offset = start;
        it.opcode = op;
        if (op == QDPX_JOB) {
            if (left < 4) return truncate(start, 4, start);
            it.sub = static_cast<uint8_t>(b.at(i + 1));
            uint64_t count_bytes = it.sub == QDPX_IMAGE_DATA ? 4 : 2;
            if (left < 2 + count_bytes) return truncate(start, 2 + count_bytes, start);
            // The count is read unsigned, so FF FF means 65535 bytes, not -1.
            uint64_t n = count_bytes == 4 ? static_cast<uint32_t>(b.number(i + 2, 4)) : static_cast<uint16_t>(b.number(i + 2, 2));
            uint64_t data_at = i + 2 + count_bytes;
            // A placement at 300 or 600 dpi carries no target size but keeps the byte
            // count of the full record: its 18 bytes end with 00 01 before the next
            // command.
            if (it.sub == QDPX_IMAGE_PLACEMENT && n == 26 && data_at + 19 <= b.size() && b.at(data_at + 16) == 0 && b.at(data_at + 17) == 1 &&
                b.at(data_at + 18) == QDPX_JOB)
                n = 18;
            // The required size in the message is the whole record: header plus count.
            if (n > b.size() - data_at) return truncate(start, 2 + count_bytes + n, start);
            block_data(it, data_at, n, it.sub == QDPX_IMAGE_DATA);
            i = data_at + n;
            // Only a paint-mode record of exactly two bytes equal to QDPX_END_JOB closes a job,
            // which find_jobs and ending_problem depend on.
            it.ends_job = it.sub == QDPX_PAINT_MODE && n == 2 && b.number(data_at, 2) == QDPX_END_JOB;
        } else if (op == QDPX_ESCAPE) {
            if (left < 4) return truncate(start, 4, start);
            it.sub = static_cast<uint8_t>(b.at(i + 1));
            uint64_t n = static_cast<uint16_t>(b.number(i + 2, 2));
            // left is at least 4 here, so left - 4 cannot wrap.
            if (2 * n > left - 4) return truncate(start, 4 + 2 * n, start);
            it.data = b.copy(i + 4, 2 * n);
            i += 4 + 2 * n;
        } else {
            if (left < 2) return truncate(start, 2, start);
            uint64_t n = static_cast<uint8_t>(b.at(i + 1));
            if (2 * n > left - 2) return truncate(start, 2 + 2 * n, start);
            it.data = b.copy(i + 2, 2 * n);
            // Words are read signed from the copied data, so FF FE lists as -2.
            for (size_t k = 0; k < n; ++k) it.words.push_back(be_number(it.data, 2 * k, 2));
            i += 2 + 2 * n;
        }
        it.length = i - start;
        push(std::move(it));
    }
};

ItemReader::ItemReader(ByteSource& source, ReadOptions options) : s_(new State(source, options)) {
    static const char uel[] = "\x1b%-12345X";
    // The language comes from the first bytes alone. A job that is neither stays UNKNOWN but is
    // still parsed by the PJL/HP-GL/2 path.
    if (s_->b.at(0) == QDPX_JOB) s_->language = Language::QDPX;
    else if (s_->b.starts(0, uel, sizeof uel - 1)) s_->language = Language::HPGL;
}

ItemReader::~ItemReader() = default;

Language ItemReader::language() const { return s_->language; }
uint64_t ItemReader::position() const { return s_->i; }
uint64_t ItemReader::size() const { return s_->b.size(); }
bool ItemReader::truncated() const { return s_->truncated; }
bool ItemReader::ended() const { return s_->last_ended; }
uint64_t ItemReader::truncated_at() const { return s_->truncated_at; }
const std::string& ItemReader::truncation() const { return s_->truncation; }

bool ItemReader::next(Item& item) {
    State& s = *s_;
    // One step may queue several items (a combined escape), which later calls hand out first; once
    // done with an empty queue, next keeps returning false.
    for (;;) {
        // A run of junk is held until something else follows it, so that it is one item.
        if (!s.pending.empty() && (s.done || s.pending.size() > 1 || s.pending.front().kind != Item::JUNK)) {
            item = std::move(s.pending.front());
            s.pending.pop_front();
            // ended() therefore describes the last item handed out.
            s.last_ended = item.ends_job;
            return true;
        }
        if (s.done) return false;
        if (s.language == Language::QDPX) s.qdpx_step();
        else s.hpgl_job_step();
    }
}

// Decodes from a string rather than a Cursor, and moves i only when a number decodes.
bool pe_decode_number(const std::string& bytes, size_t& i, bool eight_bit, int64_t& value) {
    uint64_t k = i;
    auto at = [&bytes](uint64_t j) { return j < bytes.size() ? static_cast<int>(static_cast<uint8_t>(bytes[static_cast<size_t>(j)])) : -1; };
    if (!decode_pe_number(at, k, eight_bit, value)) return false;
    i = static_cast<size_t>(k);
    return true;
}

// The first text strtod cannot read ends the list: "10,20 30" gives 10, 20, 30, while "1,a,2"
// gives only 1.
std::vector<double> hpgl_numbers(const std::string& params) {
    std::vector<double> out;
    const char* p = params.c_str();
    while (*p) {
        while (*p == ',' || *p == ' ') ++p;
        if (!*p) break;
        char* end;
        double v = std::strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
        p = end;
    }
    return out;
}

int64_t clamp_i64(double v) {
    constexpr double LIMIT = 4.0e18;
    // NaN becomes 0, and values at or beyond 4e18 either way are pinned there. That is inside
    // int64's range of about 9.2e18, so every cast gets a value that fits.
    if (!(v > -LIMIT)) return v != v ? 0 : -static_cast<int64_t>(LIMIT);
    if (!(v < LIMIT)) return static_cast<int64_t>(LIMIT);
    return static_cast<int64_t>(v);
}

// Reads bytes[at] through bytes[at + n - 1] with no bounds check, so at + n must lie within bytes.
// 00 00 01 2C with n = 4 gives 300.
int32_t be_number(const std::string& bytes, size_t at, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | static_cast<uint8_t>(bytes[at + k]);
    if (n == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

bool CornerMarks::take(const Item& it) {
    // Marks are at most two segments whose offset (third and fourth numbers) is (0,0). The first
    // other segment, or a third mark, sets past_, and nothing is taken after that. Non-segment
    // items leave the state as it was.
    if (it.kind != Item::QDPX || (it.opcode != QDPX_SEGMENT_16 && it.opcode != QDPX_SEGMENT_32) || past_) return false;
    const int n = it.opcode == QDPX_SEGMENT_16 ? 2 : 4;
    const bool mark = seen_ < 2 && it.data.size() >= static_cast<size_t>(4 * n) && be_number(it.data, 2 * n, n) == 0 &&
                      be_number(it.data, 3 * n, n) == 0;
    if (mark) ++seen_;
    else past_ = true;
    return mark;
}

Job read_job(ByteSource& source, ReadOptions options) {
    ItemReader r(source, options);
    Job j;
    j.language = r.language();
    Item it;
    while (r.next(it)) j.items.push_back(std::move(it));
    j.truncated = r.truncated();
    j.truncated_at = r.truncated_at();
    j.truncation = r.truncation();
    return j;
}

// MemorySource only refers to `bytes`, which outlives it here because both end with the call.
Job read_job(const std::string& bytes) {
    MemorySource src(bytes);
    return read_job(src);
}

std::vector<JobSpan> find_jobs(ByteSource& source) {
    // Each span ends at an item that closes a job. The bytes before the next item join the earlier
    // span: a closing item at 90 of length 10, followed by an item at 102, ends the first span at
    // 102. Trailing bytes join the last span, and a file with no closing item is a single span.
    ItemReader r(source, ReadOptions{false});
    std::vector<JobSpan> spans;
    bool open = false;  // items seen since the last job ended
    uint64_t begin = 0;
    Item it;
    while (r.next(it)) {
        if (!open && !spans.empty()) {
            // What lay between the last job's end and this item (its CR LF) is its own.
            spans.back().end = it.offset;
            begin = it.offset;
        }
        open = true;
        if (it.ends_job) {
            spans.push_back({begin, it.offset + it.length});
            open = false;
        }
    }
    if (open) spans.push_back({begin, source.size()});
    else if (!spans.empty()) spans.back().end = source.size();
    if (spans.empty()) spans.push_back({0, source.size()});
    return spans;
}

std::string missing_end_text(Language language) {
    return language == Language::QDPX ? "its end-of-job record (9B 5E 00 02 00 00) is missing"
                                      : "its closing universal exit (ESC%-12345X) is missing";
}

std::string offset_text(uint64_t at) {
    // Minimal hex digits after 0x: 255 gives 0xFF and 0 gives 0x0.
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[at & 15]);
        at >>= 4;
    } while (at);
    return "0x" + digits;
}

std::string ending_problem(const ItemReader& r) {
    // Truncation is reported before a missing end. Meaningful only after next has returned false;
    // "" means the last item closed a job.
    if (r.truncated()) return "is cut short at offset " + offset_text(r.truncated_at()) + " (that item " + r.truncation() + ")";
    if (!r.ended()) return "stops at offset " + offset_text(r.size()) + " short of its end: " + missing_end_text(r.language());
    return "";
}

}  // namespace job
