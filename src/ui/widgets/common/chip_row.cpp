/*
 * Keeps options, chip buttons and the selected index in lists that share one index. setOptions
 * rebuilds the buttons in a FlowLayout and looks up the previous value again. Every selection
 * change goes through setSelectedIndex. It sets the checked states with applyChecks and emits
 * selectionChanged only when the index changes.
 */
#include "ui/widgets/common/chip_row.h"

#include "ui/widgets/common/flow_layout.h"

#include <QPushButton>

ChipRow::ChipRow(QWidget *parent) : QWidget(parent)
{
    m_flow = new FlowLayout(this, 8, 8);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets parent layouts ask how tall the wrapped chips are at a given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipRow::setOptions(const QStringList &texts)
{
    QList<Option> options;
    for (const QString &text : texts)
        options.append({text, text});
    setOptions(options);
}

void ChipRow::setOptions(const QList<Option> &options)
{
    // Read before m_options is replaced, because selectedValue reads from m_options.
    const QVariant previous = selectedValue();
    qDeleteAll(m_chips);
    m_chips.clear();
    m_options = options;
    for (int i = 0; i < m_options.size(); ++i) {
        // An option without a value takes its text as the value, so lookups by value also work for
        // text-only options.
        if (!m_options[i].value.isValid())
            m_options[i].value = m_options[i].text;
        auto *chip = new QPushButton(m_options[i].text, this);
        chip->setObjectName(QStringLiteral("chip_%1").arg(i));
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        // The row decides about the checked state, not the button.
        connect(chip, &QPushButton::clicked, this, [this, i] { onChipClicked(i); });
        m_flow->addWidget(chip);
        m_chips.append(chip);
    }
    int index = -1;
    // An invalid previous value leaves index at -1. With duplicate values, the first match wins.
    for (int i = 0; previous.isValid() && i < m_options.size(); ++i) {
        if (m_options[i].value == previous) {
            index = i;
            break;
        }
    }
    // The selection counts as changed when the index moves, even if the value is the same. For
    // example, a value at index 2 that moves to index 0 emits 0. A value that is no longer offered
    // emits -1.
    const bool changed = index != m_selected;
    m_selected = index;
    applyChecks();
    // The number of chips changed, so the size hint has to be recomputed.
    updateGeometry();
    if (changed)
        Q_EMIT selectionChanged(m_selected);
}

QPushButton *ChipRow::chip(int index) const
{
    // QList::value returns nullptr for an index outside the list.
    return m_chips.value(index);
}

QString ChipRow::selectedText() const
{
    return m_selected >= 0 ? m_options[m_selected].text : QString();
}

QVariant ChipRow::selectedValue() const
{
    return m_selected >= 0 ? m_options[m_selected].value : QVariant();
}

void ChipRow::setSelectedIndex(int index)
{
    if (index < -1 || index >= m_options.size())
        index = -1;
    if (index == m_selected) {
        // The checked states are applied again even when nothing changed. A checkable button
        // toggles itself on click, so a click on the selected chip while deselect is off would
        // otherwise leave it unchecked.
        applyChecks();
        return;
    }
    m_selected = index;
    applyChecks();
    Q_EMIT selectionChanged(m_selected);
}

bool ChipRow::setSelectedValue(const QVariant &value)
{
    for (int i = 0; i < m_options.size(); ++i) {
        // Compares using QVariant equality and selects the first chip whose value matches.
        if (m_options[i].value == value) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

void ChipRow::onChipClicked(int index)
{
    if (index == m_selected)
        setSelectedIndex(m_allowDeselect ? -1 : index);
    else
        setSelectedIndex(index);
}

void ChipRow::applyChecks()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == m_selected);
}
