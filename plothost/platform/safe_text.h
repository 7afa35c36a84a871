// Bytes from a file or the user, fit for a one-line message on a terminal.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Printable ASCII and whole UTF-8 sequences as they are, every other byte as \xNN, cut
// after `max` bytes with "...".
std::string quoted(const std::string& bytes, size_t max = 80);

// The first byte offset that is not part of valid UTF-8, or npos.
size_t invalid_utf8_at(const std::string& text);

}  // namespace platform
