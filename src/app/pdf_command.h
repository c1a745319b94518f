#pragma once

// The headless verb of the program:
//
//   torvela pdf --sample KODE --out FILE [--server URL]
//               [--email E --password-file F]
//
// Builds the same sample report as the record's PDF action (from the report
// rows when the server has any for the sample, from the record otherwise)
// and writes it to FILE. Without --email it uses the session stored by the
// application. Needs no display; prints nothing but errors: one line on
// standard error and a non-zero exit status for a wrong password, an
// unknown sample code, an unreachable server or a path that cannot be
// written. FILE is written under a temporary name in its folder and renamed
// when complete, so a failure leaves no partial file.
namespace PdfCommand
{

// Whether the arguments ask for this verb (argv[1] is "pdf").
bool matches(int argc, char *argv[]);
// Runs the verb in a GUI application of its own on the offscreen platform
// and returns the exit status. Call before any other application object.
int run(int argc, char *argv[]);

} // namespace PdfCommand
