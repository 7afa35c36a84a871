/*
 * Tests the 40-byte settings record's field table and its FIELD=VALUE editing. The fields lie back
 * to back from offset 0 to 40. Assignments write little-endian values at each field's offset, and
 * record_show lists them back. A refused assignment throws RecordFieldError naming the field and
 * its range, and leaves the record unchanged. Checked edits keep each field's allowed range, while
 * raw edits keep only what the field's width can hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "session/record/record_fields.h"

namespace {

// Returns the error text, or "(accepted)" when the assignment goes through; the edit mode defaults
// to checked.
std::string error_of(uint8_t* record, const std::string& assignment, sim::RecordEdit edit = sim::RecordEdit::checked) {
    try {
        sim::record_assign(record, assignment, edit);
    } catch (const sim::RecordFieldError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(RecordFields, FieldsCoverTheRecordInOrder) {
    // Each field must start where the one before it ends, so there are no gaps or overlaps, and
    // the last must end at byte 40.
    int next = 0;
    for (const sim::RecordField& f : sim::record_fields()) {
        EXPECT_EQ(f.offset, next) << f.name;
        next = f.offset + f.width;
    }
    EXPECT_EQ(next, 40);
}

TEST(RecordFields, SetAndShow) {
    uint8_t r[40] = {};
    for (const char* a : {"copies=12", "paper_index=23", "custom_length_mm=3000", "media_index=3", "reserved=-2",
                          "margin_mm=010", "output_flags=0x1240", "tone_point4=255", "pad=0xAB"})
        sim::record_assign(r, a);
    EXPECT_EQ(r[0], 12);
    // Little-endian at bytes 8 and 9: 3000 is 0x0BB8, stored as B8 0B.
    EXPECT_EQ(r[8] | r[9] << 8, 3000);
    // -2 in two bytes of two's complement is FF FE, stored low byte first.
    EXPECT_EQ(r[24], 0xFE);
    EXPECT_EQ(r[25], 0xFF);
    EXPECT_EQ(r[26], 10);  // decimal, not octal
    // output_flags=0x1240 stores 0x40 at byte 30 and 0x12 at byte 31.
    EXPECT_EQ(r[30], 0x40);
    EXPECT_EQ(r[31], 0x12);
    EXPECT_EQ(sim::record_get(r, sim::record_field("reserved")), -2);
    std::string shown = sim::record_show(r);
    EXPECT_NE(shown.find("copies = 12\n"), std::string::npos);
    EXPECT_NE(shown.find("output_flags = 0x1240\n"), std::string::npos);
    EXPECT_NE(shown.find("reserved = -2\n"), std::string::npos);
    // A field left at 0 that lies outside its range is shown with a note rather than refused.
    EXPECT_NE(shown.find("red_pen = 0  (outside 1..255)\n"), std::string::npos);
}

TEST(RecordFields, ErrorsNameTheFieldAndTheRange) {
    uint8_t r[40] = {};
    const struct {
        const char* assignment;
        sim::RecordEdit edit;
        const char* error;
    } cases[] = {
        {"copies=150", sim::RecordEdit::checked, "copies: 150 is outside the allowed range 1..99"},
        {"copies=0", sim::RecordEdit::checked, "copies: 0 is outside the allowed range 1..99"},
        {"margin_mm=abc", sim::RecordEdit::checked, "margin_mm: 'abc' is not a number in 0..10"},
        {"margin_mm=", sim::RecordEdit::checked, "margin_mm: '' is not a number in 0..10"},
        {"margin_mm=5mm", sim::RecordEdit::checked, "margin_mm: '5mm' is not a number in 0..10"},
        {"plot_flags=0x10000", sim::RecordEdit::checked, "plot_flags: 65536 is outside the allowed range 0x0..0xFFFF"},
        {"media_index=40000", sim::RecordEdit::raw, "media_index: 40000 is outside what the field holds, -32768..32767"},
        {"copies=99999999999", sim::RecordEdit::raw, "copies: 99999999999 is outside what the field holds, -2147483648..2147483647"},
        {"copies", sim::RecordEdit::checked, "'copies' is not FIELD=VALUE"},
    };
    // Checked edits report the allowed range; raw edits report only the range the field's signed
    // width can hold.
    for (const auto& c : cases) EXPECT_EQ(error_of(r, c.assignment, c.edit), c.error);
    // Only the start of the message is compared, since the field list that follows is long.
    EXPECT_EQ(std::string(error_of(r, "colour=1")).rfind("unknown record field 'colour' (fields: copies, paper_index,", 0), 0u);
    // Nothing was written by a refused edit.
    for (uint8_t b : r) EXPECT_EQ(b, 0);
    // A raw edit writes what the driver's dialogs never would.
    EXPECT_EQ(error_of(r, "copies=-5", sim::RecordEdit::raw), "(accepted)");
    // A raw edit accepts -5, below the checked range 1..99, and reads it back unchanged.
    EXPECT_EQ(sim::record_get(r, sim::record_field("copies")), -5);
}

}  // namespace
