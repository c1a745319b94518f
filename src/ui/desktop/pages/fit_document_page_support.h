#pragma once

// What the four document pages share besides FitDocumentDesktopPage: their
// services from the registry, the save step after a form, and the common
// cells.

#include "core/di/injection.h"
#include "providers/state_holder.h"
#include "ui/desktop/widgets/desktop_cell.h"
#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/widgets/common/snack_bar.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace FitDocumentPageSupport
{

// The one shared service of a kind of document (registered at start-up).
template <typename Service> Service &service()
{
    return sl.get<Service>();
}

// Saves what a form returned: create for a new document, update for an
// existing one. True when saved; a failure shows "Gagal menyimpan data:
// {error}" and yields false; no body (form closed) yields false.
template <typename Service, typename Model>
QCoro::Task<bool> save(QWidget *context, std::optional<Model> document, std::optional<QJsonObject> body)
{
    if (!body)
        co_return false;
    QPointer<QWidget> guard(context);
    QString failure;
    try {
        Service &s = service<Service>();
        if (document)
            co_await s.update(document->id, *body);
        else
            co_await s.create(*body);
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    if (failure.isEmpty())
        co_return true;
    if (guard) {
        failure.remove(QStringLiteral("Exception: "));
        SnackBar::show(guard, QStringLiteral("Gagal menyimpan data: ") + failure, SnackBar::Error);
    }
    co_return false;
}

inline DesktopCell linkCell(const QString &link)
{
    return DesktopCell::plain(link);
}

inline DesktopCell createdCell(const QDateTime &created)
{
    return DesktopCell::muted(DesktopDetailRows::date(created));
}

} // namespace FitDocumentPageSupport
