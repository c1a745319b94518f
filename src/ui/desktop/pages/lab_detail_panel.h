#pragma once

#include "data/models/lab_list_item_model.h"

#include <QWidget>

// The content of the slide panel "Detail Hasil Lab" of the lab results
// page: a header with the sample code and target pest (and a "Verified"
// chip for a verified result), then the sections "Sampling Info",
// "Lab Result" and "IDs", each a column of label and value rows.
//
// Object names: "labPanelHeader", "labPanelVerified", "labPanelRow_{label}"
// (the value label of each row).
class LabDetailPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LabDetailPanel(const LabListItemModel &item, QWidget *parent = nullptr);

    // The value shown for `label`; empty when there is no such row.
    QString value(const QString &label) const;
};
