#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class LabFormContent;

// The full screen on which a laboratory enters the result for one target
// pest of one field sample: the title bar "Update Hasil Lab" over the lab
// result form. A successful save closes the screen with the result true
// (after alerting central staff to a critical finding); the back arrow
// closes it without a result. A failed save keeps the form as it was.
//
// Object names: "createUjiLabScreen", "labFormContent" (the form).
class CreateUjiLabScreen : public QWidget
{
    Q_OBJECT
public:
    CreateUjiLabScreen(QString idDataLapangan, QString idOptTarget, QWidget *parent = nullptr);

    LabFormContent *form() const { return m_form; }
    bool isSubmitting() const { return m_isSubmitting; }

    QCoro::Task<void> _submitForm();

Q_SIGNALS:
    // The screen closes: true after a save, false on leaving without one.
    void closed(bool saved);

private:
    void leave(bool saved);
    void setSubmitting(bool submitting);

    LabFormContent *m_form;
    bool m_isSubmitting = false;
};
