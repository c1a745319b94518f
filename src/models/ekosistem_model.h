#pragma once

#include "models/named_master_model.h"

// An ecosystem (collection `fit_ekosistem`).
struct EkosistemModel : NamedMasterModel<EkosistemModel> {
};
