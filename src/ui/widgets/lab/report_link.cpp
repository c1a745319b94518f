/*
 * Opens report addresses only after checking that they parse strictly as http or https URLs with a
 * host.
 */
#include "ui/widgets/lab/report_link.h"

#include "core/utils/app_log.h"

#include <QDesktopServices>
#include <QUrl>

bool ReportLink::isAllowed(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased first, so an upper-case HTTPS also passes.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QCoro::Task<bool> ReportLink::open(QString address)
{
    if (!isAllowed(address)) {
        TLOG << "ReportLink: refused to open a non-web address";
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}
