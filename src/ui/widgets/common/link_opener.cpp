/*
 * Lets only absolute http and https addresses with a host reach the system opener, first swapping
 * a file address of the app's own server for one that carries a file token. open() throws on any
 * refusal or failed launch. openOrReport() wraps open(), logs any exception's text and shows it in
 * an error snack bar when the context widget still exists.
 */
#include "ui/widgets/common/link_opener.h"

#include "core/network/pocketbase_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "ui/widgets/common/snack_bar.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

namespace
{
// A function-local static, so the hook exists on first use; while it is empty, open() falls back
// to QDesktopServices::openUrl.
std::function<bool(const QUrl &)> &systemOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

QUrl LinkOpener::webAddress(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme such as "example.com/x" is relative, and "mailto:a@b" has no host, so
    // both are refused even though they parse.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return url;
}

QCoro::Task<void> LinkOpener::open(QString address)
{
    QUrl url = webAddress(address);
    if (url.isEmpty())
        throw AppException(QStringLiteral("Could not launch %1").arg(address));
    PocketBaseService &service = PocketBaseService::instance();
    // The token is requested only once the service is initialized; a failing token request
    // propagates out of open() unchanged.
    if (service.isInitialized() && service.client()->isOwnFileUrl(url))
        url = co_await service.client()->withFileToken(url);
    const auto &opener = systemOpener();
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        throw AppException(QStringLiteral("Could not launch %1").arg(address));
}

QCoro::Task<bool> LinkOpener::openOrReport(QWidget *context, QString address, QString failureText)
{
    // The context widget may be destroyed while open() awaits the token; the guard then turns null
    // and the snack bar is skipped.
    QPointer<QWidget> guard(context);
    QString error;
    try {
        co_await open(address);
        co_return true;
    } catch (const AppException &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    TLOG << "LinkOpener: " << error;
    if (guard) {
        QString text = failureText;
        text.replace(QStringLiteral("{error}"), error);
        SnackBar::show(guard, text, SnackBar::Error);
    }
    co_return false;
}

void LinkOpener::setSystemOpener(std::function<bool(const QUrl &)> opener)
{
    systemOpener() = std::move(opener);
}
