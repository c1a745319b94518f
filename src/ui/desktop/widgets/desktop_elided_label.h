#pragma once

#include "ui/widgets/common/plain_label.h"

#include <QLabel>

// A one-line label that cuts its text with an ellipsis when it does not fit;
// the whole text is its tooltip.
class DesktopElidedLabel : public PlainLabel
{
    Q_OBJECT
public:
    explicit DesktopElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
