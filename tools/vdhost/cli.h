// tools/vdhost/cli.h: the tools' command lines, through CLI11 (Debian's libcli11-dev).
//
// Each tool describes its commands and their options on a CLI::App, one subcommand per command,
// and hands it to parseCommandLine, which gives every tool the same behaviour: `TOOL help
// [COMMAND]`, `TOOL --help` and `TOOL COMMAND --help` print the generated help on stdout (exit
// 0); no command at all prints it on stderr (exit 2); every other malformed command line ends
// with one line on stderr through die() and exit code 2 (Exit::usage).
#pragma once

// g++ 12 warns of a null dereference inside CLI11's own string splitting (in a sanitizer build),
// where there is none; the warning is off for CLI11's code only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#pragma GCC diagnostic pop

namespace vdhost
{

// A number from `lo` to `hi` (both inclusive) and finite; with infinite bounds, any finite
// number. Read as strtod reads it, for whole-number options too (a fraction is then refused):
// add it with ->transform(), which hands the option the number as read (->check() would not).
// CLI11's own Range lets a NaN through and prints its bounds with six decimals.
CLI::Validator within(double lo, double hi);

// Parses argv into `app` (which must name the program, e.g. "vdhost"). Returns when a command
// is to be run, with its subcommand parsed; every other case ends the program as above. Adds
// the "help" command itself.
void parseCommandLine(CLI::App& app, int argc, char** argv);

} // namespace vdhost
