#pragma once

#include <QCoroTask>

class MyApp;

// The application's start-up as main() runs it inside the event loop, in
// its fixed order: the service registry, the opener of lab result
// notifications, push messages and notifications (started, not awaited),
// the root window (shown, deleted when closed) and, after its first frame,
// the local database (not awaited).
//
// A position source registered before it is kept (see
// setupDependencyInjection). Null when the registry could not be set up;
// the failure is logged.
QCoro::Task<MyApp *> startApplication();
