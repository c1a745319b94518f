#pragma once

// The headless verb of the program, for administrators who schedule
// exports:
//
//   torvela export --year YEAR --kind report|rekap --out FILE
//                  [--server URL] [--email E --password-file F]
//
// It signs in with the e-mail and the first line of the password file, or
// uses the session the application stored when no e-mail is given; then it
// writes the same workbook the reports page writes to FILE. It needs no
// display, prints nothing but errors, and ends with 0. Any failure is one
// line on standard error and a non-zero end (1: the export failed, 2: the
// command line is wrong), and leaves no partial file.

// True when the arguments ask for the verb (the first argument is "export").
bool isExportCommand(int argc, char *argv[]);

// Runs the verb to its end and answers the exit code. Builds its own
// (window-less) application object.
int runExportCommand(int argc, char *argv[]);
