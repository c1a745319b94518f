#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>

class QWidget;

// The one place that decides what may go to the system opener.
//
// Only http and https addresses are opened. A file address of our own
// server gets a short-lived file token first (protected file fields are
// served only with one). Everything else (file:, javascript:, no scheme,
// text that is no address) is refused and never reaches the opener.
//
//   co_await LinkOpener::openOrReport(this, address, QStringLiteral("Tidak dapat membuka link"));
class LinkOpener
{
public:
    // Parsed address when `address` is an absolute http(s) address with a
    // host; an empty QUrl otherwise.
    static QUrl webAddress(const QString &address);
    static bool isWebAddress(const QString &address) { return !webAddress(address).isEmpty(); }

    // Opens `address`; throws AppException("Could not launch {address}")
    // when it is refused or the system cannot open it, and passes on a
    // failed file-token request.
    static QCoro::Task<void> open(QString address);

    // open(), and on failure a red snack bar in the window of `context`
    // (when it still exists): `failureText` as it stands, or, when it holds
    // "{error}", with the failure's text in its place. True when opened.
    static QCoro::Task<bool> openOrReport(QWidget *context, QString address, QString failureText);

    // Replaces QDesktopServices::openUrl (tests); an empty function restores it.
    static void setSystemOpener(std::function<bool(const QUrl &)> opener);
};
