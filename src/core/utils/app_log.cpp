/*
 * Defines the single logging category behind TLOG, enabled from debug level.
 */
#include "core/utils/app_log.h"

Q_LOGGING_CATEGORY(torvelaLog, "torvela", QtDebugMsg)
