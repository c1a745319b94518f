#pragma once

#include <QString>

#include <QCoroTask>

// Opens a lab result report with the system's default application. Only
// http and https addresses are handed to the system; anything else is
// refused (false), so a report address from server data can never start a
// local program or open a local file.
namespace ReportLink
{

// True when `address` may be opened.
bool isAllowed(const QString &address);
// False when the address is refused or the system cannot open it.
QCoro::Task<bool> open(QString address);

} // namespace ReportLink
