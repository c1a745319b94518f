/*
 * Decides whether a caught exception is a PocketBase access-rule refusal, using its HTTP status
 * and the kind of write; any exception that is not a PocketBaseException is never one.
 */
#include "core/network/access_refused.h"

#include "core/network/pocketbase_client.h"

#include <QJsonObject>

bool isAccessRefusal(const std::exception &e, PbWrite write)
{
    const auto *pb = dynamic_cast<const PocketBaseException *>(&e);
    if (!pb)
        return false;
    switch (pb->status()) {
    case 403:
        return true;
    case 404:
        return write != PbWrite::Create;
    case 400:
        return write == PbWrite::Create && pb->response().value(QStringLiteral("data")).toObject().isEmpty() &&
               pb->message().startsWith(QLatin1String("Failed to create record"));
    default:
        return false;
    }
}
