/*
 * Runs a line-oriented script against the simulated Host and builds a text transcript. Each line
 * loses everything after '#', and its first word picks the action. descriptor, store and fault
 * list or change host state directly. config, plot and image build a Packet and send it through
 * host.config or host.plot. The transcript then records the line, word 0 after the call, the byte
 * ranges the driver changed and the events the call added. Image requests keep their ImageSource
 * in the caller's ScriptImages, and malformed lines throw ScriptError naming the line.
 */
#include "session_script.h"
#include "config/config_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "image_source.h"

namespace sim {

namespace {

std::string escaped(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        // Only newline, carriage return and ESC are escaped; every other byte, non-ASCII UTF-8
        // included, is copied as is.
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == 27) out += "\\e";
        else out += c;
    }
    return out;
}

std::string hex(const uint8_t* p, size_t n) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        // Each byte becomes two uppercase hex digits, with single spaces between bytes and none
        // before the first. b holds " XX" and its terminator.
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        out += b;
    }
    return out;
}

void set_field(Packet& p, const std::string& field, int line) {
    // The '@' must come before the '=', as in i16@4=1.
    size_t at = field.find('@'), eq = field.find('=');
    if (at == std::string::npos || eq == std::string::npos || eq < at)
        throw ScriptError("line " + std::to_string(line) + ": field '" + field + "' is not TYPE@OFFSET=VALUE");
    std::string type = field.substr(0, at);
    int off = std::atoi(field.substr(at + 1, eq - at - 1).c_str());
    std::string value = field.substr(eq + 1);
    // strtoll with base 0 accepts decimal, 0x hex and leading-0 octal, so i16@4=0x10 stores 16.
    // The cast then keeps only the field's width.
    long long iv = std::strtoll(value.c_str(), nullptr, 0);
    if (type == "u8") p.set_u8(off, static_cast<uint8_t>(iv));
    else if (type == "i16") p.set_i16(off, static_cast<int16_t>(iv));
    else if (type == "i32") p.set_i32(off, static_cast<int32_t>(iv));
    else if (type == "f64") p.set_f64(off, std::strtod(value.c_str(), nullptr));
    else throw ScriptError("line " + std::to_string(line) + ": unknown field type '" + type + "'");
}

// Lists the byte ranges of the packet that the request changed.
void changed_ranges(std::ostringstream& out, const std::vector<uint8_t>& before, const Packet& after) {
    size_t n = before.size();
    for (size_t i = 0; i < n;) {
        if (before[i] == after.data()[i]) { ++i; continue; }
        size_t j = i;
        while (j < n && (before[j] != after.data()[j] || (j + 1 < n && before[j + 1] != after.data()[j + 1]))) ++j;
        out << "  +" << i << ": " << hex(after.data() + i, j - i) << "\n";
        i = j;
    }
}

void list_events(std::ostringstream& out, const Host& host, size_t from) {
    // Starting at from lists only the events that this request added.
    for (size_t i = from; i < host.events.size(); ++i) {
        const Event& e = host.events[i];
        switch (e.kind) {
            case Event::CONSOLE: out << "  console \"" << escaped(cp1252_to_utf8(e.bytes)) << "\"\n"; break;
            case Event::SEND_DIRECT: out << "  send-direct \"" << escaped(e.bytes) << "\"\n"; break;
            case Event::WRITE_BYTES:
                out << "  write(" << e.args[0] << "," << e.args[1] << ",*," << e.args[2] << "," << e.args[3] << ") -> " << e.result << "\n"
                    << hex_lines(e.bytes, "    ");
                break;
            case Event::LOAD_CONFIG: out << "  load-config(" << e.args[0] << ") -> " << e.result << "\n"; break;
            case Event::SAVE_CONFIG:
                out << "  save-config(" << e.args[0] << ") -> " << e.result << "\n" << hex_lines(e.bytes, "    ");
                break;
            case Event::JOB_HANDLE: out << "  job-handle(" << e.args[0] << "," << e.args[1] << ") -> " << e.result << "\n"; break;
        }
    }
}

void list_descriptor(std::ostringstream& out, const uint8_t* d) {
    // The descriptor is copied into a string, so masking leaves the host's own bytes untouched.
    std::string bytes(reinterpret_cast<const char*>(d), 504);
    std::memset(&bytes[410], 0xAA, 8);  // handler addresses differ between builds
    out << "descriptor (handler addresses shown as AA)\n" << hex_lines(bytes, "  ");
}

uint8_t hex_nibble(char c, int line) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw ScriptError("line " + std::to_string(line) + ": bad hex digit");
}

void set_store(Host& host, std::istringstream& in, int line) {
    std::string digits, word;
    while (in >> word) digits += word;
    // Words are joined first, so blanks may split the hex anywhere. Exactly two digits are needed
    // per record byte.
    if (digits.size() != 2 * CONFIG_RECORD_SIZE) throw ScriptError("line " + std::to_string(line) + ": store needs 40 bytes of hex");
    // The first digit of each pair is the high nibble.
    for (int i = 0; i < CONFIG_RECORD_SIZE; ++i) host.store.record[i] = hex_nibble(digits[2 * i], line) << 4 | hex_nibble(digits[2 * i + 1], line);
    host.store.present = true;
}

void set_fault(Host& host, const std::string& what, int line) {
    // "none" resets every fault. The other words set one field and keep the rest, so faults given
    // on several lines add up.
    if (what == "none") host.faults = Faults{};
    else if (what == "load") host.faults.fail_load = true;
    else if (what == "save") host.faults.fail_save = true;
    else if (what.rfind("write=", 0) == 0) host.faults.fail_write_at = std::atoi(what.c_str() + 6);
    else if (what.rfind("handle=", 0) == 0) host.faults.job_handle = std::atoi(what.c_str() + 7);
    else throw ScriptError("line " + std::to_string(line) + ": unknown fault '" + what + "'");
}

// "image X0 Y0 X1 Y1 [PICTURE] [KEY=VALUE ...]": the request-52 packet. PICTURE is colour
// (the default), mono or a file name; the keys are w and h (picture size, 64 x 48 by
// default), kind, depth, transparent, index, stop, fail and delta (the ImageSpec and
// ReplyFaults fields). Throws std::runtime_error for a malformed line.
Packet script_image_packet(const std::string& args, ScriptImages& images) {
    std::istringstream in(args);
    ImageSpec layout;
    // The four coordinates are required. After them, a word without '=' names the picture, with
    // the last one winning, and key values are read with atoi.
    if (!(in >> layout.x0 >> layout.y0 >> layout.x1 >> layout.y1)) throw std::runtime_error("image needs X0 Y0 X1 Y1");
    std::string picture = "colour", word;
    int32_t w = 64, h = 48;
    ReplyFaults faults;
    while (in >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            picture = word;
            continue;
        }
        const std::string key = word.substr(0, eq);
        const int32_t v = std::atoi(word.c_str() + eq + 1);
        if (key == "w") w = v;
        else if (key == "h") h = v;
        else if (key == "kind") layout.kind = v;
        else if (key == "depth") layout.depth = static_cast<int16_t>(v);
        else if (key == "transparent") layout.transparent = static_cast<int16_t>(v);
        else if (key == "index") layout.colour_index = static_cast<int16_t>(v);
        else if (key == "stop") faults.stop_at = v;
        else if (key == "fail") faults.fail_at = v;
        else if (key == "delta") faults.pixel_delta = v;
        else throw std::runtime_error("unknown image key '" + key + "'");
    }
    // The product is taken in 64 bits so large sizes cannot wrap: 2000 x 2000 passes, while 2001 x
    // 2000 is refused.
    if (w <= 0 || h <= 0 || int64_t(w) * h > 4000000) throw std::runtime_error("image size out of range");
    Picture pic;
    std::string error;
    if (picture == "colour") pic = synthetic_colour(w, h);
    else if (picture == "mono") pic = synthetic_monochrome(w, h);
    else if (!load_picture(picture, pic, error)) throw std::runtime_error(error);
    // The source is stored in images and its faults are set before the packet is built from it.
    images.sources.push_back(std::make_unique<ImageSource>(std::move(pic)));
    images.sources.back()->faults = faults;
    return images.sources.back()->request_packet(layout);
}

// A raster image request (52) whose callbacks the simulator's image source answers.
Packet image_packet(std::istringstream& in, int line, ScriptImages& images) {
    std::string rest;
    std::getline(in, rest);
    try {
        return script_image_packet(rest, images);
    } catch (const std::runtime_error& e) {
        // Errors from the image line are rethrown with the line number, like the script's other
        // errors.
        throw ScriptError("line " + std::to_string(line) + ": " + e.what());
    }
}

}  // namespace

std::string hex_lines(const std::string& bytes, const std::string& indent) {
    std::string out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The last line holds whatever is left, so 40 bytes give lines of 16, 16 and 8; empty input
    // gives an empty string.
    for (size_t i = 0; i < bytes.size(); i += 16) out += indent + hex(p + i, bytes.size() - i < 16 ? bytes.size() - i : 16) + "\n";
    return out;
}

std::string run_session_script(Host& host, const std::string& script, ScriptImages& images) {
    std::ostringstream out;
    std::istringstream lines(script);
    std::string text;
    int line = 0;
    while (std::getline(lines, text)) {
        ++line;
        size_t hash = text.find('#');
        // The cut applies anywhere, even inside a field value. Blank and comment-only lines still
        // count toward line numbers.
        if (hash != std::string::npos) text.resize(hash);
        std::istringstream in(text);
        std::string verb;
        if (!(in >> verb)) continue;
        if (verb == "descriptor") { list_descriptor(out, host.descriptor()); continue; }
        if (verb == "store") { set_store(host, in, line); continue; }
        if (verb == "fault") {
            std::string what;
            in >> what;
            set_fault(host, what, line);
            continue;
        }
        if (verb != "config" && verb != "plot" && verb != "image") throw ScriptError("line " + std::to_string(line) + ": unknown verb '" + verb + "'");
        // config and plot start from Packet(0) and then take the request code into word 0 as a
        // 16-bit value.
        Packet p = verb == "image" ? image_packet(in, line, images) : Packet(0);
        if (verb != "image") {
            int code = 0;
            if (!(in >> code)) throw ScriptError("line " + std::to_string(line) + ": missing request code");
            p.set_i16(0, static_cast<int16_t>(code));
            std::string field;
            while (in >> field) set_field(p, field, line);
        }
        // The byte snapshot and event count taken before the call limit the transcript to what
        // this request changed.
        std::vector<uint8_t> before(p.data(), p.data() + p.size());
        size_t first_event = host.events.size();
        if (verb == "config") host.config(p);
        else host.plot(p);
        // The echoed text is the line after comment removal. Word 0 is read after the call, so it
        // shows what the driver left there.
        out << "> " << text << "\n  word0 = " << p.i16(0) << "\n";
        changed_ranges(out, before, p);
        list_events(out, host, first_event);
    }
    return out.str();
}

}  // namespace sim
