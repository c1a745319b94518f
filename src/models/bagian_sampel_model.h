#pragma once

#include "models/named_master_model.h"

// A sampled plant part (collection `fit_bagian_sampel`).
struct BagianSampelModel : NamedMasterModel<BagianSampelModel> {
};
