// Reads the pages of a PDF with MuPDF into plothost's primitive stream, one part (H ... Z)
// per page. Links MuPDF (AGPL-3.0-or-later): only plothost-pdf and the fuzz target use it.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace pdf_reader {

struct Request {
    const char* file = nullptr;          // the PDF, or:
    const unsigned char* data = nullptr; // the PDF's bytes in memory
    size_t size = 0;
    std::string pages;     // "2-3,5" (from 1); every page when empty
    std::string spool;     // a folder for the pages' pictures (PNM files named in the stream)
    std::string password;  // for an encrypted file
    double raster_dpi = 600;  // the job's image resolution: parts MuPDF renders
};

// Hands the stream to `sink` piece by piece. "" when every page was read, else one line
// saying why not (the stream written so far is then incomplete).
std::string read_document(const Request& r, const std::function<void(const std::string&)>& sink);

}  // namespace pdf_reader
