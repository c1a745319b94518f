#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

// One reading of the position, in decimal degrees.
struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    double accuracyMeters = -1; // negative: unknown
};

// Where the device is. The capture form asks it once per press of its
// location button; nothing here runs in the background.
//
// getCurrentPosition() fails with AppException whose message starts with
// "Geolocation disabled" when the system has no position source or it
// is switched off, with "AccessDenied" when the system refuses this
// program, and with "Timeout" when no fix came in time. It never waits
// longer than the time it is given.
class LocationService : public QObject
{
    Q_OBJECT
public:
    enum class Permission { denied, granted, unavailable };
    static constexpr int DefaultTimeoutMs = 30000;

    using QObject::QObject;
    ~LocationService() override = default;

    virtual QCoro::Task<Permission> checkPermission() = 0;
    // Asks the system once; desktop systems answer without asking the
    // user here (GeoClue asks by itself when a position is requested).
    virtual QCoro::Task<Permission> requestPermission() = 0;
    // Best accuracy, no distance filter.
    virtual QCoro::Task<GeoPosition> getCurrentPosition(int timeoutMs = DefaultTimeoutMs) = 0;
};

// The platform's positioning through Qt Positioning (GeoClue on Linux).
class QtLocationService : public LocationService
{
    Q_OBJECT
public:
    explicit QtLocationService(QObject *parent = nullptr);

    QCoro::Task<Permission> checkPermission() override;
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<GeoPosition> getCurrentPosition(int timeoutMs = DefaultTimeoutMs) override;

    // The process-wide instance used when the registry holds none.
    static QtLocationService &instance();
};
