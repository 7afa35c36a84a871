// The PDF front end as the printer application uses it: each page of a PDF file as a
// drawing on the plot area the driver reported.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "session/config_session.h"

namespace papp {

// A file the PDF front end cannot open or read (damaged, encrypted, not a PDF).
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The number of pages, checking that the file opens. Throws DocumentError.
int pdf_page_count(const std::string& path, const std::string& spool);

// Page `page` (from 1) as a drawing on `area`. Throws DocumentError.
drawing::Drawing pdf_page_drawing(const std::string& path, int page, const std::string& spool, const sim::ConfiguredArea& area);

}  // namespace papp
