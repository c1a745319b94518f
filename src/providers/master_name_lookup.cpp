/*
 * Builds a PdfNameLookup of three id-to-name functions. Each function holds a QPointer to its
 * provider, so a provider passed as null, or destroyed after the lookup was built, makes that
 * function answer nullopt instead of calling into it.
 */
#include "providers/master_name_lookup.h"

#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/tanaman_provider.h"

#include <QPointer>

PdfNameLookup masterNameLookup(EkosistemProvider *ekosistem, TanamanProvider *tanaman,
                               BagianSampelProvider *bagianSampel)
{
    PdfNameLookup names;
    // The pointer is checked at every call, so each name comes from the provider's state at that
    // moment.
    names.ekosistem = [p = QPointer<EkosistemProvider>(ekosistem)](const QString &id) -> std::optional<QString> {
        return p ? p->getEkosistemNameById(id) : std::nullopt;
    };
    names.tanaman = [p = QPointer<TanamanProvider>(tanaman)](const QString &id) -> std::optional<QString> {
        return p ? p->getTanamanNameById(id) : std::nullopt;
    };
    names.bagianSampel =
        [p = QPointer<BagianSampelProvider>(bagianSampel)](const QString &id) -> std::optional<QString> {
        return p ? p->getBagianSampelNameById(id) : std::nullopt;
    };
    return names;
}
