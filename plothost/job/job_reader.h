// Reads a printer job the driver wrote as a stream of items: PJL lines, HP-GL/2
// instructions (polyline-encoded numbers decoded to absolute device coordinates),
// HP-RTL escape sequences with their raster data, and QDPX records. One item is held at a
// time, so a job of any length is read in memory bounded by its largest item.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byte_source.h"
#include "host/qdpx_records.h"

namespace job {

// The sub of a QDPX_SETUP item that stands for the whole fixed set-up block.
inline constexpr uint8_t SETUP_BLOCK_ITEM = 0xFE;

enum class Language { HPGL, QDPX, UNKNOWN };

// One pen move inside a polyline-encoded instruction, in absolute device units.
struct PeStep {
    bool pen_down;
    int64_t x, y;
};

struct Item {
    enum Kind {
        PJL,          // text: the line without CR LF (or "UEL" for the universal exit)
        HPGL,         // mnemonic + params (raw parameter text)
        PE,           // polyline-encoded instruction: steps
        RTL,          // PCL escape: group, value, terminator; data for W
        QDPX,         // record: opcode, sub (FF records), words or bytes
        JUNK,         // bytes that belong to nothing the reader knows
    } kind = JUNK;
    uint64_t offset = 0;      // where the item starts in the job
    uint64_t length = 0;      // bytes it spans
    std::string mnemonic;     // HPGL/PE: two letters; RTL: e.g. "*b" + terminator "W"
    std::string params;       // HPGL: parameter text; RTL: the value text; PJL: the line
    std::vector<PeStep> steps;  // PE
    bool pe_8bit = false;       // PE: 8-bit (base 64) numbers
    uint8_t opcode = 0, sub = 0;  // QDPX
    std::vector<int32_t> words;   // QDPX vector records: the 16-bit words (sign-extended)
    std::string data;             // RTL W data, QDPX job-level parameter bytes / image data
    // RTL W and QDPX image data: the block's byte count. The data is read only when the
    // reader was asked for it and it is at most k_max_item_data (data.size() then equals
    // it). JUNK: data holds the first k_junk_shown bytes of the run.
    uint64_t data_bytes = 0;
    bool ends_job = false;        // the job's last item: the closing UEL, QDPX's end of job
    bool data_read() const { return data.size() == data_bytes; }
};

// The most of one raster block's data the reader holds; a larger block (no driver writes
// one: its bands are a few MB) is passed over and listed with its size.
inline constexpr uint64_t k_max_item_data = uint64_t{256} << 20;
inline constexpr size_t k_junk_shown = 64;

struct Job {
    Language language = Language::UNKNOWN;
    std::vector<Item> items;
    // A job cut short: the offset of the record or raster block that runs past the end,
    // and what it needed. The items stop before it.
    bool truncated = false;
    uint64_t truncated_at = 0;
    std::string truncation;
};

// Told how far a long read has come: bytes done of the total.
using ProgressFn = std::function<void(uint64_t done, uint64_t total)>;

struct ReadOptions {
    bool raster_data = true;  // false: raster blocks are passed over (data_bytes tells their size)
};

// Reads items one at a time. Never fails on the job's bytes: bytes it does not understand
// become JUNK items, and a record or raster block longer than what is left ends the items
// and marks the job as truncated. A source that cannot be read throws platform::Error.
class ItemReader {
public:
    explicit ItemReader(ByteSource& source, ReadOptions options = {});
    ~ItemReader();
    Language language() const;
    // The next item; false after the last.
    bool next(Item& item);
    // Bytes of the job the items so far have covered, for progress.
    uint64_t position() const;
    uint64_t size() const;
    bool truncated() const;
    // The last item read closed a job (its closing universal exit, QDPX's end of job): a
    // file that ends otherwise stopped between two items, short of its end.
    bool ended() const;
    uint64_t truncated_at() const;
    const std::string& truncation() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The whole job in memory, read with the same reader: for jobs known to be small (tests,
// the dialog command's begin-plot line).
// 0x1F2E: an offset in a message.
std::string offset_text(uint64_t at);
// What a job of this language lacks when it stops short of its end, for messages.
std::string missing_end_text(Language language);
// After the last item: how the job fails to end as a job ends ("is cut short at offset
// 0x... (...)", "stops at offset 0x... short of its end: ..."), or "" when it ends whole.
std::string ending_problem(const ItemReader& r);

Job read_job(const std::string& bytes);
Job read_job(ByteSource& source, ReadOptions options = {});

// Where each job of a file lies, [begin, end): a file may hold several one after another
// (one per page of a PDF). A job ends after its closing UEL (and the CR LF after it) or
// its QDPX end-of-job record; bytes after the last end form one more job when they hold
// any item. A file of one job gives one span, the whole file.
struct JobSpan {
    uint64_t begin = 0, end = 0;
};
std::vector<JobSpan> find_jobs(ByteSource& source);

// Decodes one polyline-encoded number at bytes[i] (advancing i); false when the bytes end
// inside the number.
bool pe_decode_number(const std::string& bytes, size_t& i, bool eight_bit, int64_t& value);

// Numbers of an HP-GL/2 parameter text ("48768,36576" -> {48768, 36576}).
std::vector<double> hpgl_numbers(const std::string& params);

// A number from the job as an integer, clamped: job values are arbitrary bytes.
int64_t clamp_i64(double v);
inline int clamp_int(double v) {
    int64_t w = clamp_i64(v);
    return w < -2147483647 ? -2147483647 : w > 2147483647 ? 2147483647 : static_cast<int>(w);
}

// A big-endian number of n bytes (n = 2 or 4), sign-extended.
int32_t be_number(const std::string& bytes, size_t at, int n);

// The page's two corners a QDPX job header writes as its first segment records, each with
// no displacement: they mark the page and draw nothing. Fed every item in order, says
// which are they.
class CornerMarks {
public:
    bool take(const Item& item);

private:
    int seen_ = 0;
    bool past_ = false;  // a segment that is not a mark came: no more marks
};

}  // namespace job
