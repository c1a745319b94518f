/*
 * Turns doubles, JSON values and SQL row variants into optional 64-bit integers, giving none for
 * values a qint64 cannot hold instead of letting them wrap. fromJson and fromRow both send reals
 * through fromDouble, and isOne builds on fromRow for flag columns.
 */
#include "core/utils/whole_number.h"

#include <QString>

#include <limits>

namespace WholeNumber
{

std::optional<qint64> fromDouble(double d)
{
    // -2^63 and 2^63 are exact doubles; a NaN fails both comparisons.
    constexpr double low = -9223372036854775808.0;
    constexpr double high = 9223372036854775808.0;
    // The test is negated so that NaN, which fails every comparison, lands here. The upper bound
    // is exclusive because 2^63 itself is one past the largest qint64.
    if (!(d >= low && d < high))
        return std::nullopt;
    // The cast rounds toward zero: 2.9 gives 2, and -2.9 gives -2.
    return static_cast<qint64>(d);
}

std::optional<qint64> fromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return fromDouble(value.toDouble());
}

std::optional<qint64> fromRow(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // An unsigned value of 2^63 or more would turn negative in the cast below.
        if (n > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isOne(const QVariant &value)
{
    // Reals are compared exactly, because fromRow would truncate 1.5 to 1 and report the flag as
    // set.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble() == 1.0;
    return fromRow(value) == 1;
}

} // namespace WholeNumber
