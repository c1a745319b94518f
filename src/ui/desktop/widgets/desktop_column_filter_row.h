#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QTableView;

// A row of filter fields over the columns of a table view: one field per
// column, each as wide as its column and kept in place when columns are
// resized or the table scrolls sideways. Typing emits filterChanged() for
// that column; the table's proxy decides what the text means.
//
// Object names: "columnFilterRow" (this), "columnFilter_{column}".
class DesktopColumnFilterRow : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopColumnFilterRow(QTableView *view, QWidget *parent = nullptr);

    // Builds one field per column of the view's model (none for the columns
    // listed in `without`).
    void rebuild(const QList<int> &without = {});
    QLineEdit *field(int column) const;
    // The first `count` columns stay at the left edge of the table (see
    // DesktopFrozenColumn): fields of the columns scrolling under them are
    // cut at their right edge.
    void setFrozenColumns(int count);
    QString text(int column) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void filterChanged(int column, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QTableView> m_view;
    QList<QLineEdit *> m_fields; // by column, null for columns without a field
    int m_frozen = 0;
};
