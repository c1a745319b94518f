/*
 * Gets one position from the system's default Qt position source. getCurrentPosition() turns three
 * callbacks (a position, a source error and a timer of its own) into a single promise that only
 * the first of them completes. It then awaits that promise and either throws the reading's error
 * message or returns the position. The permission checks only test whether a default source can be
 * created.
 */
#include "core/services/location_service.h"

#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QFuture>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <memory>

namespace
{

// Outcome of one request: a position when ok, else the message to throw.
struct Reading {
    bool ok = false;
    GeoPosition position;
    QString error;
};

QString errorMessage(QGeoPositionInfoSource::Error error, int timeoutMs)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("AccessDenied: the system refused access to the position");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("Geolocation disabled: the position source was switched off");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        // Whole seconds, rounded down: 15000 ms reads as 15 s, 1500 ms as 1 s.
        return QStringLiteral("Timeout: no position within %1 s").arg(timeoutMs / 1000);
    case QGeoPositionInfoSource::UnknownSourceError:
    case QGeoPositionInfoSource::NoError:
        break;
    }
    // Unknown errors, and NoError should it arrive, get a generic message.
    return QStringLiteral("the position source failed");
}

} // namespace

QtLocationService::QtLocationService(QObject *parent) : LocationService(parent) {}

QtLocationService &QtLocationService::instance()
{
    static QtLocationService service;
    return service;
}

QCoro::Task<LocationService::Permission> QtLocationService::checkPermission()
{
    // Qt 6.4 has no permission API: a source that can be created is one
    // this program may ask; GeoClue refuses at the request if it must.
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    // The tested source is deleted on return; only its existence is checked.
    co_return source ? Permission::granted : Permission::unavailable;
}

QCoro::Task<LocationService::Permission> QtLocationService::requestPermission()
{
    co_return co_await checkPermission();
}

QCoro::Task<GeoPosition> QtLocationService::getCurrentPosition(int timeoutMs)
{
    QGeoPositionInfoSource *source = QGeoPositionInfoSource::createDefaultSource(this);
    if (!source)
        throw AppException(QStringLiteral("Geolocation disabled: this system has no position source"));
    TLOG << "Location: asking " << source->sourceName() << " for the current position";
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);

    // Shared, because each of the three handlers holds its own copy of finish.
    auto promise = std::make_shared<QPromise<Reading>>();
    promise->start();
    QFuture<Reading> future = promise->future();
    auto finish = [promise](Reading reading) {
        // A later callback, such as the timer after a position came, finds the future finished and
        // does nothing.
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(reading));
        promise->finish();
    };
    connect(source, &QGeoPositionInfoSource::positionUpdated, source, [finish](const QGeoPositionInfo &info) {
        Reading r;
        r.ok = info.isValid();
        r.position.latitude = info.coordinate().latitude();
        r.position.longitude = info.coordinate().longitude();
        // Without that attribute accuracyMeters keeps GeoPosition's default.
        if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
            r.position.accuracyMeters = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
        if (!r.ok)
            r.error = QStringLiteral("the position source gave no valid position");
        finish(r);
    });
    connect(source, &QGeoPositionInfoSource::errorOccurred, source,
            [finish, timeoutMs](QGeoPositionInfoSource::Error error) {
                finish(Reading{false, {}, errorMessage(error, timeoutMs)});
            });
    // Our own limit as well: a source that never answers must not hold
    // the form.
    QTimer::singleShot(timeoutMs + 1000, source, [finish, timeoutMs] {
        finish(Reading{false, {}, errorMessage(QGeoPositionInfoSource::UpdateTimeoutError, timeoutMs)});
    });
    source->requestUpdate(timeoutMs);

    const Reading reading = co_await future;
    // The connections and the timer use source as context, so deleting it drops those still
    // pending.
    source->deleteLater();
    if (!reading.ok)
        throw AppException(reading.error);
    co_return reading.position;
}
