#pragma once

#include <QWidget>

#include <functional>

class ProgressRing;
class QPushButton;

// The action row of the capture form: "Clear" (outlined) and "SIMPAN"
// (filled), side by side and equally wide. While saving both are disabled
// and "SIMPAN" reads "Menyimpan..." beside a small ring.
//
// Object names: "clearButton", "submitButton", "submitProgress".
class CreateFitDataActionButtons : public QWidget
{
    Q_OBJECT
public:
    CreateFitDataActionButtons(bool isSaving, std::function<void()> onClear, std::function<void()> onSubmit,
                               QWidget *parent = nullptr);

    void setSaving(bool saving);
    bool isSaving() const { return m_saving; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *submitButton() const { return m_submit; }

private:
    QPushButton *m_clear = nullptr;
    QPushButton *m_submit = nullptr;
    ProgressRing *m_ring = nullptr;
    bool m_saving = false;
};
