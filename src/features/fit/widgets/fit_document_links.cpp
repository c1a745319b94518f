#include "features/fit/widgets/fit_document_links.h"

#include "ui/widgets/common/link_opener.h"

namespace FitDocumentLinks
{

bool isWebAddress(const QString &link)
{
    // The same rule the opener applies, so a saved link always opens.
    return LinkOpener::isWebAddress(link.trimmed());
}

QString validate(const QString &link)
{
    if (link.trimmed().isEmpty())
        return QStringLiteral("Link tidak boleh kosong");
    if (!isWebAddress(link))
        return QStringLiteral("Link harus berupa alamat web yang diawali http:// atau https://");
    return {};
}

} // namespace FitDocumentLinks
