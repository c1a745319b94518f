/*
 * Turns one sync run's held rows and unsent count into Indonesian text for the user. heldLines
 * gives one line per held row and one more for the unsent rows, and heldSummary folds both into a
 * single sentence. Neither changes the outcome.
 */
#include "core/network/sync_outcome.h"

namespace
{

// Gives the words placed between a row's sample code and "ditolak server", trailing space
// included, so a refused photo or link is named in its line. A record itself gets an empty prefix,
// giving "kode: ditolak server: reason".
QString partText(HeldRecord::Part part)
{
    switch (part) {
    case HeldRecord::Photo:
        return QStringLiteral("foto ");
    case HeldRecord::Link:
        return QStringLiteral("target OPT ");
    case HeldRecord::Record:
        break;
    }
    return {};
}

} // namespace

QStringList SyncOutcome::heldLines() const
{
    QStringList lines;
    for (const HeldRecord &h : held) {
        // A conflict line carries no server reason and sends the user to choose a version. Every
        // other kind falls to the refusal line.
        if (h.kind == HeldRecord::Conflict)
            lines << QStringLiteral("%1: konflik dengan data di server; pilih versi yang disimpan di Sampling Saya")
                         .arg(h.sampleCode);
        else
            lines << QStringLiteral("%1: %2ditolak server: %3").arg(h.sampleCode, partText(h.part), h.reason);
    }
    // Only the first failure's text is kept in notSentError, so a single line covers all unsent
    // rows.
    if (notSent > 0)
        lines << QStringLiteral("%1 data belum terkirim karena server tidak menjawab (%2); dicoba lagi pada "
                                "sinkronisasi berikutnya")
                     .arg(notSent)
                     .arg(notSentError);
    return lines;
}

QString SyncOutcome::heldSummary() const
{
    if (allUploaded())
        return {};
    // A sample code is listed once even when both its record and a photo are held: held rows A, A,
    // B give "2 data belum terkirim: A, B", in first-seen order.
    QStringList codes;
    for (const HeldRecord &h : held)
        if (!codes.contains(h.sampleCode))
            codes << h.sampleCode;
    QStringList parts;
    if (!codes.isEmpty())
        parts << QStringLiteral("%1 data belum terkirim: %2").arg(codes.size()).arg(codes.join(QStringLiteral(", ")));
    if (notSent > 0)
        parts << QStringLiteral("%1 data menunggu karena server tidak menjawab").arg(notSent);
    return QStringLiteral("Sinkronisasi selesai, tetapi ") + parts.join(QStringLiteral("; "));
}
