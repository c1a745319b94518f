/*
 * Shows the confirmation part of the lab form. When the switch is on, it shows a laboratory
 * drop-down and a report button; when it is off, it shows a reason field. It holds no form data of
 * its own: update() pushes the form's state into the widgets, and user changes go back only
 * through the Actions callbacks. While update() runs, m_updating is set, so the signals that
 * setChecked and setCurrentValue may emit are not sent back to the form as user edits. validate()
 * checks only the fields that are visible at the moment.
 */
#include "ui/widgets/lab/lab_confirmation_section.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/switch_row.h"
#include "ui/widgets/lab/lab_form_content.h"
#include "ui/widgets/lab/lab_text_field.h"

#include <QPushButton>
#include <QVBoxLayout>

LabConfirmationSection::LabConfirmationSection(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("labConfirmationSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_switch = new SwitchRow(QStringLiteral("Uji Konfirmasi?"), QString(), this);
    m_switch->setObjectName(QStringLiteral("konfirmasiSwitch"));
    // The guard stops the switch from reporting update()'s own setChecked as a change; otherwise
    // the form would refresh again from its own state.
    connect(m_switch, &SwitchRow::toggled, this, [this](bool on) {
        if (!m_updating && m_actions.onKonfirmasiChanged)
            m_actions.onKonfirmasiChanged(on);
    });
    layout->addWidget(m_switch);

    m_onBox = new QWidget(this);
    auto *onLayout = new QVBoxLayout(m_onBox);
    onLayout->setContentsMargins(0, 0, 0, 0);
    onLayout->setSpacing(8);
    m_lab = new DropdownField(QStringLiteral("Lab Konfirmasi *"), QString(), m_onBox);
    m_lab->setObjectName(QStringLiteral("labKonfirmasiField"));
    // An empty value returns the "required" message, any id other than ConfirmationLabId returns
    // the "only one valid" message, and an empty QString means the value passes.
    m_lab->setValidator([](const QVariant &value) {
        const QString id = value.toString();
        if (id.isEmpty())
            return QStringLiteral("Lab Konfirmasi wajib diisi");
        if (id != LabFormContent::ConfirmationLabId)
            return QStringLiteral("Hanya SORVANTEL yang valid untuk konfirmasi");
        return QString();
    });
    connect(m_lab, &DropdownField::currentValueChanged, this, [this](const QVariant &v) {
        if (!m_updating && m_actions.onLabChosen)
            m_actions.onLabChosen(v.toString());
    });
    m_pick = new QPushButton(m_onBox);
    m_pick->setObjectName(QStringLiteral("pickKonfirmasiButton"));
    m_pick->setProperty("variant", QStringLiteral("outlined"));
    // This is not guarded by m_updating, because update() only sets the button's text and icon and
    // never clicks it.
    connect(m_pick, &QPushButton::clicked, this, [this] {
        if (m_actions.onPickReport)
            m_actions.onPickReport();
    });
    onLayout->addWidget(m_lab);
    onLayout->addWidget(m_pick, 0, Qt::AlignLeft);
    layout->addWidget(m_onBox);

    m_alasan = new LabTextField(QStringLiteral("Alasan Tidak Dikonfirmasi"), true, this);
    m_alasan->setObjectName(QStringLiteral("alasanField"));
    layout->addWidget(m_alasan);
}

void LabConfirmationSection::update(bool isKonfirmasi, const std::optional<QString> &idLabKonfirmasi,
                                    const QList<QJsonObject> &laboratories, const QString &reportFileName)
{
    m_updating = true;
    m_switch->setChecked(isKonfirmasi);
    m_onBox->setVisible(isKonfirmasi);
    m_alasan->setVisible(!isKonfirmasi);

    // The one laboratory that confirms, under its stored name when known.
    QString name = QStringLiteral("SORVANTEL");
    // If the list has no matching id, or that entry has no string "name", the default label is
    // kept, because toString(name) returns its argument for non-strings.
    for (const QJsonObject &lab : laboratories) {
        if (lab.value(QStringLiteral("id")).toString() == LabFormContent::ConfirmationLabId) {
            name = lab.value(QStringLiteral("name")).toString(name);
            break;
        }
    }
    // The list always holds exactly one item, so the only other choice is no selection.
    m_lab->setItems({DropdownField::Item{name, LabFormContent::ConfirmationLabId}});
    if (idLabKonfirmasi)
        m_lab->setCurrentValue(*idLabKonfirmasi);
    else
        m_lab->clearSelection();

    const QColor primary = AppTheme::color(AppTheme::Primary);
    if (reportFileName.isEmpty()) {
        m_pick->setText(QStringLiteral("Unggah LHU Konfirmasi"));
        m_pick->setIcon(DesktopIcons::icon(QStringLiteral("lab_upload"), primary));
    } else {
        m_pick->setText(QStringLiteral("Terpilih: %1").arg(reportFileName));
        m_pick->setIcon(DesktopIcons::icon(QStringLiteral("lab_check"), AppTheme::color(AppTheme::Success)));
    }
    m_updating = false;
}

bool LabConfirmationSection::validate()
{
    bool ok = true;
    // isVisibleTo(this) looks at visibility relative to the section, so it works even before the
    // section itself is shown. Hidden fields have their old errors cleared instead of being
    // checked. Putting validate() before && ok means every field shows its error, even after an
    // earlier one has failed.
    if (m_onBox->isVisibleTo(this))
        ok = m_lab->validate() && ok;
    else
        m_lab->clearError();
    if (m_alasan->isVisibleTo(this))
        ok = m_alasan->validate() && ok;
    else
        m_alasan->clearError();
    return ok;
}
