#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class ProgressRing;

// A labelled drop-down whose list may come from a slow source.
//
//  - Ready: the QComboBox ("dropdownCombo"); the hint is its placeholder.
//  - Loading: a progress ring ("dropdownProgress") in its place.
//  - Failed: "Error: {error}" in red ("dropdownErrorText") and a "Retry"
//    button ("dropdownRetry"). Retry calls the loader again when one is set,
//    and always emits retryRequested().
//
// With setLoader(), reload() runs the loader and moves through those states;
// the error text is the failure's text form ("Exception: …" for our own
// errors). Without a loader the owner calls setLoading()/setItems()/
// setFailed() itself. Validation works like LabeledTextField's
// ("dropdownError" under the field).
class DropdownField : public QWidget
{
    Q_OBJECT
public:
    struct Item {
        QString text;
        QVariant value;
    };
    enum class State { Ready, Loading, Failed };
    using Loader = std::function<QCoro::Task<QList<Item>>()>;
    using Validator = std::function<QString(const QVariant &value)>;

    explicit DropdownField(const QString &label, const QString &hint = {}, QWidget *parent = nullptr);

    QComboBox *comboBox() const { return m_combo; }
    State state() const { return m_state; }
    QString failureText() const; // the shown "Error: …" line

    // Replaces the list and shows the drop-down; the selection is kept when
    // its value is still in the list, otherwise nothing is selected.
    void setItems(const QList<Item> &items);
    QList<Item> items() const { return m_items; }
    void setLoading();
    void setFailed(const QString &error);

    void setLoader(Loader loader) { m_loader = std::move(loader); }
    // Runs the loader (nothing happens without one). A newer reload wins
    // over an older one still running.
    QCoro::Task<void> reload();

    QVariant currentValue() const; // invalid: nothing selected
    QString currentText() const;
    int currentIndex() const;
    bool setCurrentValue(const QVariant &value); // false when not in the list
    void clearSelection();
    void setHint(const QString &hint);

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    bool validate();
    void setErrorText(const QString &message);
    QString errorText() const;
    void clearError() { setErrorText({}); }

Q_SIGNALS:
    // After a choice by the user or a programmatic change; invalid when cleared.
    void currentValueChanged(const QVariant &value);
    void retryRequested();
    void stateChanged(DropdownField::State state);

private:
    void setState(State state);

    QLabel *m_label = nullptr;
    QStackedWidget *m_stack = nullptr;
    QComboBox *m_combo = nullptr;
    ProgressRing *m_ring = nullptr;
    QLabel *m_failure = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_error = nullptr;
    QList<Item> m_items;
    State m_state = State::Ready;
    Loader m_loader;
    Validator m_validator;
    int m_generation = 0;
};
