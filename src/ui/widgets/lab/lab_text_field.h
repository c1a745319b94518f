#pragma once

#include "ui/widgets/common/labeled_text_field.h"

// A labelled text field of the lab result form. A required one shows its
// label followed by " *" and is refused empty with "{label} wajib diisi".
class LabTextField : public LabeledTextField
{
    Q_OBJECT
public:
    LabTextField(const QString &label, bool required, QWidget *parent = nullptr);

    bool isRequired() const { return m_required; }

private:
    bool m_required;
};
