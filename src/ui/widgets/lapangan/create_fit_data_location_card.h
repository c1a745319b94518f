#pragma once

#include "ui/widgets/common/app_card.h"

#include <functional>

class LabeledTextField;
class ProgressRing;
class QPushButton;
class QStackedWidget;

// "Informasi Lokasi": latitude and longitude with the button that reads
// the position, then temperature and humidity. The fields belong to the
// form; the card only places them.
//
// Object names: "locationCard", "locationButton", "locationProgress".
class CreateFitDataLocationCard : public AppCard
{
    Q_OBJECT
public:
    CreateFitDataLocationCard(LabeledTextField *latitude, LabeledTextField *longitude, LabeledTextField *suhu,
                              LabeledTextField *kelembaban, std::function<void()> onGetLocation,
                              QWidget *parent = nullptr);

    void setGettingLocation(bool getting);
    QPushButton *locationButton() const { return m_button; }

private:
    QPushButton *m_button = nullptr;
    ProgressRing *m_ring = nullptr;
    QStackedWidget *m_buttonStack = nullptr;
};
