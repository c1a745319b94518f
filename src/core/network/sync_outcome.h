#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A row the upload of a synchronisation run left waiting for a reason that
// needs a person: the server refused it, or it is in conflict with the
// server's record under its id. The record's photos and links wait with it
// and are not listed on their own; a photo or link refused while its record
// went up is.
struct HeldRecord {
    enum Kind {
        Refused,  // the server answered the upload with a refusal
        Conflict, // the server's record under the id changed since this device first sent it
    };
    enum Part { Record, Photo, Link };
    Kind kind = Refused;
    Part part = Record;
    QString idLap;      // the field record's local key
    QString sampleCode; // its sample code (the key when it has none)
    QString reason;     // the server's reason, or what changed there
};

// How one synchronisation run ended.
//
// A run that completed may still leave rows waiting: `held` lists those that
// need a person (refused, in conflict), `notSent` counts those whose upload
// got no answer from the server (no connection, the server gone during the
// run: the next run tries them again), with the first such failure in
// `notSentError`. allUploaded() says whether everything went up.
struct SyncOutcome {
    enum Kind { Completed, Failed, AlreadyRunning };
    Kind kind = Completed;
    // The failure's text (empty unless Failed).
    QString error;
    QList<HeldRecord> held;
    int notSent = 0;
    QString notSentError;

    bool succeeded() const { return kind == Completed; }
    bool failed() const { return kind == Failed; }
    bool allUploaded() const { return held.isEmpty() && notSent == 0; }

    // For the window (Indonesian): one line per held row, "{kode}: ditolak
    // server: {reason}" or "{kode}: konflik dengan data di server", then one
    // line for the rows not sent; empty when everything went up.
    QStringList heldLines() const;
    // One sentence for a snack bar or a notification: how many rows stayed
    // and the sample codes of the held ones; empty when everything went up.
    QString heldSummary() const;
};
