/*
 * Keeps each model's paper sizes as a working copy of a constant table, builds the paper list of
 * display strings, and turns the record's paper and margin into the plot area. Paper indexes are
 * 1-based and row 0 is unused, so every lookup reads row 1 when an index falls outside
 * 1..paper_row_count(). paper_list_build must run before paper_list_entry shows anything but empty
 * text. paper_plot_area writes a custom row's length into the working copy and sets the record's
 * rotation flag, so the table and g_config both change on each call.
 */
#include "paper_table.h"

#include <cstring>

#include "config_record.h"
#include "host/cp1252.h"

namespace {

// Paper rows per model, numbered as paper_index counts them. A model's list ends at the
// first empty name (or at its last slot).
// clang-format off
constexpr PaperSize k_paper_rows[MODEL_COUNT][PAPER_ROWS_PER_MODEL] = {{
    //       name                                                  length_in width_in custom max_mm default_mm
    /*  0 */ {},  // never used
    /*  1 */ {cp1252_field<56>("E-arch(36pulg)    "),                     48.0,   36.0, 0,     0,    0},
    /*  2 */ {cp1252_field<56>("D-arch(24pulg)    "),                     36.0,   24.0, 0,     0,    0},
    /*  3 */ {cp1252_field<56>("C-arch(18pulg)    "),                     24.0, 17.973, 0,     0,    0},
    /*  4 */ {cp1252_field<56>("B-arch(12pulg)    "),                   17.973,   12.0, 0,     0,    0},
    /*  5 */ {cp1252_field<56>("A-arch(9pulg)     "),                     12.0,   8.96, 0,     0,    0},
    /*  6 */ {cp1252_field<56>("E-ANSI(34pulg)    "),                     44.0,   34.0, 0,     0,    0},
    /*  7 */ {cp1252_field<56>("D-ANSI(22pulg)    "),                     34.0,   22.0, 0,     0,    0},
    /*  8 */ {cp1252_field<56>("C-ANSI(17pulg)    "),                     22.0,   17.0, 0,     0,    0},
    /*  9 */ {cp1252_field<56>("B-ANSI(11pulg)    "),                     17.0,   11.0, 0,     0,    0},
    /* 10 */ {cp1252_field<56>("A-ANSI(8.5pulg)   "),                     11.0,    8.5, 0,     0,    0},
    /* 11 */ {cp1252_field<56>("A0                "),                   46.773,  33.12, 0,     0,    0},
    /* 12 */ {cp1252_field<56>("A1                "),                    33.12,  23.36, 0,     0,    0},
    /* 13 */ {cp1252_field<56>("A2                "),                    23.36, 16.533, 0,     0,    0},
    /* 14 */ {cp1252_field<56>("A3                "),                   16.533,  11.68, 0,     0,    0},
    /* 15 */ {cp1252_field<56>("A4                "),                    11.68,  8.266, 0,     0,    0},
    /* 16 */ {cp1252_field<56>("Esp. A0 880 x 1230"),                   48.426, 34.613, 0,     0,    0},
    /* 17 */ {cp1252_field<56>("Esp. A1 625 x 880 "),                   34.613, 24.586, 0,     0,    0},
    /* 18 */ {cp1252_field<56>("Esp. A1 620 x 871 "),                   34.293, 24.373, 0,     0,    0},
    /* 19 */ {cp1252_field<56>("Esp. A2 440 x 625 "),                   24.586, 17.333, 0,     0,    0},
    /* 20 */ {cp1252_field<56>("Esp. A2 435 x 620 "),                   24.373,  17.12, 0,     0,    0},
    /* 21 */ {cp1252_field<56>("Esp. A3 312 x 440 "),                   17.333, 12.266, 0,     0,    0},
    /* 22 */ {cp1252_field<56>("Esp. A3 310 x 435 "),                    17.12,  12.16, 0,     0,    0},
    /* 23 */ {cp1252_field<56>("Tamaño pers ancho E-arch(36pulg) "),    118.11,   36.0, 1, 15000, 1219},
    /* 24 */ {cp1252_field<56>("Tamaño pers ancho D-arch(24pulg) "),    118.11,   24.0, 1, 15000,  914},
    /* 25 */ {cp1252_field<56>("Tamaño pers ancho C-arch(18pulg) "),    118.11, 17.973, 1, 15000,  609},
    /* 26 */ {cp1252_field<56>("Tamaño pers ancho B-arch(12pulg) "),    118.11,   12.0, 1, 15000,  457},
    /* 27 */ {cp1252_field<56>("Tamaño pers ancho A-arch(9pulg) "),     118.11,   8.96, 1, 15000,  304},
    /* 28 */ {cp1252_field<56>("Tamaño pers ancho E-ANSI(34pulg) "),    118.11,   34.0, 1, 15000, 1117},
    /* 29 */ {cp1252_field<56>("Tamaño pers ancho D-ANSI(22pulg) "),    118.11,   22.0, 1, 15000,  863},
    /* 30 */ {cp1252_field<56>("Tamaño pers ancho C-ANSI(17pulg) "),    118.11,   17.0, 1, 15000,  558},
    /* 31 */ {cp1252_field<56>("Tamaño pers ancho B-ANSI(11pulg) "),    118.11,   11.0, 1, 15000,  431},
    /* 32 */ {cp1252_field<56>("Tamaño pers ancho A-ANSI(8.5pulg) "),   118.11,    8.5, 1, 15000,  279},
    /* 33 */ {cp1252_field<56>("Tamaño pers ancho A0 "),                118.11,  33.12, 1, 15000, 1189},
    /* 34 */ {cp1252_field<56>("Tamaño pers ancho A1 "),                118.11,  23.36, 1, 15000,  841},
    /* 35 */ {cp1252_field<56>("Tamaño pers ancho A2 "),                118.11, 16.533, 1, 15000,  594},
    /* 36 */ {cp1252_field<56>("Tamaño pers ancho A3 "),                118.11,  11.68, 1, 15000,  420},
    /* 37 */ {cp1252_field<56>("Tamaño pers ancho Esp. A0 880mm "),     118.11, 34.613, 1, 15000, 1230},
    /* 38 */ {cp1252_field<56>("Tamaño pers ancho Esp. A1 625mm "),     118.11, 24.586, 1, 15000,  880},
    /* 39 */ {cp1252_field<56>("Tamaño pers ancho Esp. A1 620mm "),     118.11, 24.373, 1, 15000,  871},
    /* 40 */ {cp1252_field<56>("Tamaño pers ancho Esp. A2 440mm "),     118.11, 17.333, 1, 15000,  625},
    /* 41 */ {cp1252_field<56>("Tamaño pers ancho Esp. A2 435mm "),     118.11,  17.12, 1, 15000,  620},
}};
// clang-format on

constexpr int16_t largest_custom_length() {
    int16_t most = 0;
    for (const auto& model : k_paper_rows)
        for (const PaperSize& row : model)
            if (row.is_custom == 1 && row.max_length_mm > most) most = row.max_length_mm;
    return most;
}
// Ties the header constant to the table: raising one custom row's max_length_mm without changing
// CUSTOM_LENGTH_MAX_MM stops the build.
static_assert(largest_custom_length() == CUSTOM_LENGTH_MAX_MM);

// Every custom row starts at the length of its base size.
constexpr bool custom_rows_have_default_length() {
    for (const auto& model : k_paper_rows)
        for (const PaperSize& row : model)
            if (row.is_custom == 1 && row.default_length_mm <= 0) return false;
    return true;
}
static_assert(custom_rows_have_default_length());

// Evaluated at compile time, so g_paper starts with the built-in rows, an all-zero paper list and
// paper_count 0.
constexpr PaperState paper_at_load() {
    PaperState s{};
    for (int m = 0; m < MODEL_COUNT; ++m)
        for (int r = 0; r < PAPER_ROWS_PER_MODEL; ++r) s.rows[m][r] = k_paper_rows[m][r];
    return s;
}

// Row `paper_index` of the current model's working rows, or row 1 when the index is not
// in the list.
PaperSize& working_row(int32_t paper_index) {
    // Index 0 and index 42 both fall back to row 1, as does any negative value.
    int32_t row = paper_index >= 1 && paper_index <= paper_row_count() ? paper_index : 1;
    return g_paper.rows[current_model()][row];
}

}  // namespace

PaperState g_paper = paper_at_load();

int32_t paper_row_count() {
    const PaperSize* rows = g_paper.rows[current_model()];
    int32_t n = 0;
    while (n + 1 < PAPER_ROWS_PER_MODEL && rows[n + 1].name[0] != '\0') ++n;
    return n;
}

const PaperSize& paper_row(int32_t paper_index) { return working_row(paper_index); }

int32_t paper_default_length_mm(int32_t paper_index) {
    const PaperSize& row = paper_row(paper_index);
    return row.is_custom == 1 ? row.default_length_mm : PAPER_DEFAULT_LENGTH_MM;
}

int32_t paper_list_build() {
    // The whole list is cleared first, so entries past the new count stay empty and each copy
    // below ends in a NUL.
    std::memset(g_paper.paper_list, 0, sizeof g_paper.paper_list);
    int32_t n = paper_row_count();
    for (int32_t i = 0; i < n; ++i) {
        const PaperSize& row = g_paper.rows[current_model()][i + 1];
        // Copies at most 49 bytes, so the last byte of each 50-byte entry keeps the zero from the
        // memset; a longer name would be cut there.
        std::strncpy(g_paper.paper_list[i], row.name.data(), PAPER_LIST_TEXT - 1);
    }
    g_paper.paper_count = n;
    return n;
}

const char* paper_list_entry(int32_t paper_index) {
    bool listed = paper_index >= 1 && paper_index <= g_paper.paper_count;
    // Entry 0 is used for out-of-range indexes, matching working_row's fallback to row 1.
    return g_paper.paper_list[listed ? paper_index - 1 : 0];
}

PaperArea paper_plot_area() {
    // For example, a 10 mm margin gives about 0.3937 in, which is taken off each side.
    double m = g_config.margin_mm * MM_TO_INCH;
    PaperSize& row = working_row(g_config.paper_index);
    // Writes into the working row, so the custom length stays there until the next call or
    // paper_table_reset.
    if (row.is_custom == 1) row.length_in = g_config.custom_length_mm * MM_TO_INCH;
    PaperArea area;
    // For example, D-arch (36 x 24 in) has its width below its length, so the area is 36 - 2m by
    // 24 - 2m and OF_ROTATED is set. A custom row 24 at 500 mm (about 19.69 in long, 24 in wide)
    // takes the else branch and is reported as portrait.
    if (row.width_in < row.length_in) {
        area = {row.length_in - 2 * m, row.width_in - 2 * m, 0};
        g_config.output_flags |= OF_ROTATED;
    } else {
        // Equal width and length also land here, so a square sheet counts as portrait.
        area = {row.width_in - 2 * m, row.length_in - 2 * m, 1};
        // The cast brings the complement back to 16 bits, so only OF_ROTATED is cleared and every
        // other flag bit is kept.
        g_config.output_flags &= static_cast<uint16_t>(~OF_ROTATED);
    }
    return area;
}

// This also clears paper_list and paper_count, so the list is empty until it is built again.
void paper_table_reset() { g_paper = paper_at_load(); }
