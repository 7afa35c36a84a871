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

// Text from the command line as UTF-8. On Windows the C library hands main() its
// arguments in the ANSI code page ("Año" as 41 F1 6F), which is what file names stay in;
// a text that is not a file name (a job label) is turned into UTF-8 here. On Linux the
// text is returned as it is.
std::string command_line_text(const std::string& arg);

#ifdef _WIN32
// "" when every argument came through the ANSI code page unchanged; else why not, naming
// the first character the code page cannot spell (the C library would have handed main()
// a '?' or a look-alike in its place).
std::string arguments_not_in_code_page();
#endif

}  // namespace platform
