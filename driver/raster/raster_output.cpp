#include "raster_output.h"

#include <cstring>
#include <utility>

#include "host/alloc.h"
#include "host/output_buffer.h"
#include "host/plot_state.h"
#include "host/qdpx_records.h"
#include "mmr.h"

RasterJob g_raster = {};

namespace {

constexpr RasterResolution resolution_at_load() {
    RasterResolution r{};
    for (int i = 0; i < 22; ++i) r.rtl_command[i] = ' ';
    return r;
}

}  // namespace

RasterResolution g_raster_resolution = resolution_at_load();

namespace {

// The limits in force (test hooks: raster_set_limits).
int32_t g_budget = RASTER_MEMORY_BUDGET;
int32_t g_block_limit = RASTER_BLOCK_LIMIT;
int32_t g_stream_chunk = RASTER_STREAM_CHUNK;

template <int N>
int32_t send_record(const uint8_t (&bytes)[N]) {
    return write_direct(N, bytes);
}

// A job-level record of one word.
int32_t send_job_word(QdpxJobOpcode opcode, int32_t value) {
    uint8_t rec[QDPX_JOB_WORD_SIZE];
    return write_direct(qdpx_job_word(rec, opcode, value), rec);
}

bool at_dpi(double dpi) { return g_raster_resolution.dpi == dpi; }

// QDPX resolution command, sent only at 400 and 200 dots per inch.
int32_t send_qdpx_resolution() {
    if (at_dpi(400)) return send_job_word(QDPX_RESOLUTION, QDPX_400_DPI);
    if (at_dpi(200)) return send_job_word(QDPX_RESOLUTION, QDPX_200_DPI);
    return 0;
}

// Enters HP-RTL from HP-GL/2 at the resolution in force.
int32_t send_rtl_enter() {
    if (write_direct_text("\x1b%1A") != 0) return -1;  // enter HP-RTL, cursor at the pen position
    if (write_direct_text("\x1b&a0N") != 0) return -1;  // negative motion off
    return write_direct_text(g_raster_resolution.rtl_command);  // raster resolution
}

// Leaves HP-RTL for HP-GL/2.
int32_t send_rtl_leave() {
    if (write_direct_text("\x1b*rC") != 0) return -1;  // end raster graphics
    return write_direct_text("\x1b%0B");                // back to HP-GL/2
}

// Places an image of source_w x source_h pixels at the job's position.
int32_t send_placement(int32_t source_w, int32_t source_h, const int32_t* target_wh) {
    uint8_t rec[QDPX_PLACEMENT_MAX];
    return write_direct(qdpx_image_placement(rec, g_raster.pos_x, g_raster.pos_y, source_w, source_h, target_wh), rec);
}

int32_t send_data_header(int32_t count) {
    uint8_t rec[6];
    return write_direct(qdpx_image_data_header(rec, count), rec);
}

// QDPX places images in device units (1/400 inch): a dot at 200 dpi is two of them.
int32_t device_units_per_dot() { return at_dpi(200) ? 2 : 1; }

// A 32 x 1 all-white image stretched over the block's area: the paper under an opaque
// image is cleared before the image is drawn. Its target is in the same device units as
// the block's (w, rows < 2^30, raster_begin), so it covers exactly the image's frame.
int32_t send_background_patch(int32_t rows) {
    const int32_t scale = device_units_per_dot();
    const int32_t target[2] = {g_raster.device_width * scale, rows * scale};
    static const uint8_t k_white_row[] = {0x80, 0x08, 0x00, 0x80};  // one white row, EOFB
    uint8_t white_data[6 + sizeof k_white_row];
    std::memcpy(white_data + qdpx_image_data_header(white_data, sizeof k_white_row), k_white_row, sizeof k_white_row);
    if (send_placement(32, 1, target) != 0 || send_job_word(QDPX_IMAGE_MARK, QDPX_IMAGE_DATA_FOLLOWS) != 0 ||
        send_record(white_data) != 0 ||
        send_job_word(QDPX_IMAGE_MARK, QDPX_IMAGE_DATA_ENDED) != 0 ||
        send_job_word(QDPX_PAINT_MODE, QDPX_PAINT_TRANSPARENT) != 0)
        return -1;
    return send_qdpx_resolution();
}

// The headers of one coded block of `rows` rows whose data is `count` bytes; the data follows.
int32_t send_block_header(int32_t rows, int32_t count) {
    const RasterJob& job = g_raster;
    const int32_t w = job.row_width;
    uint8_t width_prefix[4];
    be32(width_prefix, w);
    if (!job.qdpx) {
        if (write_direct_fmt("\x1b*r%dS", w) != 0) return -1;      // raster width
        if (write_direct_fmt("\x1b*r%dT", rows) != 0) return -1;   // raster height
        if (write_direct_text("\x1b*r1A") != 0) return -1;         // start raster graphics at the cursor
        if (write_direct_text("\x1b") != 0 || write_direct_text("*b8M") != 0) return -1;  // compression method 8: MMR
        if (write_direct_text("\x1b") != 0 || write_direct_fmt("*b%dW", count + 4) != 0) return -1;  // data follows
        return write_direct(4, width_prefix);  // the coding width
    }
    if (!job.transparent && send_background_patch(rows) != 0) return -1;
    // The target size in 1/400 inch: w x 400 / 200 at 200 dpi (w < 2^30, raster_begin).
    const int32_t scale = device_units_per_dot();
    const int32_t target[2] = {w * scale, rows * scale};
    if (send_placement(w, rows, at_dpi(400) || at_dpi(200) ? target : nullptr) != 0) return -1;
    if (send_job_word(QDPX_IMAGE_MARK, QDPX_IMAGE_DATA_FOLLOWS) != 0) return -1;
    return send_data_header(count);
}

// Codes `rows` rows starting at `first` as one block and sends it.
int32_t send_block(const uint8_t* first, int32_t rows) {
    RasterJob& job = g_raster;
    job.band_rows = rows;
    mmr_begin_block(job.encoded, job.encoded_capacity, job.row_width);
    // The reference list at the middle of the work buffer, on a word boundary; the first
    // row of every block is coded against an all-white line.
    int32_t* coding = job.work;
    int32_t* reference = job.work + job.work_entries / 2;
    mmr_white_line(reference);
    int32_t result = mmr_encode_rows(first, rows, job.row_width / 8, coding, reference);
    if (result != 0) return result;
    if (mmr_end_block() != 0) return RASTER_FAIL_END_BLOCK;
    const int32_t count = g_mmr.byte_count;
    swap_word_bytes(job.encoded, job.encoded, count);
    if (send_block_header(rows, count) != 0 || write_direct(count, job.encoded) != 0) return -1;
    g_plot.image_sent = 1;
    return 0;
}

constexpr int32_t RESERVE = 16;

// Streaming: codes `rows` rows as one block through the chunk buffer. Whenever the buffer
// has no room for the worst case of the next rows, its whole words go to `drain` and it
// starts again (the partial word stays in the writer). After the end of block the buffer
// holds the last `g_mmr.byte_count` bytes; *total is the block's byte count.
template <typename Drain>
int32_t code_chunked(const uint8_t* first, int32_t rows, Drain drain, int64_t* total) {
    RasterJob& job = g_raster;
    const int32_t rb = job.row_width / 8;
    mmr_begin_block(job.encoded, job.encoded_capacity, job.row_width);
    int32_t* coding = job.work;
    int32_t* reference = job.work + job.work_entries / 2;
    mmr_white_line(reference);
    int32_t row_worst = 0;
    mmr_block_capacity(job.row_width, 1, &row_worst);  // sized by raster_begin
    row_worst -= 8;                                     // without the end of block
    int64_t drained = 0;
    for (int32_t r = 0; r < rows;) {
        // Room kept for the partial word carried in and the end of block.
        const int64_t room = (g_mmr.end - g_mmr.out) * int64_t{4} - RESERVE;
        int64_t group = room / row_worst;
        if (group <= 0) {
            const int32_t bytes = static_cast<int32_t>(g_mmr.out - reinterpret_cast<uint32_t*>(job.encoded)) * 4;
            if (drain(bytes) != 0) return -1;
            drained += bytes;
            g_mmr.out = reinterpret_cast<uint32_t*>(job.encoded);
            g_mmr.byte_count = 0;
            continue;
        }
        if (group > rows - r) group = rows - r;
        const int32_t result =
            mmr_encode_rows(first + static_cast<size_t>(r) * rb, static_cast<int32_t>(group), rb, coding, reference);
        if (result != 0) return result;
        // The lists swap after every row: after an odd count the last row is in `coding`.
        if (group & 1) std::swap(coding, reference);
        r += static_cast<int32_t>(group);
    }
    if (mmr_end_block() != 0) return RASTER_FAIL_END_BLOCK;
    *total = drained + g_mmr.byte_count;
    return 0;
}

// Streaming: codes and sends `rows` rows as one block. The headers carry the byte count,
// so a first pass counts; when the whole code stayed in the buffer it is sent from there,
// otherwise a second pass codes the rows again and sends the buffer each time it fills.
int32_t send_block_streamed(const uint8_t* first, int32_t rows) {
    RasterJob& job = g_raster;
    job.band_rows = rows;
    bool spilled = false;
    int64_t total = 0;
    int32_t result = code_chunked(first, rows, [&](int32_t) { spilled = true; return 0; }, &total);
    if (result != 0) return result;
    // "*b%dW" carries the count plus 4.
    if (total > INT32_MAX - 4) return -1;
    const int32_t count = static_cast<int32_t>(total);
    if (send_block_header(rows, count) != 0) return -1;
    if (spilled) {
        auto send = [&](int32_t bytes) {
            swap_word_bytes(job.encoded, job.encoded, bytes);
            return write_direct(bytes, job.encoded);
        };
        result = code_chunked(first, rows, send, &total);
        if (result != 0) return result;
        if (total != count) return -1;  // the coder is deterministic: cannot happen
    }
    const int32_t last = g_mmr.byte_count;
    swap_word_bytes(job.encoded, job.encoded, last);
    if (write_direct(last, job.encoded) != 0) return -1;
    g_plot.image_sent = 1;
    return 0;
}

// Moves the printer on by the height `a` of the band just sent.
int32_t send_band_advance(int32_t a) {
    RasterJob& job = g_raster;
    if (job.qdpx) {
        if (send_job_word(QDPX_IMAGE_MARK, QDPX_IMAGE_DATA_ENDED) != 0) return -1;
        // The position is in device units, the band's height in dots.
        int32_t& pos = job.orientation == 1 ? job.pos_x : job.pos_y;
        int32_t units;
        if (__builtin_mul_overflow(a, device_units_per_dot(), &units) || __builtin_add_overflow(pos, units, &pos))
            return -1;
        return send_qdpx_resolution();
    }
    // a device rows in plotter units (1/1016 inch).
    double units = a / g_raster_resolution.dpi * 1016;
    if (!(units > -2147483648.0 && units < 2147483648.0)) return -1;
    const int32_t move = static_cast<int32_t>(units);
    if (send_rtl_leave() != 0) return -1;
    if ((job.orientation == 1 ? write_direct_fmt("PR%d,0", move) : write_direct_fmt("PR0,%d", move)) != 0) return -1;  // relative move
    return send_rtl_enter();
}

// The band height for `rows` rows: 32 x ceil((rows / 32) / 32), never 0 rows.
int32_t band_height(int32_t rows) {
    const int32_t b = rows / 32;
    const int32_t h = (b + 31) / 32 * 32;
    return h > 0 ? h : 32;
}

// Rows of each block of an image of `rows` rows: all of them when the documented capacity
// of the coded data stays within the limit (a product that does not even fit in 32 bits
// is far beyond it), otherwise the band height.
int32_t block_rows(int32_t rows) {
    int32_t whole;
    const bool one_block = !__builtin_add_overflow(g_raster.row_width / 8, 100, &whole) &&
                           !__builtin_mul_overflow(whole, rows, &whole) && !__builtin_mul_overflow(whole, 4, &whole) &&
                           whole <= g_block_limit;
    return one_block ? rows : band_height(rows);
}

// The encoded-output buffer for blocks of up to `rows` rows: the documented capacity of
// 4 x (rb + 100) bytes a row, or the proven worst case of the coder when a hostile row
// pattern could need more. False when the size does not fit in 32 bits.
bool encoded_capacity(int32_t rows, int32_t* bytes) {
    const int32_t rb = g_raster.row_width / 8;
    int32_t documented, worst;
    if (__builtin_add_overflow(rb, 100, &documented) || __builtin_mul_overflow(documented, rows, &documented) ||
        __builtin_mul_overflow(documented, 4, &documented))
        return false;
    if (!mmr_block_capacity(g_raster.row_width, rows, &worst)) return false;
    *bytes = documented > worst ? documented : worst;
    return true;
}

template <typename T>
void release(T*& p) {
    driver_free(p);
    p = nullptr;
}

void release_buffers() {
    RasterJob& job = g_raster;
    release(job.band);
    release(job.levels);
    release(job.encoded);
    release(job.work);
}

uint8_t* allocate(int32_t size) {
    return size > 0 ? static_cast<uint8_t*>(driver_malloc(static_cast<size_t>(size))) : nullptr;
}

// The encoder work buffer: two run lists of a row (checked by raster_begin).
bool allocate_work() {
    RasterJob& job = g_raster;
    const int32_t work_bytes = (job.device_width * 4 + 2048) * 15;
    job.work = reinterpret_cast<int32_t*>(allocate(work_bytes));
    job.work_entries = work_bytes / 4 / 2 * 2;
    return job.work != nullptr;
}

// Streaming buffers: one band of rows, the line of levels, the encoder's work buffer and
// the chunk buffer, all had before the first row so that no band is lost to a failed
// allocation halfway. False when one of them cannot be sized or had.
// `beyond_32` is true when the whole image's rows cannot even be sized in 32 bits: no whole
// path exists to match, and the band is kept within the budget (in whole multiples of 32
// rows when it can), since the host would not have a larger block either.
bool allocate_stream(int32_t line_bytes, bool beyond_32) {
    RasterJob& job = g_raster;
    const int32_t rb = job.row_width / 8;
    int32_t band = block_rows(job.expected_rows);
    if (beyond_32 && band > g_budget / rb) band = g_budget / rb >= 32 ? g_budget / rb / 32 * 32 : g_budget / rb;
    job.stream_band = band > 0 ? band : 1;
    int32_t band_bytes, row_worst, chunk;
    if (__builtin_mul_overflow(rb, job.stream_band, &band_bytes) || !mmr_block_capacity(job.row_width, 1, &row_worst) ||
        __builtin_add_overflow(row_worst, 64, &chunk))
        return false;
    // The chunk takes at least one row and the end of block; no more than the band can need.
    int32_t needed;
    if (chunk < g_stream_chunk) chunk = g_stream_chunk;
    if (mmr_block_capacity(job.row_width, job.stream_band, &needed) && needed < chunk - RESERVE) chunk = needed + RESERVE;
    job.encoded_capacity = chunk;
    job.band = allocate(band_bytes);
    job.levels = job.band ? allocate(line_bytes) : nullptr;
    if (!job.levels || !allocate_work()) return false;
    job.encoded = allocate(chunk);
    return job.encoded != nullptr;
}

// The buffers for the rows: all of them, or one band's when the image streams. False when
// a size cannot be had in 32 bits or an allocation fails.
bool allocate_rows() {
    RasterJob& job = g_raster;
    // The line of levels covers a whole row, its padding word included (Wd + 63 at most).
    int32_t band_bytes, line_bytes;
    if (__builtin_add_overflow(job.device_width, 512, &line_bytes)) return false;
    // Whole when every row fits the budget; a product beyond 32 bits is far beyond it.
    const bool beyond_32 = __builtin_add_overflow(job.device_width / 8, 100, &band_bytes) ||
                           __builtin_mul_overflow(band_bytes, job.planned_rows, &band_bytes);
    job.streaming = beyond_32 || band_bytes > g_budget;
    if (job.streaming) return allocate_stream(line_bytes, beyond_32);
    job.band = allocate(band_bytes);
    job.levels = job.band ? allocate(line_bytes) : nullptr;
    return job.levels != nullptr;
}

// Streaming: sends the `rows` rows of the band buffer as the next band.
int32_t send_stream_band(int32_t rows) {
    RasterJob& job = g_raster;
    if (job.band_start > 0 && send_band_advance(job.stream_band) != 0) return -1;
    const int32_t result = send_block_streamed(job.band, rows);
    if (result != 0) return result;
    job.band_start += rows;
    return 0;
}

}  // namespace

void swap_word_bytes(const uint8_t* src, uint8_t* dst, int32_t count) {
    for (int32_t i = 0; i < count; i += 4) {
        uint32_t v;
        std::memcpy(&v, src + i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(dst + i, &v, 4);
    }
}

int32_t raster_begin(const RasterImage& image) {
    release_buffers();
    RasterJob& job = g_raster;
    job = RasterJob{};
    const int32_t line_width = image.line_width, lines = image.lines, n = image.n, first_line = image.first_line;
    job.line_width = line_width;
    job.lines = lines;
    job.n = n;
    job.transparent = image.transparent ? 1 : 0;
    job.key[0] = image.key[0];
    job.key[1] = image.key[1];
    job.key[2] = image.key[2];
    job.qdpx = image.qdpx ? 1 : 0;
    job.pos_x = image.pos_x;
    job.pos_y = image.pos_y;
    job.orientation = image.orientation;
    // Every size below comes from host values: an image one of whose rows cannot be sized
    // in 32 bits (or whose encoder work buffer could not be) is abandoned.
    int32_t work_bytes = 0;
    const int32_t skipped = first_line < 0 ? 0 : first_line > lines ? lines : first_line;
    const int32_t delivered = lines - skipped;
    job.broken = line_width <= 0 || lines <= 0 || n <= 0 || __builtin_mul_overflow(line_width, n, &job.device_width) ||
                 __builtin_mul_overflow(lines, n, &job.planned_rows) ||
                 __builtin_mul_overflow(delivered, n, &job.expected_rows) ||
                 __builtin_mul_overflow(job.device_width, 4, &work_bytes) ||
                 __builtin_add_overflow(work_bytes, 2048, &work_bytes) ||
                 __builtin_mul_overflow(work_bytes, 15, &work_bytes);
    // The row is one word wider than the line needs (always one white word at the right).
    if (!job.broken) job.row_width = ((job.device_width - 1) / 32 + 1) * 32 + 32;

    int32_t header;
    if (job.qdpx)
        header = send_qdpx_resolution();
    else
        header = send_rtl_enter();
    if (header != 0 || job.broken) {
        job.broken = true;
        return -1;
    }

    if (!allocate_rows()) {
        job.broken = true;
        return -1;
    }
    return 0;
}

uint8_t* raster_row_slot() {
    RasterJob& job = g_raster;
    if (job.broken || !job.band || job.row_counter >= job.planned_rows) return nullptr;
    const int32_t row = job.row_counter - job.band_start;  // within the band buffer
    return job.band + static_cast<size_t>(row) * (job.row_width / 8);
}

int32_t raster_row_stored() {
    RasterJob& job = g_raster;
    ++job.row_counter;
    if (!job.streaming || job.row_counter - job.band_start < job.stream_band) return 0;
    if (send_stream_band(job.stream_band) == 0) return 0;
    // Bands already sent cannot be recalled; nothing more of the image is sent.
    job.broken = true;
    return -1;
}

int32_t raster_finish() {
    RasterJob& job = g_raster;
    if (job.broken) return -1;
    if (job.streaming) {
        // The rows of the last band (fewer when the host stopped early).
        const int32_t rest = job.row_counter - job.band_start;
        return rest > 0 ? send_stream_band(rest) : 0;
    }
    const int32_t rows = job.row_counter;
    if (rows == 0) return 0;  // nothing halftoned: no block
    const int32_t rb = job.row_width / 8;

    if (!allocate_work()) {
        job.broken = true;
        return -1;
    }
    const int32_t band = block_rows(rows);
    if (!encoded_capacity(band, &job.encoded_capacity)) {
        job.broken = true;
        return -1;
    }
    job.encoded = allocate(job.encoded_capacity);
    if (!job.encoded) {
        job.broken = true;
        return -1;
    }
    for (int32_t start = 0; start < rows; start += band) {
        if (start > 0 && send_band_advance(band) != 0) return -1;
        const int32_t r = rows - start < band ? rows - start : band;
        int32_t result = send_block(job.band + static_cast<size_t>(start) * rb, r);
        if (result != 0) return result;
    }
    return 0;
}

void raster_end() {
    if (g_raster.qdpx) {
        // The printer is left at 400 dpi, whatever the image used.
        if (send_job_word(QDPX_IMAGE_MARK, QDPX_IMAGE_DATA_ENDED) == 0) send_job_word(QDPX_RESOLUTION, QDPX_400_DPI);
    } else {
        send_rtl_leave();
    }
    release_buffers();
}

void raster_set_limits(int32_t budget, int32_t block_limit, int32_t stream_chunk) {
    g_budget = budget > 0 ? budget : RASTER_MEMORY_BUDGET;
    g_block_limit = block_limit > 0 ? block_limit : RASTER_BLOCK_LIMIT;
    g_stream_chunk = stream_chunk > 0 ? stream_chunk : RASTER_STREAM_CHUNK;
}

void raster_reset() {
    release_buffers();
    raster_set_limits(0, 0, 0);
    g_raster = RasterJob{};
    g_raster_resolution = resolution_at_load();
}

