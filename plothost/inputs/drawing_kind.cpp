/*
 * Tells a drawing's kind from its name or from its first bytes. file_head reads only a bounded
 * prefix, and the DXF and PDF checks look at nothing past it, so a large file costs at most 4 KiB
 * of reading.
 */
#include "drawing_kind.h"

#include <cctype>
#include <cstdio>

#include "platform/file_names.h"

namespace inputs {

namespace {

// The first `n` bytes of a file (fewer when it is shorter; none when it cannot be read).
std::string file_head(const std::string& path, size_t n) {
    std::FILE* f = platform::open_file(path, "rb");
    if (!f) return "";
    std::string head(n, '\0');
    // The string shrinks to the bytes actually read, so a short file gives a short head and a read
    // error an empty one.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    return head;
}

}  // namespace

bool is_dxf_name(const std::string& path) {
    if (path.size() < 4) return false;
    // The last four characters, lower-cased: "plan.DXF" gives ".dxf".
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".dxf";
}

bool is_dxf_content(const std::string& path) {
    std::string head = file_head(path, 4096);
    if (head.rfind("AutoCAD Binary DXF", 0) == 0) return true;
    // A UTF-8 byte order mark is dropped, so the first group code can be compared as plain text.
    if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
    // Group code and value lines in pairs; comments (999) may come first.
    size_t at = 0;
    auto line = [&](std::string& out) {
        if (at >= head.size()) return false;
        size_t end = head.find('\n', at);
        // A line with no newline inside the head counts as missing, so a pair cut off by the
        // 4096-byte limit does not count as DXF.
        if (end == std::string::npos) return false;
        out = head.substr(at, end - at);
        at = end + 1;
        while (!out.empty() && (out.back() == '\r' || out.back() == ' ' || out.back() == '\t')) out.pop_back();
        size_t lead = out.find_first_not_of(" \t");
        out.erase(0, lead == std::string::npos ? out.size() : lead);
        return true;
    };
    std::string code, value;
    while (line(code) && line(value)) {
        if (code == "999") continue;
        // The first pair that is not a comment decides, and nothing after it is read.
        return code == "0" && value == "SECTION";
    }
    return false;
}

bool is_pdf_content(const std::string& path) {
    // "%PDF-" may sit anywhere in the first 1024 bytes, not only at the start.
    return file_head(path, 1024).find("%PDF-") != std::string::npos;
}

}  // namespace inputs
