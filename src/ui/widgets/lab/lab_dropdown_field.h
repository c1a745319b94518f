#pragma once

#include "ui/widgets/common/dropdown_field.h"

#include <QStringList>

#include <functional>

// A labelled drop-down of the lab result form: every option is shown as its
// own text and is its own value. It has no rule.
class LabDropdownField : public DropdownField
{
    Q_OBJECT
public:
    using ChangeAction = std::function<void(const QString &value)>;

    LabDropdownField(const QString &label, const QString &value, const QStringList &options, ChangeAction onChanged,
                     QWidget *parent = nullptr);

    QString value() const { return currentValue().toString(); }
};
