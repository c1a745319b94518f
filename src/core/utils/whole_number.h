#pragma once

#include <QJsonValue>
#include <QVariant>

#include <optional>

// Numbers from the server or a local row become integers only through these
// readings. Converting a double whose whole part does not fit the integer
// type (1e300, an infinity, NaN) is undefined behaviour in C++, and Qt's own
// QVariant::toInt() rounds and wraps such values into an arbitrary integer;
// here they give none, and each field decides what none means for it.
namespace WholeNumber
{

// The whole part of `d` (rounded toward zero) when it fits in a qint64;
// none for NaN, the infinities and anything beyond +-2^63.
std::optional<qint64> fromDouble(double d);

// A JSON number read as fromDouble(); none for every other kind of value.
std::optional<qint64> fromJson(const QJsonValue &value);

// A value of a local row: an integer when it fits in a qint64, a real
// number read as fromDouble(), a text holding an integer, a boolean as 0 or
// 1; none for null and anything else.
std::optional<qint64> fromRow(const QVariant &value);

// A flag column of a local row: set only when it holds the number 1 (as an
// integer, a real number or a text).
bool isOne(const QVariant &value);

} // namespace WholeNumber
