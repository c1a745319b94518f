#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DropdownField;
class LabTextField;
class QPushButton;
class SwitchRow;

// The confirmation block of the lab result form, for quarantine findings
// that need a confirmation test: the switch "Uji Konfirmasi?", and while it
// is on the confirmation laboratory and its report, while it is off the
// reason why no confirmation test is made.
//
// The section shows what the form holds; every change goes back to the form
// through the actions.
//
// Object names: "konfirmasiSwitch", "labKonfirmasiField",
// "pickKonfirmasiButton", "alasanField".
class LabConfirmationSection : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool on)> onKonfirmasiChanged;
        std::function<void(const QString &id)> onLabChosen;
        std::function<void()> onPickReport;
    };

    LabConfirmationSection(Actions actions, QWidget *parent = nullptr);

    // Redraws from the form's state.
    void update(bool isKonfirmasi, const std::optional<QString> &idLabKonfirmasi,
                const QList<QJsonObject> &laboratories, const QString &reportFileName);

    LabTextField *alasanField() const { return m_alasan; }
    DropdownField *labField() const { return m_lab; }
    // The rules of the visible fields; true when all pass.
    bool validate();

private:
    Actions m_actions;
    SwitchRow *m_switch;
    QWidget *m_onBox;
    DropdownField *m_lab;
    QPushButton *m_pick;
    LabTextField *m_alasan;
    bool m_updating = false;
};
