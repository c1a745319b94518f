/*
 * Lays out the location card: the four given fields in a two-column grid, with a get-location
 * button beside the coordinates. The card takes ownership of the fields by reparenting them, and
 * limits the weather fields to number-like input. The button sits in a two-page stack that
 * setGettingLocation flips to a progress ring while a location is being fetched.
 */
#include "ui/widgets/lapangan/create_fit_data_location_card.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/progress_ring.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{

// Digits with an optional sign and decimal point: what a numeric keyboard
// with sign and decimals allows. The form's rules judge the value.
QValidator *numberInput(bool signedNumber, QObject *parent)
{
    // Either a comma or a point is allowed as the decimal mark: "12,5" and "12.5" both match, and
    // the signed form also takes "-3". Empty text matches too, which leaves emptiness to the
    // form's rules.
    const QString pattern =
        signedNumber ? QStringLiteral("[-+]?[0-9]*[.,]?[0-9]*") : QStringLiteral("[0-9]*[.,]?[0-9]*");
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

} // namespace

CreateFitDataLocationCard::CreateFitDataLocationCard(LabeledTextField *latitude, LabeledTextField *longitude,
                                                     LabeledTextField *suhu, LabeledTextField *kelembaban,
                                                     std::function<void()> onGetLocation, QWidget *parent)
    : AppCard(QStringLiteral("Informasi Lokasi"), parent)
{
    setObjectName(QStringLiteral("locationCard"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Reparenting hands the fields' lifetime to this card, whatever parent they were built with.
    for (LabeledTextField *f : {latitude, longitude, suhu, kelembaban})
        f->setParent(this);
    // Letters stay possible in the coordinates so that their rule can
    // name them; the weather takes digits only.
    suhu->lineEdit()->setValidator(numberInput(false, suhu));
    // The validators are parented to their fields, so they are deleted along with them.
    kelembaban->lineEdit()->setValidator(numberInput(false, kelembaban));
    grid->addWidget(latitude, 0, 0);
    grid->addWidget(longitude, 0, 1);

    // Page 0 holds the button and page 1 the ring; the fixed 36-pixel size matches the button, so
    // swapping pages does not move anything.
    m_buttonStack = new QStackedWidget(this);
    m_buttonStack->setFixedSize(36, 36);
    m_button = new QPushButton(m_buttonStack);
    m_button->setObjectName(QStringLiteral("locationButton"));
    m_button->setToolTip(QStringLiteral("Ambil lokasi saat ini"));
    m_button->setIcon(DesktopIcons::icon(QStringLiteral("my_location"), Qt::white));
    m_button->setIconSize(QSize(20, 20));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { padding: 0; min-height: 36px; max-height: 36px; min-width: 36px;"
                       " border-radius: 8px; }"));
    m_ring = new ProgressRing(24, AppTheme::color(AppTheme::Primary), m_buttonStack);
    m_ring->setObjectName(QStringLiteral("locationProgress"));
    auto *ringBox = new QWidget(m_buttonStack);
    auto *ringLayout = new QGridLayout(ringBox);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(m_ring, 0, 0, Qt::AlignCenter);
    m_buttonStack->addWidget(m_button);
    m_buttonStack->addWidget(ringBox);
    // The button lines up with the fields, below their labels.
    // (A field's message line, when shown, sits under its input.)
    auto *buttonBox = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(buttonBox);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(0);
    // The spacer is the label's height plus 6 pixels, so the button starts level with the inputs.
    // The latitude field must have a child named "fieldLabel", or this call has no widget to
    // measure.
    buttonColumn->addSpacing(latitude->findChild<QWidget *>(QStringLiteral("fieldLabel"))->sizeHint().height() + 6);
    m_buttonStack->setParent(buttonBox);
    buttonColumn->addWidget(m_buttonStack);
    buttonColumn->addStretch(1);
    grid->addWidget(buttonBox, 0, 2);
    grid->addWidget(suhu, 1, 0);
    grid->addWidget(kelembaban, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    contentLayout()->addLayout(grid);
    // An empty callback is ignored.
    connect(m_button, &QPushButton::clicked, this, [onGetLocation] {
        if (onGetLocation)
            onGetLocation();
    });
}

void CreateFitDataLocationCard::setGettingLocation(bool getting)
{
    // true shows the ring; false shows the button again.
    m_buttonStack->setCurrentIndex(getting ? 1 : 0);
}
