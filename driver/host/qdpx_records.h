// QDPX, the printer's binary language: its opcodes, big-endian fields and the records the
// driver builds from them. Every QDPX byte the driver writes is named here.
#pragma once
#include <cstdint>

// --- big-endian fields: each writes at out and returns its byte count ------------------

constexpr int be8(uint8_t* out, int32_t v) {  // v in 0..255
    out[0] = static_cast<uint8_t>(v);
    return 1;
}

constexpr int be16(uint8_t* out, int32_t v) {  // the low 16 bits
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
    return 2;
}

constexpr int be32(uint8_t* out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    out[0] = static_cast<uint8_t>(u >> 24);
    out[1] = static_cast<uint8_t>(u >> 16);
    out[2] = static_cast<uint8_t>(u >> 8);
    out[3] = static_cast<uint8_t>(u);
    return 4;
}

// --- drawing records: opcode, count of 16-bit words, the words -------------------------

enum QdpxOpcode : uint8_t {
    QDPX_LABEL = 0x14,           // job name: its length, then its text in whole words
    QDPX_SETUP = 0x18,           // the set-up block's records (QDPX_SETUP_BLOCK)
    QDPX_SETUP_CLOSE_20 = 0x20,  // two empty records that close the set-up block
    QDPX_SETUP_CLOSE_23 = 0x23,
    QDPX_PEN_ENTRY = 0x30,       // pen table entry: pen, grey, four words of colour
    QDPX_FILL_PATTERN = 0x32,    // pen, width, height, sixteen pattern rows
    QDPX_LINE_PATTERN = 0x36,    // pattern number, then its dash and gap lengths
    // Line attributes the job header sets once after the line patterns (one word each).
    QDPX_LINE_SETUP_39 = 0x39,
    QDPX_LINE_SETUP_42 = 0x42,
    QDPX_LINE_SETUP_44 = 0x44,
    QDPX_LINE_SETUP_45 = 0x45,
    QDPX_LINE_SETUP_48 = 0x48,
    QDPX_LINE_SETUP_50 = 0x50,
    QDPX_PEN_WIDTH = 0x40,
    QDPX_SELECT_PEN = 0x41,
    QDPX_LINE_TYPE = 0x43,
    QDPX_REQUESTED_PEN = 0x47,
    QDPX_SEGMENT_16 = 0x64,      // x0, y0, dx, dy in 16 bits
    QDPX_SEGMENT_32 = 0x6B,      // the same in 32 bits
    // Long records: QDPX_ESCAPE, the opcode, then a 16-bit count of coordinate words.
    QDPX_POLYGON_16 = 0x7C,
    QDPX_POLYGON_32 = 0x83,
    QDPX_MODEL_IDENTITY = 0xF2,  // four words: 08 02, then the model's six characters
    QDPX_END_OF_PAGE = 0xF3,
    QDPX_ESCAPE = 0xFF,
};

// A record of one 16-bit word (4 bytes).
inline int qdpx_word_record(uint8_t* out, uint8_t opcode, int32_t value) {
    out[0] = opcode;
    out[1] = 1;
    return 2 + be16(out + 2, value);
}

// A record of `count` 16-bit words (2 + 2 count bytes).
inline int qdpx_words_record(uint8_t* out, uint8_t opcode, const uint16_t* words, int count) {
    out[0] = opcode;
    out[1] = static_cast<uint8_t>(count);
    int n = 2;
    for (int i = 0; i < count; ++i) n += be16(out + n, words[i]);
    return n;
}

// The model identity record: QDPX_MODEL_IDENTITY, the word 08 02, then six characters
// (10 bytes).
inline int qdpx_model_identity(uint8_t* out, const char (&model)[7]) {
    out[0] = QDPX_MODEL_IDENTITY;
    out[1] = 4;
    out[2] = 0x08;
    out[3] = 0x02;
    for (int i = 0; i < 6; ++i) out[4 + i] = static_cast<uint8_t>(model[i]);
    return 10;
}

// The 70 fixed bytes that open the set-up block and the job trailer: five groups of the
// QDPX_SETUP records 18 01 0000, 18 02 0000 and 18 02 -n (n = 1..5), then a sixth group
// that stops after the opcode and count of its last record. The counts do not match the
// words that follow, so a reader takes the block as one unit.
struct QdpxSetupBlock {
    uint8_t bytes[70];
};
constexpr QdpxSetupBlock qdpx_setup_block() {
    QdpxSetupBlock b{};
    int n = 0;
    for (int group = 1; group <= 6; ++group) {
        b.bytes[n++] = QDPX_SETUP;
        b.bytes[n++] = 1;
        n += be16(b.bytes + n, 0);
        b.bytes[n++] = QDPX_SETUP;
        b.bytes[n++] = 2;
        n += be16(b.bytes + n, 0);
        b.bytes[n++] = QDPX_SETUP;
        b.bytes[n++] = 2;
        if (group <= 5) n += be16(b.bytes + n, -group);
    }
    return b;
}
inline constexpr QdpxSetupBlock QDPX_SETUP_BLOCK = qdpx_setup_block();
static_assert(QDPX_SETUP_BLOCK.bytes[69] == 2 && QDPX_SETUP_BLOCK.bytes[58] == 0xFF && QDPX_SETUP_BLOCK.bytes[59] == 0xFB);

// --- job-level records: QDPX_JOB, the opcode, a 16-bit count of data bytes, the data ----

inline constexpr uint8_t QDPX_JOB = 0x9B;

enum QdpxJobOpcode : uint8_t {
    QDPX_COPIES = 0x4E,         // two hex digits
    QDPX_RESOLUTION = 0x52,     // QdpxResolution
    QDPX_IMAGE_DATA = 0x5C,     // a 32-bit byte count in place of the 16-bit one, then the data
    QDPX_IMAGE_MARK = 0x5D,     // QdpxImageMark
    QDPX_PAINT_MODE = 0x5E,     // QdpxPaintMode
    QDPX_IMAGE_PLACEMENT = 0x5F,
    QDPX_MANUAL_OUTPUT = 0x62,
};

// The job opens with the opaque paint mode and ends with mode 0.
enum QdpxPaintMode : uint16_t { QDPX_END_JOB = 0, QDPX_PAINT_TRANSPARENT = 1, QDPX_PAINT_OPAQUE = 2 };
enum QdpxResolution : uint16_t { QDPX_200_DPI = 0, QDPX_400_DPI = 1 };
enum QdpxImageMark : uint16_t { QDPX_IMAGE_DATA_ENDED = 0x0200, QDPX_IMAGE_DATA_FOLLOWS = 0x0207 };

inline constexpr int QDPX_JOB_WORD_SIZE = 6;
inline constexpr int QDPX_PLACEMENT_MAX = 30;

// The opening of a job-level record carrying `length` bytes (4 bytes).
inline int qdpx_job_opening(uint8_t* out, QdpxJobOpcode opcode, int32_t length) {
    out[0] = QDPX_JOB;
    out[1] = opcode;
    return 2 + be16(out + 2, length);
}

// A job-level record of one 16-bit word (QDPX_JOB_WORD_SIZE bytes).
inline int qdpx_job_word(uint8_t* out, QdpxJobOpcode opcode, int32_t value) {
    int n = qdpx_job_opening(out, opcode, 2);
    return n + be16(out + n, value);
}

// The image data header: its 32-bit count stands where the 16-bit one would (6 bytes).
inline int qdpx_image_data_header(uint8_t* out, int32_t count) {
    out[0] = QDPX_JOB;
    out[1] = QDPX_IMAGE_DATA;
    return 2 + be32(out + 2, count);
}

// Where an image goes: position, source size in pixels and, when the resolution gives
// one, the size it covers in 1/400 inch (target null: left out). At most
// QDPX_PLACEMENT_MAX bytes; returns the count.
inline int qdpx_image_placement(uint8_t* out, int32_t x, int32_t y, int32_t source_w, int32_t source_h,
                                const int32_t* target_wh) {
    int n = qdpx_job_opening(out, QDPX_IMAGE_PLACEMENT, 26);
    n += be32(out + n, x);
    n += be32(out + n, y);
    n += be32(out + n, source_w);
    n += be32(out + n, source_h);
    if (target_wh) {
        n += be32(out + n, target_wh[0]);
        n += be32(out + n, target_wh[1]);
    }
    return n + be16(out + n, 1);
}
