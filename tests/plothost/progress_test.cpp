// The progress line of long commands: on a terminal only, never with --quiet, and what it says.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/progress.h"

namespace {

// Flushes and rewinds the temporary file, then reads back everything the progress wrote to it.
std::string written(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

TEST(Progress, ShownOnATerminalOnlyAndNeverWhenQuiet) {
    struct Case {
        bool terminal, quiet, shown;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const Case& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        {
            // With a zero duration argument, the single update below is drawn at once whenever the
            // line is shown at all.
            cli::Progress p("dump", c.quiet, f, c.terminal, "bytes", std::chrono::milliseconds(0));
            p.update(5000000, 10000000);
        }  // the line is cleared when the progress ends
        const std::string out = written(f);
        std::fclose(f);
        if (!c.shown) {
            EXPECT_EQ(out, "") << c.terminal << c.quiet;
            continue;
        }
        // The line starts with '\r'; 5000000 of 10000000 bytes is shown in decimal units as 5.0 MB
        // of 10 MB (50%), with the rate after the comma left unchecked.
        EXPECT_EQ(out.rfind("\rdump: 5.0 MB of 10 MB (50%), ", 0), 0u) << out;
        const std::string line = out.substr(1, out.find('\r', 1) - 1);
        // Ending the progress writes '\r', as many spaces as the line had, and '\r' again,
        // blanking it.
        EXPECT_EQ(out.substr(1 + line.size()), "\r" + std::string(line.size(), ' ') + "\r");
    }
}

TEST(Progress, Lines) {
    struct Case {
        const char* what;
        const char* unit;
        uint64_t done, total;
        double seconds;
        const char* line;
    } cases[] = {
        {"send", "bytes", 1900000000, 3800000000, 10, "send: 1.9 GB of 3.8 GB (50%), 190 MB/s"},
        {"dump", "bytes", 5000000000, 6000000000, 0, "dump: 5.0 GB of 6.0 GB (83%)"},
        {"plot", "bands", 3, 12, 1.5, "plot: 3 bands of 12 bands (25%), 2 bands/s"},
        {"send", "bytes", 512, 0, 2, "send: 512 bytes, 256 bytes/s"},
    };
    // Worked cases: 1.9e9 bytes in 10 s gives 190 MB/s; 0 seconds drops the rate; 5/6 is shown as
    // 83%; 3 bands in 1.5 s is 2 bands/s; a total of 0 drops the "of" part and the percentage.
    for (const Case& c : cases) EXPECT_EQ(cli::Progress::line(c.what, c.unit, c.done, c.total, c.seconds), c.line);
}

}  // namespace
