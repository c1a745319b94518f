#pragma once

#include "core/utils/app_exception.h"

#include <QString>

#include <exception>

// The text of an underlying failure as it goes into a repository's own
// message ("Gagal ambil data secara online: {error}"): the message of one of
// our exceptions, otherwise what() of anything else.
inline QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}
