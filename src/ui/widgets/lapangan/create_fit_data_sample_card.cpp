/*
 * Builds the sample-code card and keeps its two modes in step: a stacked widget shows either a
 * read-only box with the generated code (page 0) or the form's own code field for typing (page 1).
 * The form's field holds the code in both modes. Generation writes into it, and the box only
 * mirrors it through refreshMode. A code is generated when the switch turns on, when update brings
 * a new regency or plant, and when the provider reports a change after the first update. Each of
 * these ends in _generateSampleCode, which reads the provider's records and today's date.
 */
#include "ui/widgets/lapangan/create_fit_data_sample_card.h"

#include "core/utils/app_log.h"
#include "providers/fit_data_lapangan_provider.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/switch_row.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

CreateFitDataSampleCard::CreateFitDataSampleCard(LabeledTextField *kodeField, FitDataLapanganProvider *records,
                                                 bool autoGenerate, QWidget *parent)
    : AppCard(parent), m_field(kodeField), m_records(records), m_autoGenerate(autoGenerate)
{
    setObjectName(QStringLiteral("sampleCard"));
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new PlainLabel(QStringLiteral("Info Sampel"), this);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setProperty("role", "sectionTitle");
    header->addWidget(title);
    header->addStretch(1);
    auto *switchLabel = new PlainLabel(QStringLiteral("Auto Generate"), this);
    switchLabel->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))));
    header->addWidget(switchLabel);
    m_switch = new ToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("autoGenerateSwitch"));
    m_switch->setChecked(m_autoGenerate);
    m_switch->setToolTip(QStringLiteral("Auto Generate"));
    header->addWidget(m_switch);
    contentLayout()->addLayout(header);

    m_stack = new QStackedWidget(this);
    auto *box = new QFrame(m_stack);
    box->setObjectName(QStringLiteral("autoKodeBox"));
    box->setStyleSheet(
        QStringLiteral("QFrame#autoKodeBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(AppTheme::css(AppTheme::color(AppTheme::PageBackground)),
                 AppTheme::css(AppTheme::color(AppTheme::Divider))));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    boxLayout->setSpacing(4);
    auto *boxLabel = new PlainLabel(QStringLiteral("Auto Kode Sampel:"), box);
    boxLabel->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))));
    m_autoValue = new PlainLabel(box);
    m_autoValue->setObjectName(QStringLiteral("autoKodeValue"));
    m_autoValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_autoFormat = new PlainLabel(QStringLiteral("Format: DDMMYYYY-KAB-TAN-XXX"), box);
    m_autoFormat->setObjectName(QStringLiteral("autoKodeFormat"));
    m_autoFormat->setStyleSheet(QStringLiteral("font-size: 11px; font-style: italic; color: %1;")
                                    .arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    boxLayout->addWidget(boxLabel);
    boxLayout->addWidget(m_autoValue);
    boxLayout->addWidget(m_autoFormat);
    m_stack->addWidget(box);
    // The form's field is reparented into the stack so it becomes page 1, the page shown while
    // "Auto Generate" is off.
    if (m_field) {
        m_field->setParent(m_stack);
        m_stack->addWidget(m_field);
        // In auto mode every text change refreshes the box, including the setText done by
        // _generateSampleCode. In manual mode the box is hidden, so the refresh is skipped.
        connect(m_field, &LabeledTextField::textChanged, this, [this] {
            if (m_autoGenerate)
                refreshMode();
        });
    }
    contentLayout()->addWidget(m_stack);

    // Connected after the constructor's own setChecked(m_autoGenerate), so that initial check does
    // not run setAutoGenerate.
    connect(m_switch, &QAbstractButton::toggled, this, &CreateFitDataSampleCard::setAutoGenerate);
    // The list may arrive after the card: count what it holds then.
    if (m_records) {
        // Until update has run once the regency and plant are not known, so provider changes
        // before then are ignored.
        connect(m_records, &FitDataLapanganProvider::changed, this, [this] {
            if (m_autoGenerate && !m_firstUpdate)
                _generateSampleCode();
        });
    }
    // Shows the page that matches the starting mode and fills the box from whatever the field
    // already holds.
    refreshMode();
}

void CreateFitDataSampleCard::setAutoGenerate(bool on)
{
    // This is both the toggled slot and a public setter. Called directly with a new value,
    // setChecked emits toggled and re-enters this method. The inner call does the work, and the
    // outer call then stops at the equality check below.
    if (m_switch->isChecked() != on)
        m_switch->setChecked(on);
    // Returning on an unchanged value means the callback, the clearing and the regeneration happen
    // only on a real change of mode.
    if (on == m_autoGenerate)
        return;
    m_autoGenerate = on;
    // The callback receives true when the code is now typed by hand.
    if (m_onManualChanged)
        m_onManualChanged(!on);
    if (on) {
        _generateSampleCode();
    } else if (m_field) {
        m_field->setText(QString());
        m_field->clearError();
    }
    refreshMode();
}

void CreateFitDataSampleCard::update(const QString &kabupaten, const QString &tanaman)
{
    const bool different = kabupaten != m_kabupaten || tanaman != m_tanaman;
    m_kabupaten = kabupaten;
    m_tanaman = tanaman;
    // The first call generates even with unchanged names, so the field gets a code or is cleared.
    // Later calls regenerate only when a name differs, so repeating the same names keeps the
    // current sequence number.
    if (m_autoGenerate && (m_firstUpdate || different))
        _generateSampleCode();
    m_firstUpdate = false;
}

QString CreateFitDataSampleCard::shownCode() const
{
    // m_field is a QPointer, so with no field, or once it is destroyed, the shown code is empty.
    return m_field ? m_field->text() : QString();
}

void CreateFitDataSampleCard::refreshMode()
{
    m_stack->setCurrentIndex(m_autoGenerate ? 0 : 1);
    const QString code = shownCode();
    const bool empty = code.isEmpty();
    // An empty code shows the hint to choose a regency and a plant instead of a blank box.
    m_autoValue->setText(empty ? QStringLiteral("Pilih Kabupaten dan Tanaman terlebih dahulu") : code);
    // Style sheets are costly to apply: only when the look changes.
    if (m_valueStyled != int(empty)) {
        m_valueStyled = int(empty);
        if (empty) {
            m_autoValue->setStyleSheet(
                QStringLiteral("font-size: 13px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
        } else {
            // A fixed-width system font keeps the digits of the code aligned.
            const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
            m_autoValue->setStyleSheet(
                QStringLiteral("font-family: '%1'; font-size: 15px; font-weight: 700; color: %2;")
                    .arg(mono, AppTheme::css(AppTheme::color(AppTheme::Primary))));
        }
    }
    // The format hint is shown only when there is a code to compare it with.
    m_autoFormat->setVisible(!empty);
}

// Works on the uppercased name. With two or more space-separated words it returns the first letter
// of each of the first two words: "Kota Bandung" gives "KB", only two letters. An empty word from
// a double space adds nothing. A single word gives its first three letters, "Garut" gives "GAR",
// and a shorter one is padded with X: "Bo" gives "BOX".
QString CreateFitDataSampleCard::_getKabupatenInitial(const QString &name)
{
    const QString upper = name.toUpper();
    const QStringList parts = upper.split(QLatin1Char(' '));
    if (parts.size() >= 2) {
        QString initial;
        for (int i = 0; i < 2; ++i) {
            if (!parts[i].isEmpty())
                initial += parts[i].at(0);
        }
        return initial;
    }
    if (upper.size() >= 3)
        return upper.left(3);
    return upper.leftJustified(3, QLatin1Char('X'));
}

// Takes the text before the first " - ", uppercases it and keeps three letters, padding with X.
// "Padi - Sawah" gives "PAD", "Te" gives "TEX", and a name without " - " is used whole.
QString CreateFitDataSampleCard::_getTanamanCode(const QString &name)
{
    const int cut = name.indexOf(QStringLiteral(" - "));
    const QString head = (cut < 0 ? name : name.left(cut)).toUpper();
    if (head.size() < 3)
        return head.leftJustified(3, QLatin1Char('X'));
    return head.left(3);
}

// Day and month are zero-padded to two digits and the year is appended as is. For example, day 5
// and month 3 give "0503" followed by the year.
QString CreateFitDataSampleCard::_getCurrentDate(const QDate &date)
{
    return QStringLiteral("%1%2%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// Builds the prefix DDMMYYYY-KAB-TAN- and scans the loaded codes that start with it. The number
// after the last '-' must parse as a non-negative integer, and the highest one plus one is
// appended, zero-padded to at least three digits. Existing "...-001" and "...-007" give "...-008",
// no match gives "...-001", and 999 gives "1000" because the width is only a minimum.
QString CreateFitDataSampleCard::generateSampleCode(const QString &kabupaten, const QString &tanaman, const QDate &date,
                                                    const QList<FitDataLapanganModel> &loaded)
{
    if (kabupaten.isEmpty() || tanaman.isEmpty())
        return {};
    const QString prefix = _getCurrentDate(date) + QLatin1Char('-') + _getKabupatenInitial(kabupaten) +
                           QLatin1Char('-') + _getTanamanCode(tanaman) + QLatin1Char('-');
    qint64 highest = 0;
    for (const FitDataLapanganModel &record : loaded) {
        const QString &code = record.kodeSampelLapangan;
        if (!code.startsWith(prefix))
            continue;
        const QStringList parts = code.split(QLatin1Char('-'));
        if (parts.size() < 4)
            continue;
        bool ok = false;
        const qint64 number = parts.last().toLongLong(&ok);
        // Codes whose last part is not a number, such as a tail "ABC", are skipped, so they do not
        // affect the sequence.
        if (!ok || number < 0)
            continue;
        highest = qMax(highest, number);
    }
    return prefix + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));
}

// Does nothing without a field. An exception while reading the records or building the code is
// logged and leaves the field empty. Either way the error is cleared and the box is refreshed.
void CreateFitDataSampleCard::_generateSampleCode()
{
    if (!m_field)
        return;
    QString code;
    try {
        const QList<FitDataLapanganModel> loaded = m_records ? m_records->records() : QList<FitDataLapanganModel>();
        code = generateSampleCode(m_kabupaten, m_tanaman, QDate::currentDate(), loaded);
    } catch (const std::exception &e) {
        TLOG << "Error calculating sequence: " << e.what();
        code.clear();
    }
    m_field->setText(code);
    m_field->clearError();
    refreshMode();
}
