#pragma once

#include "ui/widgets/common/flow_layout.h"

// Lays its widgets out in rows, left to right, wrapping onto a new row when
// the next one does not fit; each row is centred. Its height follows its
// width, so it works inside scroll areas.
class DesktopWrapLayout : public FlowLayout
{
public:
    explicit DesktopWrapLayout(QWidget *parent = nullptr, int hSpacing = 16, int vSpacing = 16);

    QSize sizeHint() const override;

    // Number of rows the items take at the given outer width.
    int rowCountForWidth(int width) const;

protected:
    int doLayout(const QRect &rect, bool apply) const override;

private:
    int layoutRows(const QRect &rect, bool apply, int *rowCount) const;
};
