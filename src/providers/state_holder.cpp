#include "providers/state_holder.h"

#include "core/utils/app_exception.h"

QString StateHolder::failureText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->toString();
    return AppException(QString::fromUtf8(e.what())).toString();
}
