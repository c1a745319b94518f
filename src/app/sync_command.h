#pragma once

// The headless synchronisation, for a systemd timer or a script:
//
//   torvela sync [--server URL] [--email E --password-file F]
//
// Runs one synchronisation of the local copy with the same engine as the
// window: the master tables and the records are pulled, then the records
// waiting for upload are sent. It signs in with the e-mail and the first
// line of the password file, or uses the session the window stored. The
// local copy is the window's (under XDG_DATA_HOME). Needs no display and
// prints nothing but errors; ends with 0 when the run completed and nothing
// of the account stays waiting. A failure is one line on standard error and
// a non-zero end: 1 the run failed (no server, wrong password, a collection
// that could not be read) or waiting rows got no answer from the server
// ("N waiting rows were not sent, ..."; the next run sends them), 2 the
// command line is wrong, 3 a window or another run has the local copy open
// (the run refuses rather than waits, so a timer never piles up runs).
// 4: records stay waiting for a person, one line each: "{sample code}: the
// server refused it: {reason}" (or a photo or target pest of it), or
// "{sample code}: in conflict with the server's record ..." (resolved in the
// window's My Sampling).
namespace SyncCommand
{

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitBusy = 3;
constexpr int ExitHeld = 4;

// Whether the arguments ask for this verb (argv[1] is "sync").
bool matches(int argc, char *argv[]);
// Runs the verb in a window-less application of its own and returns the
// exit status. Call before any other application object.
int run(int argc, char *argv[]);

} // namespace SyncCommand
