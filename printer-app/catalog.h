// What the printer offers over IPP, read once from the driver's own tables: every sheet
// under its PWG media name, the custom-length rolls by width, the paper types, image
// resolutions, output languages, fill modes and folder programs, and the defaults of a
// plotter configured as the driver configures a new one.
#pragma once
#include <string>
#include <vector>

namespace papp {

struct Paper {
    std::string pwg;      // PWG media name (rolls: none)
    std::string setting;  // "paper=..." value: the driver's own row name
    bool roll = false;    // custom length on a roll of this width
    int width_mm = 0;     // across the feed
    int length_mm = 0;    // sheets: along the feed
    int max_length_mm = 0;
};

// A keyword offered over IPP and the driver's name for it.
struct Choice {
    std::string keyword;
    std::string setting;
};

struct Catalog {
    std::vector<Paper> papers;    // in the driver's row order
    std::vector<Choice> types;    // media-type
    std::vector<int> resolutions; // dpi, best first
    std::vector<Choice> languages, fills, folders;
    std::string roll_min, roll_max;  // the custom range, PAPPL's roll_min_/roll_max_ names
    // Defaults of a new plotter.
    int default_paper = 0;  // index into papers
    int default_length_mm = 0;
    int default_type = 0, default_resolution = 0, default_copies = 1;
    std::string default_language, default_fill, default_folder;
};

// Built from the driver's tables on first use; call it once before threads start.
const Catalog& catalog();

// The paper a job's media names: a sheet by its PWG name or size (within 1 mm), or else
// the narrowest roll that holds the width, with the length asked. Empty `error` on success.
struct PaperChoice {
    int paper = -1;
    int length_mm = 0;  // rolls
    std::string error;
};
PaperChoice choose_paper(const std::string& pwg, int width_hmm, int length_hmm);

// A keyword from a display name: lower case, accents dropped, blanks to '-'.
std::string keyword_of(const std::string& name);

}  // namespace papp
