#pragma once

#include "data/services/pdf_export_service.h"

class BagianSampelProvider;
class EkosistemProvider;
class TanamanProvider;

// Names of ecosystems, plants and sample parts by id, from the master data
// state holders as they are when asked (any of them may be null, or gone).
PdfNameLookup masterNameLookup(EkosistemProvider *ekosistem, TanamanProvider *tanaman,
                               BagianSampelProvider *bagianSampel);
