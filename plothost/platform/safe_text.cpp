/*
 * Turns arbitrary bytes into printable one-line text and finds the first byte that breaks UTF-8,
 * both by stepping through the text with sequence_at.
 */
#include "safe_text.h"

#include <cstdio>

namespace platform {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t sequence_at(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // C3 A9 gives 2; C3 41 gives 0, as 41 lacks the 10xxxxxx continuation bits; C0, C1 and F5 and
    // above give 0.
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string quoted(const std::string& bytes, size_t max) {
    std::string out;
    size_t i = 0;
    // max is tested only where a sequence starts, so a sequence begun before it is kept whole.
    for (; i < bytes.size() && i < max;) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t n = sequence_at(bytes, i);
        if (n > 1) {
            out.append(bytes, i, n);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
            n = 1;
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
            n = 1;
        }
        i += n;
    }
    if (i < bytes.size()) out += "...";
    return out;
}

size_t invalid_utf8_at(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = sequence_at(text, i);
        if (!n) return i;
        i += n;
    }
    return std::string::npos;
}

}  // namespace platform
