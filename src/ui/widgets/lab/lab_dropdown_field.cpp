/*
 * Builds a DropdownField from plain strings, each used as both text and value.
 */
#include "ui/widgets/lab/lab_dropdown_field.h"

LabDropdownField::LabDropdownField(const QString &label, const QString &value, const QStringList &options,
                                   ChangeAction onChanged, QWidget *parent)
    : DropdownField(label, QString(), parent)
{
    QList<Item> items;
    for (const QString &option : options)
        items.append(Item{option, option});
    setItems(items);
    setCurrentValue(value);
    // The connection is made after the initial setCurrentValue, so building the field never calls
    // onChanged.
    if (onChanged) {
        connect(this, &DropdownField::currentValueChanged, this,
                [onChanged](const QVariant &v) { onChanged(v.toString()); });
    }
}
