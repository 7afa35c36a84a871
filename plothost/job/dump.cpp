/*
 * Turns a printer job into a text listing, one line per item the job reader yields, each headed by
 * its byte offset. The Lister writes the header and each line, and picks the PJL, HP-GL/2, RTL or
 * QDPX lister by item kind. It keeps one RtlState across items, so sizes announced by an earlier
 * item let a later data block be decoded with decode_g4 and reported as rows decoded. Two entry
 * points list a job held in memory. The third pulls items from an ItemReader, hands the text out
 * in pieces and ends with a line on how the job ended.
 */
#include "dump.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "g4_decode.h"
#include "job_reader.h"

namespace job {

namespace {

// ESC (27) becomes the word ESC, and other bytes below 32 and DEL become \xNN, so a CR shows as
// \x0D; bytes of 128 and above pass through unchanged.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 27) out += "ESC";
        else if (c < 32 || c == 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out;
}

// Lists at most `max` bytes as space-separated hex pairs and adds " ..." when more remain; bytes
// 1B 25 with max 1 give "1B ...". The four-byte buffer fits a space, two digits and the
// terminator.
std::string hex(const std::string& s, size_t max) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", static_cast<uint8_t>(s[i]));
        out += b;
    }
    if (s.size() > max) out += " ...";
    return out;
}

// Any mnemonic not in the table gives an empty string, which list_hpgl takes to mean that no name
// is printed.
const char* hpgl_name(const std::string& m) {
    static const std::map<std::string, const char*> k_names = {
        {"BP", "begin plot"}, {"IN", "initialise"}, {"MT", "media type"}, {"PS", "plot size"},
        {"IP", "scaling points"}, {"SC", "scale"}, {"IW", "input window"}, {"XF", "manual output"},
        {"LA", "line attributes"}, {"SP", "select pen"}, {"RF", "raster fill"}, {"NP", "number of pens"},
        {"CR", "colour range"}, {"PC", "pen colour"}, {"PU", "pen up"}, {"PA", "plot absolute"},
        {"PR", "plot relative"}, {"TR", "transparency"}, {"LT", "line type"}, {"PW", "pen width"},
        {"PM", "polygon mode"}, {"FP", "fill polygon"}, {"PG", "advance page"}, {"PD", "pen down"},
    };
    auto it = k_names.find(m);
    return it == k_names.end() ? "" : it->second;
}

std::string too_large_to_read() {
    // The item limit is shown in MiB by shifting right 20 bits, so it rounds down.
    return "too large to read (over " + std::to_string(k_max_item_data >> 20) + " MiB, the most one block may hold here)";
}

// Holds the sizes from the last raster or image header so that a following data block can be
// decoded; both stay 0 until a header sets them.
struct RtlState {
    int width = 0, rows = 0;
};

// Writes the escape back as it stood, moving the mnemonic's final letter after its parameters:
// "*rS" with params "640" prints as ESC*r640S. A *bW block is decoded with the row count from the
// last *rT, so a block listed before any *rT reports 0 of 0 rows.
void list_rtl(std::ostringstream& out, const Item& it, RtlState& rtl) {
    std::string seq = it.mnemonic.substr(0, it.mnemonic.size() - 1) + it.params + it.mnemonic.back();
    out << "RTL   ESC" << seq;
    const std::string& m = it.mnemonic;
    if (m == "%X") out << "  universal exit";
    else if (m == "%B") out << "  enter HP-GL/2";
    else if (m == "%A") out << "  enter HP-RTL";
    else if (m == "*tR") out << "  resolution " << it.params << " dpi";
    else if (m == "*rS") { out << "  raster width " << it.params; rtl.width = std::atoi(it.params.c_str()); }
    else if (m == "*rT") { out << "  raster height " << it.params; rtl.rows = std::atoi(it.params.c_str()); }
    else if (m == "*rA") out << "  start raster";
    else if (m == "*rC") out << "  end raster";
    else if (m == "*bM") out << "  compression " << it.params << (it.params == "8" ? " (MMR)" : "");
    else if (m == "&aN") out << "  negative motion " << it.params;
    else if (m == "*bW") {
        out << "  raster block: " << it.data_bytes << " bytes";
        if (!it.data_read()) out << ", " << too_large_to_read();
        else if (it.data.size() >= 4) {
            int w = be_number(it.data, 0, 4);
            G4Image img = decode_g4(std::string_view(it.data).substr(4), w, rtl.rows);
            out << ", width prefix " << w << ", " << it.data.size() - 4 << " bytes MMR, ";
            if (img.too_large) out << "too large to decode";
            else out << img.rows_decoded << " of " << rtl.rows << " rows decode";
        }
    }
    out << "\n";
}

void list_hpgl(std::ostringstream& out, const Item& it) {
    // A PE item prints every decoded step as a line or a move by its pen state, and adds a 7 after
    // PE when the numbers were 7-bit.
    if (it.kind == Item::PE) {
        out << "HPGL  PE" << (it.pe_8bit ? "" : "7") << "  " << it.steps.size() << " points:";
        for (const PeStep& s : it.steps) out << (s.pen_down ? " line " : " move ") << "(" << s.x << "," << s.y << ")";
        out << "\n";
        return;
    }
    out << "HPGL  " << it.mnemonic << printable(it.params);
    const char* name = hpgl_name(it.mnemonic);
    if (*name) out << "  " << name;
    out << "\n";
}

const char* qdpx_name(const Item& it) {
    if (it.opcode == QDPX_JOB) {
        switch (it.sub) {
            case QDPX_PAINT_MODE: return "job / transparency mode";
            case QDPX_COPIES: return "copies";
            case QDPX_MANUAL_OUTPUT: return "manual output";
            case QDPX_RESOLUTION: return "resolution";
            case QDPX_IMAGE_MARK: return "image data bracket";
            case QDPX_IMAGE_PLACEMENT: return "image placement";
            case QDPX_IMAGE_DATA: return "image data (MMR)";
            default: return "job command";
        }
    }
    if (it.opcode == QDPX_ESCAPE) return it.sub == QDPX_POLYGON_16 ? "polygon, 16-bit" : it.sub == QDPX_POLYGON_32 ? "polygon, 32-bit" : "extended record";
    switch (it.opcode) {
        case QDPX_LABEL: return "job label";
        case QDPX_SETUP: return it.sub == SETUP_BLOCK_ITEM ? "set-up block (70 fixed bytes)" : "set-up";
        case QDPX_SETUP_CLOSE_20: case QDPX_SETUP_CLOSE_23: return "set-up";
        case QDPX_PEN_ENTRY: return "pen table entry";
        case QDPX_FILL_PATTERN: return "fill pattern";
        case QDPX_LINE_PATTERN: return "line pattern";
        case QDPX_PEN_WIDTH: return "pen width";
        case QDPX_SELECT_PEN: return "select pen";
        case QDPX_LINE_TYPE: return "line type";
        case QDPX_REQUESTED_PEN: return "requested pen";
        case QDPX_SEGMENT_16: return "segment, 16-bit";
        case QDPX_SEGMENT_32: return "segment, 32-bit";
        case QDPX_MODEL_IDENTITY: return "model identity";
        case QDPX_END_OF_PAGE: return "end of page";
        default: return "record";
    }
}

// The head is the opcode, plus the sub-code for job and escape records, padded so that names line
// up. An image placement stores its width and rows in `img` for the next image-data record to
// decode with; data with no layout known here shows as up to 24 bytes of hex.
void list_qdpx(std::ostringstream& out, const Item& it, RtlState& img) {
    char head[16];
    if (it.opcode == QDPX_JOB || it.opcode == QDPX_ESCAPE) std::snprintf(head, sizeof head, "%02X %02X", it.opcode, it.sub);
    else std::snprintf(head, sizeof head, "%02X   ", it.opcode);
    out << "QDPX  " << head << "  " << qdpx_name(it);
    // Placement data holds four-byte big-endian x, y, width and rows at offsets 0, 4, 8 and 12.
    // Only a record of 26 bytes or more carries the shown size, at 16 and 20.
    if (it.opcode == QDPX_JOB && it.sub == QDPX_IMAGE_PLACEMENT && it.data.size() >= 16) {
        img.width = be_number(it.data, 8, 4);
        img.rows = be_number(it.data, 12, 4);
        out << ": at (" << be_number(it.data, 0, 4) << "," << be_number(it.data, 4, 4) << "), " << img.width << " x " << img.rows;
        if (it.data.size() >= 26) out << " shown " << be_number(it.data, 16, 4) << " x " << be_number(it.data, 20, 4);
    } else if (it.opcode == QDPX_JOB && it.sub == QDPX_IMAGE_DATA) {
        out << ": " << it.data_bytes << " bytes, ";
        // Data left unread because it exceeds the item limit cannot be decoded, so the line ends
        // here.
        if (!it.data_read()) {
            out << too_large_to_read() << "\n";
            return;
        }
        G4Image g = decode_g4(it.data, img.width, img.rows);
        if (g.too_large) out << "too large to decode";
        else out << g.rows_decoded << " of " << img.rows << " rows decode";
    } else if (it.opcode == QDPX_JOB && it.sub == QDPX_COPIES) {
        out << ": \"" << printable(it.data) << "\"";
    } else if (it.opcode == QDPX_LABEL && it.words.size() >= 1) {
        // The first word is the label's length in bytes, and the text follows that word, from byte
        // 2.
        out << ": \"" << printable(it.data.substr(2, it.words[0])) << "\"";
    } else if (it.opcode == QDPX_MODEL_IDENTITY) {
        // A record cut short in the job has no text after its first word.
        out << ": \"" << printable(it.data.size() > 2 ? it.data.substr(2) : std::string()) << "\"";
    } else if (it.opcode == QDPX_SEGMENT_16 || it.opcode == QDPX_SEGMENT_32) {
        // A segment holds four numbers of 2 or 4 bytes each: the start x and y, then the offset. A
        // record shorter than that gets no coordinates.
        int n = it.opcode == QDPX_SEGMENT_16 ? 2 : 4;
        if (it.data.size() >= static_cast<size_t>(4 * n))
            out << ": from (" << be_number(it.data, 0, n) << "," << be_number(it.data, n, n) << ") by (" << be_number(it.data, 2 * n, n)
                << "," << be_number(it.data, 3 * n, n) << ")";
    } else if (it.opcode == QDPX_ESCAPE) {
        int n = it.sub == QDPX_POLYGON_16 ? 2 : 4;
        // A vertex is a pair of n-byte numbers, so 24 bytes of 32-bit polygon data count 3
        // vertices; a partial pair at the end is not counted.
        size_t points = it.data.size() / (2 * n);
        out << ": " << points << " vertices";
        if (points) out << ", first (" << be_number(it.data, 0, n) << "," << be_number(it.data, n, n) << ")";
    } else if (it.opcode == QDPX_FILL_PATTERN && it.words.size() >= 3) {
        out << " " << it.words[0] << " (" << it.words[1] << "x" << it.words[2] << ")";
    } else if (it.opcode == QDPX_PEN_ENTRY && it.words.size() >= 2) {
        out << " pen " << it.words[0] << " grey " << it.words[1];
    } else if (!it.data.empty()) {
        out << ": " << hex(it.data, 24);
    }
    out << "\n";
}

// Offsets: eight hex digits while they fit, as many as they need beyond.
std::string hex_offset(uint64_t at) {
    std::string out;
    // Digits are prepended from the lowest nibble: 0x1A pads to 0000001A, while 0x100000000 takes
    // nine digits.
    do {
        out.insert(out.begin(), "0123456789ABCDEF"[at & 15]);
        at >>= 4;
    } while (at || out.size() < 8);
    return out;
}

// Holds one RtlState for a whole listing, so a Lister must see a job's items in order and serve
// that job alone.
class Lister {
public:
    void header(std::ostringstream& out, uint64_t size, Language language) {
        out << "job: " << size << " bytes, "
            << (language == Language::QDPX ? "QDPX" : language == Language::HPGL ? "PJL + HP-GL/2" : "unknown language") << "\n";
    }

    void item(std::ostringstream& out, const Item& it) {
        out << hex_offset(it.offset) << "  ";
        switch (it.kind) {
            case Item::PJL: out << "PJL   " << printable(it.params) << "\n"; break;
            case Item::HPGL: case Item::PE: list_hpgl(out, it); break;
            case Item::RTL: list_rtl(out, it, rtl_); break;
            case Item::QDPX: list_qdpx(out, it, rtl_); break;
            // `length` counts every junk byte, but only the bytes the reader kept are shown, and
            // at most 24 of those.
            case Item::JUNK: out << "????  " << it.length << " bytes not understood: " << hex(it.data, 24) << "\n"; break;
        }
    }

    void truncated(std::ostringstream& out, uint64_t at, const std::string& truncation) {
        out << hex_offset(at) << "  END   the job is cut short here: this item " << truncation << "\n";
    }

private:
    RtlState rtl_;
};

}  // namespace

// Reads the whole job into memory as items before listing them.
std::string dump_job(const std::string& bytes) { return dump_job(bytes, read_job(bytes)); }

// `bytes` gives only the size in the header; the items come from `j`.
std::string dump_job(const std::string& bytes, const Job& j) {
    std::ostringstream out;
    Lister l;
    l.header(out, bytes.size(), j.language);
    for (const Item& it : j.items) l.item(out, it);
    if (j.truncated) l.truncated(out, j.truncated_at, j.truncation);
    return out.str();
}

DumpResult dump_job(ByteSource& source, const std::function<void(const std::string&)>& emit, const ProgressFn& progress) {
    ItemReader r(source);
    Lister l;
    std::ostringstream out;
    l.header(out, source.size(), r.language());
    Item it;
    // Lines go out in pieces of about 64 KB, so that a listing of any length is never held.
    auto flush = [&](bool always) {
        // Below 65536 buffered bytes nothing goes out until the end. Progress follows each piece,
        // with the reader's position and the job's size.
        if (!always && out.tellp() < 65536) return;
        emit(out.str());
        out.str(std::string());
        if (progress) progress(r.position(), source.size());
    };
    while (r.next(it)) {
        l.item(out, it);
        flush(false);
    }
    // ending_problem is only meaningful after next has returned false. A truncation takes priority
    // over a missing end.
    DumpResult res{r.language(), r.truncated(), r.truncated_at(), r.truncation(), ending_problem(r)};
    if (res.truncated) l.truncated(out, res.truncated_at, res.truncation);
    else if (!res.problem.empty()) out << hex_offset(source.size()) << "  END   the job stops here: " << missing_end_text(r.language()) << "\n";
    flush(true);
    return res;
}

}  // namespace job
