#pragma once

#include <QObject>
#include <QPointer>

class QTableView;

// Keeps the first column of a table view in place at its left edge while
// the rest scrolls sideways: a second view over the same model and
// selection, showing only that column, laid over the table and scrolled up
// and down with it. A click on its heading sorts the table by that column.
//
// Object name of the overlay: "frozenColumnView".
class DesktopFrozenColumn : public QObject
{
    Q_OBJECT
public:
    // Attaches to `view` (which owns the overlay); call after the view has
    // its model.
    explicit DesktopFrozenColumn(QTableView *view);

    QTableView *overlay() const { return m_frozen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void syncColumns();

    QPointer<QTableView> m_view;
    QTableView *m_frozen;
};
