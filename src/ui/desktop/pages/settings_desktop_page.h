#pragma once

#include <QList>
#include <QWidget>

class QRadioButton;

// "Settings": the connection rule and a list of further preferences.
//
// `connectionRule` (1 "Online Only", 2 "Online First") lives only in the open
// page: it is not stored and starts at 2 whenever the page opens. The
// entries under "Additional Settings" do nothing.
//
// Object names: "saveSettingsButton", "connectionOption_1",
// "connectionOption_2" (property `selected`) with the radio "connectionRadio"
// inside, "settingsEntry" (the four further entries).
class SettingsDesktopPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsDesktopPage(QWidget *parent = nullptr);

    int connectionRule() const { return m_connectionRule; }
    void setConnectionRule(int rule);

private:
    QWidget *buildConnectionCard();
    QWidget *buildAdditionalCard();

    int m_connectionRule = 2;
    QList<QWidget *> m_options;
    QList<QRadioButton *> m_radios;
};
