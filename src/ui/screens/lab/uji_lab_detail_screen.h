#pragma once

#include "ui/screens/lab/lab_detail_screen.h"

// The lab work list's way into the lab detail: LabDetailScreen for the item
// it is given, closing with true when a result was entered or its status
// changed there.
class UjiLabDetailScreen : public LabDetailScreen
{
    Q_OBJECT
public:
    explicit UjiLabDetailScreen(LabListItemModel item, QWidget *parent = nullptr);
};
