/*
 * Tests the 40-byte configuration record held in g_config: its defaults, applying its tone points
 * to the curve, loading from the simulated host's store with mending of out-of-range values, the
 * QDPX resolution correction, and saving. Each test works on the global record and the host
 * supplied by DriverTest. Results are compared as raw bytes, so any change to the record's layout
 * or field order shows up here.
 */
#include <climits>
#include <cstring>
#include <vector>

#include "config/config_record.h"
#include "driver_fixture.h"
#include "config/tone_curve.h"

namespace {

// Copies the record as it lies in memory, CONFIG_RECORD_SIZE bytes from the start of g_config, for
// byte-wise comparison.
std::vector<uint8_t> record_bytes() {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&g_config);
    return std::vector<uint8_t>(p, p + CONFIG_RECORD_SIZE);
}

TEST_F(DriverTest, DefaultsFillEveryFieldAndKeepModelAndPad) {
    // Filling the record with 0xEE and the tone controls with 255 makes any field the defaults
    // skip, or a tone table left uncomputed, show up as a mismatch.
    std::memset(&g_config, 0xEE, sizeof g_config);
    // model_index and pad get distinct values that the defaults must leave in place.
    g_config.model_index = 0x0503;
    g_config.pad = 0xAB;
    for (int k = 0; k < 5; ++k) g_tone.tone_control[k] = 255;
    tone_apply();
    config_record_defaults();
    const std::vector<uint8_t> expected = {
        0x01, 0x00, 0x00, 0x00,  // copies 1
        0x01, 0x00, 0x00, 0x00,  // paper row 1, E-arch
        0x8C, 0x01, 0x00, 0x00,  // custom length 396
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // media, program, margin, bin
        0x01, 0x00, 0x00, 0x00,  // red pen 1
        0x02, 0x00,              // reserved 2
        0x00, 0x00,              // margin 0
        0x00, 0x10,              // halftone fill
        0x00, 0x01,              // 600 dpi; the rotation bit is derived later
        0x03, 0x05,              // model_index kept
        0, 123, 187, 228, 255,   // factory tone points
        0xAB,                    // pad kept
    };
    EXPECT_EQ(record_bytes(), expected);
    // The tone table was recomputed from the factory points, not left as it was.
    EXPECT_EQ(tone_get(64), 103);
    EXPECT_EQ(tone_get(170), 208);
}

TEST_F(DriverTest, ApplyToneMakesThePointsTheCurve) {
    const uint8_t points[5] = {0, 64, 128, 192, 255};
    std::memcpy(g_config.tone_points, points, 5);
    config_apply_tone_points();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(g_tone.tone_control[k], points[k]);
    // Points at 0, 64, 128, 192 and 255 lie on the identity line, so every grey level must map to
    // itself.
    for (int g = 0; g < 256; ++g) ASSERT_EQ(tone_get(g), g);
}

TEST_F(DriverTest, LoadMendsValuesThatWouldCorruptTheJob) {
    // Each case gives the stored copies, length and margin, then what load must leave. Copies
    // outside 1..99 become 1; length is clamped to 1..15000 and margin to 0..10. For example,
    // {100, 15001, 11} loads as {1, 15000, 10} and {0, 0, -1} as {1, 1, 0}.
    struct Case {
        int32_t copies, custom_length_mm;
        int16_t margin_mm;
        int32_t want_copies, want_length;
        int16_t want_margin;
    } cases[] = {
        {1, 1, 0, 1, 1, 0},
        {99, 15000, 10, 99, 15000, 10},
        {100, 15001, 11, 1, 15000, 10},
        {150, INT32_MAX, 32767, 1, 15000, 10},
        {0, 0, -1, 1, 1, 0},
        {-5, -396, -32768, 1, 1, 0},
        {INT32_MIN, INT32_MIN, 5, 1, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copies << " copies, " << c.custom_length_mm << " mm, margin " << c.margin_mm);
        // Zero-initialised, so only the fields set below differ from zero.
        ConfigRecord stored{};
        stored.copies = c.copies;
        stored.custom_length_mm = c.custom_length_mm;
        stored.margin_mm = c.margin_mm;
        // Table rows are kept as stored: the accessors guard them.
        stored.paper_index = 999;
        stored.media_index = -7;
        stored.output_bin = 300;
        std::memcpy(host->store.record, &stored, CONFIG_RECORD_SIZE);
        host->store.present = true;
        ASSERT_EQ(config_record_load(), 0);
        EXPECT_EQ(g_config.copies, c.want_copies);
        EXPECT_EQ(g_config.custom_length_mm, c.want_length);
        EXPECT_EQ(g_config.margin_mm, c.want_margin);
        EXPECT_EQ(g_config.paper_index, 999);
        EXPECT_EQ(g_config.media_index, -7);
        EXPECT_EQ(g_config.output_bin, 300);
    }
}

// QDPX prints at 400 or 200 dpi: a stored record pairing it with 600 or 300 is given 400,
// as the dialog does when QDPX is chosen. Every other bit, and every HP-GL/2 record, stays.
TEST_F(DriverTest, LoadGivesQdpxTheDialogsResolution) {
    // Stored and expected output_flags pairs. In every changed case only the 0x0F00 nibble moves,
    // for example 0x0140 to 0x0240 and 0x14F0 to 0x12F0.
    const struct {
        uint16_t stored, loaded;
    } cases[] = {
        {0x0140, 0x0240}, {0x0440, 0x0240}, {0x11D0, 0x12D0}, {0x14F0, 0x12F0},  // QDPX at 600 or 300
        {0x0240, 0x0240}, {0x0840, 0x0840}, {0x0040, 0x0040}, {0x0540, 0x0540},  // QDPX otherwise
        {0x0100, 0x0100}, {0x0400, 0x0400}, {0x1190, 0x1190}, {0x0500, 0x0500},  // HP-GL/2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "output_flags 0x" << c.stored);
        ConfigRecord stored{};
        // Copies and length are given valid values so the mending on load cannot disturb the flags
        // under test.
        stored.copies = 1;
        stored.custom_length_mm = 396;
        stored.output_flags = c.stored;
        std::memcpy(host->store.record, &stored, CONFIG_RECORD_SIZE);
        host->store.present = true;
        ASSERT_EQ(config_record_load(), 0);
        EXPECT_EQ(g_config.output_flags, c.loaded);
    }
}

TEST_F(DriverTest, LoadWithoutStoredRecordReportsIt) {
    // A fresh store holds no record, so load fails. A present record whose load the host refuses
    // fails the same way.
    EXPECT_EQ(config_record_load(), -1);
    host->store.present = true;
    host->faults.fail_load = true;
    EXPECT_EQ(config_record_load(), -1);
    auto loads = host->events_of(sim::Event::LOAD_CONFIG);
    ASSERT_EQ(loads.size(), 2u);
    // Each load asks the host for 40 bytes.
    EXPECT_EQ(loads[0]->args, (std::vector<int32_t>{40}));
}

TEST_F(DriverTest, SavedBytesAreTheRecordInMemory) {
    config_record_defaults();
    // Odd values in reserved, pad and output_flags check that save writes the record as it is,
    // without mending or re-deriving anything.
    g_config.reserved = -2;
    g_config.pad = 0x5A;
    g_config.output_flags = 0xFFFF;
    ASSERT_EQ(config_record_save(), 0);
    auto saves = host->events_of(sim::Event::SAVE_CONFIG);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]->args, (std::vector<int32_t>{40}));
    EXPECT_EQ(std::vector<uint8_t>(saves[0]->bytes.begin(), saves[0]->bytes.end()), record_bytes());
    host->faults.fail_save = true;
    // When the host refuses the save, config_record_save reports -1.
    EXPECT_EQ(config_record_save(), -1);
}

}  // namespace
