#pragma once

#include "data/models/lab_list_item_model.h"

#include <QWidget>

#include <QCoroTask>

class QPushButton;

// The content of the slide panel "Detail Hasil Lab" of the lab results
// page: a header with the sample code and target pest (and a "Verified"
// chip for a verified result), then the sections "Sampling Info",
// "Lab Result" and "IDs", each a column of label and value rows.
//
// Under the header a button leads on to the lab detail screen of the row,
// where results are verified or sent back: "Lihat Detail Lengkap", which
// becomes "Verifikasi Hasil" once the result has been read and the
// signed-in account may verify it (Permissions: its category, the unit of
// its sample, who entered it, not verified yet). It closes the slide panel
// that holds this content with openDetailValue(); the page opens the
// screen.
//
// Object names: "labPanelHeader", "labPanelVerified", "labPanelOpenDetail",
// "labPanelRow_{label}" (the value label of each row).
class LabDetailPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LabDetailPanel(const LabListItemModel &item, QWidget *parent = nullptr);

    static QString openDetailValue() { return QStringLiteral("openLabDetail"); }

    // The value shown for `label`; empty when there is no such row.
    QString value(const QString &label) const;
    // The result is being read to learn whether it may be verified here.
    bool isCheckingVerification() const { return m_checking; }
    bool offersVerification() const { return m_mayVerify; }

private:
    QCoro::Task<void> checkVerification(LabListItemModel item);
    void showOpenButton();

    QPushButton *m_open = nullptr;
    bool m_checking = false;
    bool m_mayVerify = false;
};
