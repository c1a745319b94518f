#pragma once

#include <QString>

// One extra row of a document's detail panel ("Kategori", "UPT").
struct FitDetailExtraField {
    QString label;
    QString value;
};
