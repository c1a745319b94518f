#pragma once

#include <QLoggingCategory>

// One category for the whole application. Every notable step is one plain
// line; never a password, a token or a whole auth record.
Q_DECLARE_LOGGING_CATEGORY(torvelaLog)

#define TLOG qCDebug(torvelaLog).noquote().nospace()
