// plothost: plays the CAD host for the driver from a terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <vector>
#endif

#include "cli/commands.h"
#include "platform/file_names.h"

namespace {

const cli::Command* const k_commands[] = {
    &cli::k_identify, &cli::k_transcript, &cli::k_configure, &cli::k_plot, &cli::k_send, &cli::k_settings, &cli::k_record,
    &cli::k_dialog_test,
#ifdef PLOTHOST_JOB_TOOLS
    &cli::k_dump, &cli::k_preview,
#endif
};

void usage(FILE* to) {
    std::fputs("usage: plothost COMMAND [OPTIONS]   (plothost COMMAND --help for details)\n"
               "       plothost --version [--dll PATH]\n\ncommands:\n", to);
    for (const cli::Command* c : k_commands) std::fprintf(to, "  %s", cli::usage_of(*c).c_str());
#ifdef _WIN32
    std::fputs("\nplothost.exe loads wfdrv_s.dll: beside it, in the build tree it came from, or --dll PATH.\n", to);
#else
    std::fputs("\nWithout --dll the driver linked into plothost is used.\n", to);
#endif
}

bool wants_help(int argc, char** argv) {
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Transcripts must be byte-identical to the Linux ones: no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
#ifdef _WIN32
    // Arguments as the user typed them (UTF-16), held as UTF-8 like every text here: the C
    // library's argv is in the ANSI code page, which spells few of the names a user can
    // type. What plothost prints is UTF-8 too, so a console is told so while it runs.
    std::string bad_argument;
    static std::vector<std::string> typed = platform::utf8_arguments(bad_argument);
    if (!bad_argument.empty()) {
        std::fprintf(stderr, "plothost: %s\n", bad_argument.c_str());
        return 2;
    }
    static std::vector<char*> typed_argv;
    for (std::string& a : typed) typed_argv.push_back(a.data());
    typed_argv.push_back(nullptr);
    argc = static_cast<int>(typed.size());
    argv = typed_argv.data();
    static const UINT console_page = GetConsoleOutputCP();
    if (console_page && console_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit([] { SetConsoleOutputCP(console_page); });
#endif
    if (argc < 2) {
        std::fputs("plothost: no command given (plothost --help lists the commands)\n", stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        usage(stdout);
        return 0;
    }
    if (name == "--version") {
        try {
            std::fputs(cli::version_text(argc, argv).c_str(), stdout);
            return 0;
        } catch (const cli::Error& e) {
            std::fprintf(stderr, "plothost --version: %s\n", e.what());
            return e.status;
        }
    }
    for (const cli::Command* command : k_commands) {
        const cli::Command& c = *command;
        if (name != c.name) continue;
        if (wants_help(argc, argv)) {
            std::fputs(cli::usage_of(c).c_str(), stdout);
            return 0;
        }
        try {
            const int status = c.run(cli::parse_options(c, argc, argv, 2));
            // What a command printed is part of its result: a full disk or a closed pipe
            // behind standard output is a failure, not a success.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw cli::Error("cannot write to standard output: " + std::string(std::strerror(errno)));
            return status;
        } catch (const cli::OptionRefused& e) {
            std::fprintf(stderr, "plothost %s: %s\n", c.name, e.what());
            return e.status;
        } catch (const cli::Error& e) {
            // A usage error is one line that says how to get the whole usage.
            if (e.status == 2 && !std::strstr(e.what(), "--help"))
                std::fprintf(stderr, "plothost %s: %s (plothost %s --help)\n", c.name, e.what(), c.name);
            else std::fprintf(stderr, "plothost %s: %s\n", c.name, e.what());
            return e.status;
        } catch (const delivery::Failure& e) {
            // Exit 3: every byte went but the printer did not confirm; it may still print.
            std::fprintf(stderr, "plothost %s: %s\n", c.name, e.what());
            return e.unconfirmed ? 3 : 1;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "plothost %s: out of memory; nothing written\n", c.name);
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plothost %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "plothost: unknown command '%s' (plothost --help lists the commands)\n", name.c_str());
    return 2;
}
