#pragma once

#include <QString>

#include <optional>

// The program's own options, answered before any window or display:
// `torvela --version` (-v) and `torvela --help` (-h), which lists every
// verb with its arguments.
namespace CommandLine
{

// The whole --help text.
QString helpText();

// When argv[1] is --help/-h or --version/-v: prints the answer and returns
// the exit status; otherwise nothing.
std::optional<int> handleInfoOption(int argc, char *argv[], const char *version);

} // namespace CommandLine
