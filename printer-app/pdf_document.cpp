#include "pdf_document.h"

namespace papp {

// The PDF front end (plothost-pdf, MuPDF) is not in this tree yet: a PDF job is refused
// by the system, never printed as something else.
int pdf_page_count(const std::string&, const std::string&) {
    throw std::runtime_error("PDF documents need plothost's PDF front end, which this build does not have");
}

drawing::Drawing pdf_page_drawing(const std::string&, int, const std::string&, const sim::ConfiguredArea&) {
    throw std::runtime_error("PDF documents need plothost's PDF front end, which this build does not have");
}

}  // namespace papp
