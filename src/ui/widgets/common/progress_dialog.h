#pragma once

#include "ui/widgets/common/modal_overlay.h"

class QLabel;

// A modal "please wait" card with a progress ring and a message. It cannot
// be dismissed by the user; the code that opened it calls finish().
// Object names: "progressDialog", "progressMessage".
class ProgressDialog : public ModalOverlay
{
    Q_OBJECT
public:
    ProgressDialog(QWidget *anyWidgetInWindow, const QString &message);

    // Creates and opens one.
    static ProgressDialog *start(QWidget *anyWidgetInWindow, const QString &message);

    void setMessage(const QString &message);
    QString message() const;
    void finish() { done(QVariant()); }

private:
    QLabel *m_message = nullptr;
};
