/*
 * Builds, on first use, what the printer offers from the driver's settings text, its paper table
 * and its default configuration record, then answers media questions against it. Sheets get PWG
 * names through libcups size lookups, while rolls only widen the custom range. Types, folder
 * programs and fallback sheet names all pass through keyword_of. choose_paper reads the same
 * cached catalog, so its paper indices match the row order of `papers`.
 */
#include "catalog.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include <cups/cups.h>

#include "config/config_record.h"
#include "config/option_tables.h"
#include "config/paper_table.h"
#include "driver_session.h"
#include "session/record/record_names.h"

namespace papp {

namespace {

// Splits on '\n' only: a last line without a newline is kept, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The media list of HP-GL/2 output: the names between "HP-GL/2:" and "QDPX:".
std::vector<std::string> media_names() {
    std::vector<std::string> out;
    bool in_list = false;
    // Lines before "HP-GL/2:" are skipped, so without that marker the list stays empty.
    for (const std::string& l : lines(sim::setting_choices("media"))) {
        if (l == "HP-GL/2:") in_list = true;
        else if (l == "QDPX:") break;
        else if (in_list) out.push_back(l);
    }
    return out;
}

int mm_of(double inches) { return static_cast<int>(std::lround(inches * 25.4)); }

// The PWG name of a sheet: the standard size it is (the table keeps its sizes in inches
// to a few hundredths, so a standard size within 1.5 mm either way is taken as that), or
// a self-describing name from the row's own name.
std::string sheet_name(const std::string& row_name, double width_in, double length_in) {
    // Sizes in hundredths of a millimetre, the unit pwgMediaForSize takes: 8.5 in gives 21590. The
    // offsets step 0.5 mm out to 1.5 mm, exact width first, each width offset trying every length
    // offset.
    const int w = static_cast<int>(std::lround(width_in * 2540)), l = static_cast<int>(std::lround(length_in * 2540));
    for (int dw : {0, -50, 50, -100, 100, -150, 150})
        for (int dl : {0, -50, 50, -100, 100, -150, 150}) {
            pwg_media_t* m = pwgMediaForSize(w + dw, l + dl);
            // A size with no standard match comes back under a custom_ name, which is not taken as
            // the sheet's name.
            if (m && std::strncmp(m->pwg, "custom_", 7) != 0) return m->pwg;
        }
    // Fallback: the first two words of the row name, made a keyword, with the size rounded to
    // whole mm and given in hundredths (10.02 in gives 255 mm, passed as 25500).
    std::istringstream words(row_name);
    std::string a, b;
    words >> a >> b;
    char buf[128];
    pwgFormatSizeName(buf, sizeof buf, "om", keyword_of(a + " " + b).c_str(), mm_of(width_in) * 100, mm_of(length_in) * 100, "mm");
    return buf;
}

Catalog build() {
    Catalog c;
    std::vector<std::string> names = lines(sim::setting_choices("paper"));
    int narrowest = 0, widest = 0, longest = 0;
    // Paper rows count from 1 and names from 0; a row without a name is left out.
    for (int row = 1; row <= paper_row_count() && row <= static_cast<int>(names.size()); ++row) {
        const PaperSize& p = paper_row(row);
        Paper out;
        out.setting = names[static_cast<size_t>(row - 1)];
        out.roll = p.is_custom == 1;
        out.width_mm = mm_of(p.width_in);
        if (out.roll) {
            out.max_length_mm = p.max_length_mm;
            // Zero means no roll seen yet; with no rolls at all, both range names carry zero
            // sizes.
            narrowest = narrowest ? std::min(narrowest, static_cast<int>(std::lround(p.width_in * 2540))) : static_cast<int>(std::lround(p.width_in * 2540));
            widest = std::max(widest, static_cast<int>(std::lround(p.width_in * 2540)));
            longest = std::max(longest, static_cast<int>(p.max_length_mm));
        } else {
            out.length_mm = mm_of(p.length_in);
            out.pwg = sheet_name(out.setting, p.width_in, p.length_in);
        }
        c.papers.push_back(out);
    }
    char buf[128];
    // The custom range's minimum length is 1 mm (100 hundredths); its maximum is the longest roll
    // any row allows.
    pwgFormatSizeName(buf, sizeof buf, "roll", "min", narrowest, 100, "mm");
    c.roll_min = buf;
    pwgFormatSizeName(buf, sizeof buf, "roll", "max", widest, longest * 100, "mm");
    c.roll_max = buf;

    for (const std::string& m : media_names()) c.types.push_back({keyword_of(m), m});
    for (const std::string& r : lines(sim::setting_choices("resolution"))) c.resolutions.push_back(std::stoi(r));
    c.languages = {{"hpgl2", "hpgl"}, {"qdpx", "qdpx"}};
    c.fills = {{"solid", "solid"}, {"halftone", "halftone"}};
    for (const std::string& f : lines(sim::setting_choices("finisher"))) c.folders.push_back({keyword_of(f), f});

    std::string record = default_record();
    // The record counts papers from 1; a value outside the catalog falls back to the first paper.
    c.default_paper = static_cast<int>(record_value(record, "paper_index")) - 1;
    if (c.default_paper < 0 || c.default_paper >= static_cast<int>(c.papers.size())) c.default_paper = 0;
    c.default_length_mm = static_cast<int>(record_value(record, "custom_length_mm"));
    c.default_type = static_cast<int>(record_value(record, "media_index"));
    if (c.default_type < 0 || c.default_type >= static_cast<int>(c.types.size())) c.default_type = 0;
    c.default_copies = static_cast<int>(record_value(record, "copies"));
    long flags = record_value(record, "output_flags");
    // The highest resolution flag set wins; with none set the default is 200 dpi.
    c.default_resolution = (flags & OF_RES_600) ? 600 : (flags & OF_RES_400) ? 400 : (flags & OF_RES_300) ? 300 : 200;
    c.default_language = (flags & OF_FORMAT_QDPX) ? "qdpx" : "hpgl2";
    c.default_fill = (record_value(record, "plot_flags") & PF_HALFTONE_FILL) ? "halftone" : "solid";
    long program = record_value(record, "finisher_program");
    // A program number with no folder gives an empty keyword.
    c.default_folder = program >= 0 && program < static_cast<long>(c.folders.size()) ? c.folders[static_cast<size_t>(program)].keyword : "";
    return c;
}

}  // namespace

std::string keyword_of(const std::string& name) {
    // The accented letters the driver's names use, by their UTF-8 bytes.
    static const struct {
        const char* utf8;
        char plain;
    } k_fold[] = {{"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ñ", 'n'}, {"ü", 'u'},
                  {"Á", 'a'}, {"É", 'e'}, {"Í", 'i'}, {"Ó", 'o'}, {"Ú", 'u'}, {"Ñ", 'n'}};
    std::string out;
    for (size_t i = 0; i < name.size();) {
        unsigned char ch = static_cast<unsigned char>(name[i]);
        char c = 0;
        size_t step = 1;
        // Bytes from 0x80 are matched against the fold table; an unmatched multibyte letter
        // becomes separators, which collapse into one '-'.
        if (ch >= 0x80) {
            for (const auto& f : k_fold)
                if (name.compare(i, std::strlen(f.utf8), f.utf8) == 0) c = f.plain, step = std::strlen(f.utf8);
            if (!c) step = 1;
        } else if (std::isalnum(ch)) {
            c = static_cast<char>(std::tolower(ch));
        }
        // A separator is never added at the start or after another, so "Bond  (A0)" gives
        // "bond-a0".
        if (c) out += c;
        else if (!out.empty() && out.back() != '-') out += '-';
        i += step;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

const Catalog& catalog() {
    // Built by the first call; every later call returns the same object.
    static const Catalog c = build();
    return c;
}

PaperChoice choose_paper(const std::string& pwg, int width_hmm, int length_hmm) {
    const Catalog& c = catalog();
    PaperChoice out;
    // First pass: a sheet whose PWG name matches exactly.
    for (size_t k = 0; k < c.papers.size(); ++k)
        if (!c.papers[k].roll && c.papers[k].pwg == pwg) return {static_cast<int>(k), 0, ""};
    // Second pass: a sheet within 1 mm (100 hundredths) on both sides, so a 210 mm sheet takes a
    // width of 21050.
    for (size_t k = 0; k < c.papers.size(); ++k) {
        const Paper& p = c.papers[k];
        if (!p.roll && std::abs(p.width_mm * 100 - width_hmm) <= 100 && std::abs(p.length_mm * 100 - length_hmm) <= 100)
            return {static_cast<int>(k), 0, ""};
    }
    int best = -1;
    for (size_t k = 0; k < c.papers.size(); ++k) {
        const Paper& p = c.papers[k];
        // The narrowest roll whose width plus 1 mm covers the page; among equal widths the first
        // in row order stays.
        if (p.roll && p.width_mm * 100 + 100 >= width_hmm && (best < 0 || p.width_mm < c.papers[static_cast<size_t>(best)].width_mm))
            best = static_cast<int>(k);
    }
    char size[64];
    std::snprintf(size, sizeof size, "%.1f x %.1f mm", width_hmm / 100.0, length_hmm / 100.0);
    if (best < 0) {
        out.error = std::string("no roll is wide enough for a page of ") + size;
        return out;
    }
    out.paper = best;
    // Length rounds up to whole mm (29701 gives 298); zero or too long fails, and the paper index
    // returns to -1.
    out.length_mm = (length_hmm + 99) / 100;
    int max_len = c.papers[static_cast<size_t>(best)].max_length_mm;
    if (out.length_mm < 1 || out.length_mm > max_len) {
        out.error = std::string("a page of ") + size + " is longer than a roll takes (" + std::to_string(max_len) + " mm)";
        out.paper = -1;
    }
    return out;
}

}  // namespace papp
