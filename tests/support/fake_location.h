#pragma once

// A position source stand-in (this machine has none): it answers what the
// test tells it, after an optional delay, or fails with the given text.

#include "core/services/location_service.h"
#include "core/utils/app_exception.h"

#include <QTimer>

#include <QCoroSignal>

class FakeLocationService : public LocationService
{
    Q_OBJECT
public:
    using LocationService::LocationService;

    QCoro::Task<Permission> checkPermission() override { co_return permission; }
    QCoro::Task<Permission> requestPermission() override
    {
        ++permissionRequests;
        co_return permission;
    }
    QCoro::Task<GeoPosition> getCurrentPosition(int timeoutMs) override
    {
        lastTimeoutMs = timeoutMs;
        if (delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await qCoro(&timer, &QTimer::timeout);
        }
        if (!failure.isEmpty())
            throw AppException(failure);
        GeoPosition copy = position;
        co_return copy;
    }

    Permission permission = Permission::granted;
    GeoPosition position{-6.595038, 106.816635, 12};
    QString failure;
    int delayMs = 0;
    int permissionRequests = 0;
    int lastTimeoutMs = 0;
};
