#pragma once

#include "core/utils/app_exception.h"

#include <QString>

#include <exception>

// What a write asked of the server.
enum class PbWrite { Create, Update, Delete };

// The server refused a write by its access rules: the signed-in account may
// not do it, or no longer may (its role or unit changed since the screen
// offered the action, the record was verified or deleted meanwhile). The
// message is the sentence the person reads, in Indonesian ("Anda tidak
// berhak …"), never the server's own words.
class AccessRefused : public AppException
{
public:
    using AppException::AppException;
};

// Whether `e` is the server's refusal of `write` by its access rules and not
// a fault of the data sent or of the connection:
//  - 403 for any write (a rule that only PocketBase superusers pass);
//  - 404 for an update or a delete (the rule hides the record from the
//    account; a record deleted meanwhile answers the same);
//  - 400 for a create whose answer names no field (PocketBase answers a
//    failed create rule so; refused values name their fields).
bool isAccessRefusal(const std::exception &e, PbWrite write);
