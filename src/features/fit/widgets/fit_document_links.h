#pragma once

#include <QString>

// Document links as the document forms accept them: absolute http or https
// addresses with a host. Anything else (file:, javascript:, no scheme) would
// reach the system opener as something other than a web page.
namespace FitDocumentLinks
{

bool isWebAddress(const QString &link);

// The form's message for `link`, empty when it may be saved.
QString validate(const QString &link);

} // namespace FitDocumentLinks
