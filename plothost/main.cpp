// plothost: plays the CAD host for the driver from a terminal.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/commands.h"

namespace {

const cli::Command k_commands[] = {
    {"identify", "plothost identify [--dll PATH]\n"
                 "  Loads the driver, prints its identity, runs an initialisation and a message load.\n",
     cli::cmd_identify},
    {"transcript", "plothost transcript SCRIPT [--dll PATH] [--dialog SCRIPT]\n"
                   "  Runs a session script (requests, stored records, faults) and prints what the\n"
                   "  driver answered and sent to the host.\n",
     cli::cmd_transcript},
    {"configure", "plothost configure --record FILE [--set NAME=VALUE]... [--dialog SCRIPT] [--dll PATH]\n"
                  "  The configuration-time session: the driver loads FILE (when present), shows its\n"
                  "  main dialog (scripted by --dialog) and stores the record back into FILE.\n",
     cli::cmd_configure},
    {"plot", "plothost plot [DRAWING] -o JOB [--record FILE] [--set NAME=VALUE]... [--dialog SCRIPT] [--allow-dropped]\n"
             "              [--paper NAME] [--scale 1:N] [--origin X,Y] [--pens FILE] [--layout NAME] [--driver-linetypes]\n"
             "              [--fit] [--pages LIST] [--password TEXT] [--rotate auto]\n"
             "  Runs a plot-time session as the host does and writes the printer job (JOB may be\n"
             "  -, a device, or socket://HOST[:PORT] to send it to a printer). Without DRAWING it\n"
             "  plots the built-in sample drawing. --set changes the stored record for this plot\n"
             "  only, by name: paper=A1 (paper=list lists them), length=MM, resolution=DPI,\n"
             "  format=hpgl|qdpx, fill=solid|halftone, media=, finisher=, bin=, copies=, margin=,\n"
             "  label=TEXT, or a raw record field. When the driver or a dialog drops or changes\n"
             "  anything the drawing asked for, the plot fails and writes nothing, unless\n"
             "  --allow-dropped accepts it (with a warning). --paper NAME is --set paper=NAME.\n"
             "  A DRAWING.dxf (Linux) is fitted to the sheet, or placed with --scale 1:N and\n"
             "  --origin X,Y (mm); --layout NAME plots a paper-space layout, --pens FILE maps\n"
             "  colours to pens and widths, --driver-linetypes uses the driver's line types for\n"
             "  matching dash patterns (README: DXF tour). A PDF (Linux) plots each page of\n"
             "  --pages 2-3,5 (all without it) as a job of its own, at 1:1 judged by its ink,\n"
             "  on the smallest paper that holds it unless a paper is given; --fit or --scale\n"
             "  size it, --rotate auto turns it to fit, --pens takes #RRGGBB keys (README: PDF tour).\n",
     cli::cmd_plot},
    {"send", "plothost send JOB --to socket://HOST[:PORT]\n"
             "  Sends a job to a printer's raw port (9100 unless PORT is given) over one TCP\n"
             "  connection, with a progress line; fails when the printer refuses or drops it.\n",
     cli::cmd_send},
    {"settings", "plothost settings [--record FILE] [--set NAME=VALUE]...\n"
                 "  Prints the driver's settings summary and line-type legend.\n",
     cli::cmd_settings},
    {"record", "plothost record show FILE\n"
               "plothost record set FILE NAME=VALUE... [--raw]\n"
               "  Reads or edits a stored configuration (the host's 40-byte record) by setting\n"
               "  name (as plot --set) or raw field; values are checked against what the model's\n"
               "  dialog can produce (--raw stores a record it could not, for tests).\n",
     cli::cmd_record},
    {"dialog-test", "plothost dialog-test SCRIPT [-o FILE] [--shots DIR] [--dll PATH]\n"
                    "  A configuration session (\"session plot\": and then a plot) whose dialogs the\n"
                    "  script works as a user; prints what the user saw and the stored record. The\n"
                    "  Linux build and the real DLL under Wine give the same text for one script.\n",
     cli::cmd_dialog_test},
#ifdef PLOTHOST_JOB_TOOLS
    {"dump", "plothost dump JOB [--job N]\n"
             "  Lists a printer job: PJL lines, HP-GL/2 instructions with polyline numbers as\n"
             "  absolute device coordinates, HP-RTL raster blocks with the rows that decode,\n"
             "  QDPX records by opcode. A file of several jobs (a multi-page plot) is listed\n"
             "  job by job, or only job N.\n",
     cli::cmd_dump},
    {"preview", "plothost preview JOB -o PNG [--dpi N] [--job N]\n"
                "  Draws the sheet a job of either language prints (default 50 dpi). A file of\n"
                "  several jobs gives one picture each (PNG-1.png, PNG-2.png, ...), or only job N.\n",
     cli::cmd_preview},
#endif
};

void usage(FILE* to) {
    std::fputs("usage: plothost COMMAND [OPTIONS]   (plothost COMMAND --help for details)\n\ncommands:\n", to);
    for (const cli::Command& c : k_commands) std::fprintf(to, "  %s", c.usage);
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
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        usage(stdout);
        return 0;
    }
    for (const cli::Command& c : k_commands) {
        if (name != c.name) continue;
        if (wants_help(argc, argv)) {
            std::fputs(c.usage, stdout);
            return 0;
        }
        try {
            return c.run(cli::parse_options(argc, argv, 2));
        } catch (const cli::Error& e) {
            std::fprintf(stderr, "plothost %s: %s\n", c.name, e.what());
            if (e.status == 2) std::fprintf(stderr, "usage: %s", c.usage);
            return e.status;
        } catch (const std::bad_alloc&) {
            // plothost keeps a whole job in memory to check it before writing it; a job of
            // gigabytes (a photograph across a long roll) does not fit a 32-bit process.
            std::fprintf(stderr, "plothost %s: out of memory (plothost holds the whole job in memory); nothing written\n", c.name);
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plothost %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "plothost: unknown command '%s'\n\n", name.c_str());
    usage(stderr);
    return 2;
}
