// PDF drawings: the pages of a PDF file read by plothost-pdf (MuPDF, in a process of its
// own with time and memory limits) into the primitive stream (inputs/primitives), one
// drawing per page, and placed on the sheet by the page's ink.
#pragma once
#include <string>
#include <vector>

#include "inputs/primitives/plot_primitives.h"

namespace pdf {

struct ReadOptions {
    std::string pages;     // "2-3,5"; every page when empty
    std::string password;  // for an encrypted file
    std::string spool;     // an existing folder for the pages' pictures
    double seconds = 300;  // the reader is stopped after so long
    int raster_dpi = 600;  // the job's image resolution, for the parts MuPDF renders
};

struct Page {
    int number = 0;  // from 1
    primitives::Primitives primitives;
};

// Reads the selected pages. One primitives::ReadError line naming the file when it cannot.
std::vector<Page> read_pdf(const std::string& path, const ReadOptions& o);
// The pages of a reader's stream (one part per page); `path` names the file in messages.
std::vector<Page> parse_pages(const std::string& stream, const std::string& path);

// A paper the driver offers and the plot area it reports for it, in millimetres.
struct Paper {
    std::string name;
    double w_mm = 0, h_mm = 0;  // along the host's X and Y axes
    bool custom = false;        // a roll whose length follows the drawing
};

// How a page lands on a paper at 1:1, judged by its ink: straight, turned a quarter turn
// (only when `may_turn`), or not at all.
enum class Fit { NONE, STRAIGHT, TURNED };
Fit fit_at_full_size(double ink_w, double ink_h, double area_w, double area_h, bool may_turn);

// "PAPER, PAPER, ..." of the papers whose plot area holds the ink at 1:1 (smallest first).
std::string papers_that_fit(double ink_w, double ink_h, const std::vector<Paper>& papers, bool may_turn);

// The smallest paper that holds the ink at 1:1, or -1.
int smallest_paper(double ink_w, double ink_h, const std::vector<Paper>& papers, bool may_turn);

}  // namespace pdf
