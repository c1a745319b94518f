#pragma once

#include "providers/permissions.h"

class AuthProvider;
class QWidget;

// Who is signed in, as a screen finds it from its place in the window.
namespace SignedIn
{

// The AuthProvider of the widget's AppScope, else the one of the service
// registry; null when there is none.
AuthProvider *auth(QWidget *widget);
// What the signed-in account may do: the user the AuthProvider holds, or,
// where none is registered, the account the backend client's auth store
// holds (the one its requests are made as). Nobody's table when neither
// knows an account.
Permissions permissions(QWidget *widget);

} // namespace SignedIn
