#pragma once

#include <QWidget>

class QPushButton;
class ProgressRing;

// Two small round buttons stacked at the lower right of a record's detail:
// the orange PDF export above, the dark teal add-photo below. A busy button
// is disabled and shows a small white ring instead of its icon.
//
// Object names: "pdfAction", "addPhotoAction".
class DetailFloatingActions : public QWidget
{
    Q_OBJECT
public:
    // The width of the column of buttons (one button's diameter).
    static constexpr int ColumnWidth = 44;

    explicit DetailFloatingActions(QWidget *parent = nullptr);

    void setExporting(bool busy);
    void setProcessing(bool busy);
    QPushButton *pdfButton() const { return m_pdf; }
    QPushButton *addPhotoButton() const { return m_addPhoto; }

Q_SIGNALS:
    void exportRequested();
    void addPhotoRequested();

private:
    void setBusy(QPushButton *button, ProgressRing *ring, bool busy);

    QPushButton *m_pdf;
    QPushButton *m_addPhoto;
    ProgressRing *m_pdfRing;
    ProgressRing *m_photoRing;
};
