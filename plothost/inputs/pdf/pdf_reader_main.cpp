// plothost-pdf: the pages of a PDF file as plothost's primitive stream on standard output.
//
//   plothost-pdf FILE [--pages LIST] [--spool DIR] [--raster-dpi N]
//
// LIST is "2-3,5" (every page without it). Pictures are written into DIR as PNM files
// named in the stream, among them the parts of a page that driver requests cannot express,
// rendered by MuPDF at N dpi (600 without it). The password of an encrypted file comes in the environment
// variable PLOTHOST_PDF_PASSWORD (a command line is visible to every user). Exit status 2
// with one line on stderr when the file cannot be read.
//
// This program links MuPDF, which is under the GNU Affero General Public License, version
// 3 or later.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_reader.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace {

// Time and memory limits of its own, whoever runs it: a hostile file may make MuPDF loop
// or allocate without end.
void limit_resources() {
    rlimit cpu{120, 125};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)
    // (AddressSanitizer reserves its shadow memory as address space: no limit there.)
    rlimit mem{rlim_t(1536) << 20, rlim_t(1536) << 20};
    setrlimit(RLIMIT_AS, &mem);
#endif
}

int usage() {
    std::fputs("usage: plothost-pdf FILE [--pages LIST] [--spool DIR] [--raster-dpi N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    limit_resources();
    pdf_reader::Request r;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--pages" || a == "--spool") && i + 1 < argc) (a == "--pages" ? r.pages : r.spool) = argv[++i];
        else if (a == "--raster-dpi" && i + 1 < argc) r.raster_dpi = std::atof(argv[++i]);
        else if (!r.file && !a.empty() && a[0] != '-') r.file = argv[i];
        else return usage();
    }
    if (!r.file) return usage();
    if (const char* password = std::getenv("PLOTHOST_PDF_PASSWORD")) r.password = password;
    bool written = true;
    std::string error = pdf_reader::read_document(r, [&](const std::string& part) {
        written = written && std::fwrite(part.data(), 1, part.size(), stdout) == part.size();
    });
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return written && std::fflush(stdout) == 0 ? 0 : 2;
}
