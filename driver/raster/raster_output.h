// The life of one raster image in the printer job: raster_begin enters raster mode and
// allocates the image's buffers, raster_finish MMR-codes the stored one-bit rows and
// sends them (in bands when the image is large), raster_end leaves raster mode and frees
// everything. HP-RTL embedded in the HP-GL/2 job, or QDPX. Every byte goes straight to
// the host (write_direct); the caller has flushed the output buffer before.
//
// Two paths, chosen by raster_begin. An image whose one-bit rows fit the memory budget
// is stored whole and coded by raster_finish. A larger one streams: its band layout is
// fixed from the rows the host will deliver, each band is halftoned into a band-sized
// buffer and coded and sent as soon as its last row is stored, and raster_finish sends
// what is left. When the host delivers every line both paths send the same bytes.
#pragma once
#include <cstdint>

// One image, from raster_begin to raster_end.
struct RasterJob {
    int32_t line_width;    // pixels per fetched line, before replication
    int32_t lines;         // lines the image was started with
    int32_t n;             // replication factor: a source pixel becomes n x n device pixels
    int32_t device_width;  // Wd = line_width x n
    int32_t planned_rows;  // lines x n
    uint8_t transparent;
    uint8_t key[3];        // (R, G, B) printed as paper in a transparent image
    uint8_t qdpx;          // QDPX output for this image
    int32_t pos_x, pos_y;  // QDPX: where the image goes; advanced between bands
    int32_t orientation;   // 0: bands follow each other along y; 1: along x
    int32_t row_counter;   // one-bit rows stored so far
    int32_t row_width;     // w: bits per stored row, a multiple of 32
    int32_t band_rows;     // rows of the band being sent
    bool broken;           // a size overflowed, a buffer could not be had or a band failed: nothing more is sent
    // Streaming (see above).
    bool streaming;
    int32_t expected_rows;  // rows stored when the host delivers every line it is asked for
    int32_t stream_band;    // rows of every band but the last
    int32_t band_start;     // image row of the band buffer's first row
    // Buffers, each null until allocated.
    uint8_t* band;          // whole: every one-bit row, (Wd / 8 + 100) bytes a row; streaming: one band's rows
    uint8_t* levels;        // one line at device resolution, a level byte per pixel (dither.cpp)
    uint8_t* encoded;       // the coded data of one block (streaming: of a stretch of it)
    int32_t encoded_capacity;
    int32_t* work;          // the encoder's two run lists
    int32_t work_entries;   // 32-bit entries of the work buffer
};
extern RasterJob g_raster;

// The resolution in force and its HP-RTL command; both persist from image to image.
struct RasterResolution {
    double dpi;              // 0 until an image selects one
    char rtl_command[23];    // "\e*t600R" and its NUL at the start of 22 blanks; blanks at load
};
extern RasterResolution g_raster_resolution;

// Size above which the encoded data of an image is sent in bands.
inline constexpr int32_t RASTER_BLOCK_LIMIT = 0xA00000;
// raster_finish: closing the MMR block failed.
inline constexpr int32_t RASTER_FAIL_END_BLOCK = -300;
// An image whose stored rows would take more than this streams. Inside a 32-bit host
// whose address space is full and fragmented, a larger contiguous block is not to be had.
inline constexpr int32_t RASTER_MEMORY_BUDGET = 64 << 20;
// Streaming: the coded data of a band is counted in a first pass and sent in a second,
// through a buffer of this size (a band whose code fits it is kept and sent at once).
inline constexpr int32_t RASTER_STREAM_CHUNK = 8 << 20;

// What raster_begin is told of one image.
struct RasterImage {
    int32_t line_width = 0;   // pixels per fetched line
    int32_t lines = 0;        // lines of the image
    int32_t n = 1;            // replication factor
    int32_t first_line = 0;   // lines never fetched (the HP-RTL image at 600 dpi skips one)
    int32_t transparent = 0;  // nonzero: pixels of `key` are paper
    uint8_t key[3] = {};
    int32_t qdpx = 0;         // nonzero: QDPX output
    int32_t pos_x = 0, pos_y = 0;  // QDPX: where the image goes
    int32_t orientation = 0;  // 0: bands follow each other along y; 1: along x
};

// Enters raster mode and allocates the image's buffers. The rows delivered are
// (lines - first_line) x n. 0, or -1 when the image cannot be held (a size overflows or
// an allocation fails): the caller skips to raster_end.
int32_t raster_begin(const RasterImage& image);
// The row store. raster_row_slot: where the next one-bit row goes, null when the image
// takes no more rows. raster_row_stored: counts it; while streaming, a full band is coded
// and sent here. 0, or -1 when the band could not be sent (the image is then abandoned).
uint8_t* raster_row_slot();
int32_t raster_row_stored();
// Codes and sends every stored row not yet sent. 0, an encoder failure code,
// RASTER_FAIL_END_BLOCK, or -1 when the image could not be held or a write to the host
// failed.
int32_t raster_finish();
// Leaves raster mode and frees every buffer of the image.
void raster_end();

// Reverses the bytes of each of the ceil(count / 4) groups of four; src may equal dst.
void swap_word_bytes(const uint8_t* src, uint8_t* dst, int32_t count);

// Test hook: the memory budget, the block limit and the stream chunk in bytes (0 restores
// the constant), so that tests run both paths on the same images, see many bands on small
// ones and make a small band's code pass through the chunk in pieces.
void raster_set_limits(int32_t budget, int32_t block_limit, int32_t stream_chunk = 0);

void raster_reset();
