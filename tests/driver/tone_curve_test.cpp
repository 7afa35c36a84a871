/*
 * Checks the tone curve built from five control values: tests write the values into the global
 * `g_tone.tone_control`, `tone_apply` rebuilds the 256-entry table, and `tone_get` reads single
 * entries from it. Because `g_tone` is shared by every test in the process, each test ends with
 * `tone_reset`, so a curve left by one test does not reach the next.
 */
#include <gtest/gtest.h>

#include "config/tone_curve.h"

namespace {

// Writes the five control values in order, then rebuilds the table, so `tone_get` answers from
// these values and not from the previous curve.
void apply(int y0, int y1, int y2, int y3, int y4) {
    int32_t v[5] = {y0, y1, y2, y3, y4};
    for (int k = 0; k < 5; ++k) g_tone.tone_control[k] = v[k];
    tone_apply();
}

TEST(ToneCurve, FactoryControlValuesGiveTheDocumentedEntries) {
    tone_load_defaults();
    EXPECT_EQ(g_tone.tone_control[0], 0);
    EXPECT_EQ(g_tone.tone_control[1], 123);
    EXPECT_EQ(g_tone.tone_control[2], 187);
    EXPECT_EQ(g_tone.tone_control[3], 228);
    EXPECT_EQ(g_tone.tone_control[4], 255);
    tone_apply();
    // 170 and 255 come out as 207 and 254 with x87 extended precision.
    const int entries[][2] = {{1, 1},     {2, 3},     {32, 56},   {64, 103},  {96, 142},  {128, 174},
                              {160, 200}, {170, 208}, {192, 222}, {224, 240}, {254, 254}, {255, 255}};
    for (const auto& e : entries) EXPECT_EQ(tone_get(e[0]), e[1]) << "entry " << e[0];
    tone_reset();
}

TEST(ToneCurve, LinearAndInverseControlValues) {
    // Evenly spaced control values give the identity table; reversing them gives `255 - g` for
    // every entry.
    apply(0, 64, 128, 192, 255);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(tone_get(g), g);
    apply(255, 192, 128, 64, 0);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(tone_get(g), 255 - g);
    tone_reset();
}

TEST(ToneCurve, EqualControlValuesGiveThatValueOrOneLess) {
    for (int v : {0, 1, 77, 128, 254, 255}) {
        apply(v, v, v, v, v);
        for (int g = 0; g < 256; ++g) {
            int t = tone_get(g);
            ASSERT_TRUE(t == v || t == v - 1) << v << " at " << g << " gave " << t;
        }
    }
    tone_reset();
}

TEST(ToneCurve, ResetRestoresTheFactoryTable) {
    apply(255, 255, 255, 255, 255);
    tone_reset_default();
    for (int g = 0; g < 256; ++g) ASSERT_EQ(tone_get(g), default_tone_table[g]);
    // An entry stored above 255 reads back as 0xFF.
    tone_set(3, 0x1FF);
    EXPECT_EQ(tone_get(3), 0xFF);
    tone_reset();
}

TEST(ToneCurve, HostileControlValuesStayDefined) {
    apply(INT32_MAX, INT32_MIN, -1000000, 1000000, 300);
    SUCCEED();  // no undefined conversion (UBSan float-cast-overflow would stop the test)
    tone_reset();
}

}  // namespace
