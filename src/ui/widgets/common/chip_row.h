#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QButtonGroup;
class QPushButton;
class FlowLayout;

// A row of chips of which at most one is selected; the row wraps when the
// width runs out. Each chip has a text and a value (the text when none is
// given). Chips are QPushButtons with object name "chip_{index}".
class ChipRow : public QWidget
{
    Q_OBJECT
public:
    struct Option {
        QString text;
        QVariant value;
    };

    explicit ChipRow(QWidget *parent = nullptr);

    // Replaces the chips; the selection is kept when its value is still offered.
    void setOptions(const QStringList &texts);
    void setOptions(const QList<Option> &options);
    int count() const { return int(m_options.size()); }
    QPushButton *chip(int index) const;

    // Whether clicking the selected chip unselects it (false by default).
    void setAllowDeselect(bool allow) { m_allowDeselect = allow; }

    int selectedIndex() const { return m_selected; } // -1: none
    QString selectedText() const;
    QVariant selectedValue() const; // invalid: none
    // Programmatic changes emit selectionChanged too when the selection changes.
    void setSelectedIndex(int index);
    bool setSelectedValue(const QVariant &value); // false when no chip has the value
    void clearSelection() { setSelectedIndex(-1); }

Q_SIGNALS:
    void selectionChanged(int index);

private:
    void onChipClicked(int index);
    void applyChecks();

    FlowLayout *m_flow = nullptr;
    QList<Option> m_options;
    QList<QPushButton *> m_chips;
    int m_selected = -1;
    bool m_allowDeselect = false;
};
