// The plothost commands. Each command's file holds its table row: the operands and options
// it takes (usage is made from them, and parsing refuses any other option), what it does,
// and its run function, which returns the exit status; failures throw cli::Error.
#pragma once
#include <string>
#include <vector>

#include "cli.h"

namespace cli {

struct Command {
    const char* name;
    std::vector<const char*> forms;    // what follows the name, one usage line each
    // The options it takes, by name: "!" before the name when the command needs it, and a
    // word after it that names its value in this command's usage ("!-o JOB").
    std::vector<const char*> options;
    const char* about;                 // what it does, for --help
    int (*run)(const Options&);
};

extern const Command k_identify;
extern const Command k_transcript;
extern const Command k_configure;
extern const Command k_record;
extern const Command k_dialog_test;
extern const Command k_plot;
extern const Command k_settings;
extern const Command k_send;
#ifdef PLOTHOST_JOB_TOOLS
extern const Command k_dump;
extern const Command k_preview;
#endif

// plothost --version [--dll PATH]: plothost's version and the driver's identity. Throws Error.
std::string version_text(int argc, char** argv);

// The command's usage: its forms with its options, then what it does.
std::string usage_of(const Command& c);

// Parses argv[from..] for the command; throws Error (status 2) for an option the command
// does not take or one without its value.
Options parse_options(const Command& c, int argc, char** argv, int from);

}  // namespace cli
