#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out in rows, left to right, wrapping onto a new row when
// the next one does not fit; each row is centred. Its height follows its
// width, so it works inside scroll areas.
class DesktopWrapLayout : public QLayout
{
public:
    explicit DesktopWrapLayout(QWidget *parent = nullptr, int hSpacing = 16, int vSpacing = 16);
    ~DesktopWrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // Number of rows the items take at the given outer width.
    int rowCountForWidth(int width) const;

private:
    int doLayout(const QRect &rect, bool apply, int *rows = nullptr) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
