/*
 * Answers the program's informational options before any application object or display exists.
 * helpText builds the usage text as one literal. handleInfoOption looks only at the first
 * argument: it prints either the version or that text to standard output and hands back the exit
 * status the caller should end with. Any other first argument, or none at all, gives no value, so
 * the caller goes on to its verbs or to the window.
 */
#include "app/command_line.h"

#include <QByteArray>

#include <cstdio>

namespace CommandLine
{

QString helpText()
{
    // Adjacent literals join into one string at compile time, so nothing is assembled at run time.
    // Verbs, options or exit statuses changed elsewhere are not picked up here and must be edited
    // in this text by hand.
    return QStringLiteral("Usage: torvela [VERB [OPTIONS]]\n"
                          "\n"
                          "TORVELA records and follows the surveillance of quarantine plant pests. Without a\n"
                          "verb it opens the window; a second start brings the running window to the front.\n"
                          "\n"
                          "Verbs (no display needed; they print nothing but errors, and a failure is one line\n"
                          "on standard error and a non-zero exit status):\n"
                          "\n"
                          "  torvela sync [--server URL] [--email E --password-file F]\n"
                          "      One synchronisation of the local copy, as the window's sync button does:\n"
                          "      pulls the master data and records, then uploads the records waiting to be\n"
                          "      sent. Refuses (exit status 3) while a window or another run has the local\n"
                          "      copy open. Records left waiting, refused by the server or in conflict with\n"
                          "      its record, are named one line each (exit status 4).\n"
                          "\n"
                          "  torvela export --year YEAR --kind report|rekap --out FILE [--server URL]\n"
                          "                 [--email E --password-file F]\n"
                          "      Writes the yearly report or recap workbook (XLSX) the reports page writes.\n"
                          "\n"
                          "  torvela pdf --sample KODE --out FILE [--server URL] [--email E --password-file F]\n"
                          "      Writes the PDF report of one field sample.\n"
                          "\n"
                          "Options of the verbs:\n"
                          "  --server URL         the server (default: POCKETBASE_URL, else the .env beside\n"
                          "                       the program, else the built-in address); plain http only\n"
                          "                       to this computer unless TORVELA_ALLOW_INSECURE_HTTP=1\n"
                          "  --email E            sign in as this account for this run only ...\n"
                          "  --password-file F    ... with the first line of file F as the password\n"
                          "                       (without both, the session the window stored is used)\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help           show this text\n"
                          "  -v, --version        show the version\n"
                          "\n"
                          "Exit status of the verbs: 0 done, 1 failed, 2 wrong command line, 3 (sync) the\n"
                          "local copy is in use, 4 (sync) records stay waiting.\n"
                          "\n"
                          "Files: the local copy is kept in $XDG_DATA_HOME/TORVELA/TORVELA/databases\n"
                          "(XDG_DATA_HOME defaults to ~/.local/share); photos in the documents folder.\n"
                          "Both are readable by this user only.\n");
}

std::optional<int> handleInfoOption(int argc, char *argv[], const char *version)
{
    // With only the program name there is no argv[1] to read, so nothing is answered and the
    // caller decides what runs.
    if (argc < 2)
        return std::nullopt;
    // Only argv[1] is compared, so an info option placed after a verb, as in "torvela export
    // --help", is not answered here and is left to that verb's own parsing.
    const QByteArray first(argv[1]);
    if (first == "--version" || first == "-v") {
        std::printf("torvela %s\n", version);
        return 0;
    }
    if (first == "--help" || first == "-h") {
        // Converted with toLocal8Bit so the text follows the console's encoding, and passed
        // through %s so a percent sign in the text could never be read as a format.
        std::printf("%s", helpText().toLocal8Bit().constData());
        return 0;
    }
    return std::nullopt;
}

} // namespace CommandLine
