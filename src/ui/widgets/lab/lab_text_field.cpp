/*
 * Builds a lab form text field whose required form adds " *" to its label and refuses blank or
 * whitespace-only text.
 */
#include "ui/widgets/lab/lab_text_field.h"

LabTextField::LabTextField(const QString &label, bool required, QWidget *parent)
    : LabeledTextField(required ? label + QStringLiteral(" *") : label, QString(), parent), m_required(required)
{
    if (required) {
        setValidator([label](const QString &text) {
            return text.trimmed().isEmpty() ? QStringLiteral("%1 wajib diisi").arg(label) : QString();
        });
    }
}
