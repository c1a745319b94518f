/*
 * Builds the environmental data card: three drop-downs fed by name lists from their state holders,
 * and a target pest box that opens a selector sheet. Every holder's changed signal and update()
 * lead to refresh. refresh moves each drop-down between loading, failed and ready, rebuilds its
 * items when the names change, and reselects the held name. User choices and the sheet's result
 * are only reported through the callbacks; the card shows them again once the form calls update.
 */
#include "ui/widgets/lapangan/create_fit_data_environmental_card.h"

#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "ui/desktop/widgets/desktop_elided_label.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/lapangan/optk_target_selector_bottom_sheet.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

CreateFitDataEnvironmentalCard::CreateFitDataEnvironmentalCard(EkosistemProvider *ekosistem, TanamanProvider *tanaman,
                                                               BagianSampelProvider *bagianSampel,
                                                               OPTTargetProvider *optTargets, NameCallback onEkosistem,
                                                               NameCallback onTanaman, NameCallback onBagianSampel,
                                                               ListCallback onOPTTargets, QWidget *parent)
    : AppCard(QStringLiteral("Data Lingkungan"), parent), m_ekosistem(ekosistem), m_tanaman(tanaman),
      m_bagianSampel(bagianSampel), m_optTargets(optTargets), m_onEkosistem(std::move(onEkosistem)),
      m_onTanaman(std::move(onTanaman)), m_onBagianSampel(std::move(onBagianSampel)),
      m_onOPTTargets(std::move(onOPTTargets))
{
    setObjectName(QStringLiteral("environmentalCard"));
    struct Dropdown {
        QString label;
        QString name;
    };
    const Dropdown dropdowns[3] = {{QStringLiteral("Ekosistem"), QStringLiteral("dropdownEkosistem")},
                                   {QStringLiteral("Inang"), QStringLiteral("dropdownInang")},
                                   {QStringLiteral("Bagian disampel"), QStringLiteral("dropdownBagianSampel")}};
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto *dropdown = new DropdownField(dropdowns[i].label, QStringLiteral("Select ") + dropdowns[i].label, this);
        dropdown->setObjectName(dropdowns[i].name);
        m_dropdowns[i] = dropdown;
        // The chosen entry's text is reported, since the items carry the name as both text and
        // value.
        connect(dropdown->comboBox(), &QComboBox::activated, this, [this, i](int index) {
            const QList<DropdownField::Item> items = m_dropdowns[i]->items();
            if (index < 0 || index >= items.size())
                return;
            // Index 0 is the ecosystem, 1 the host plant and 2 the sample part, matching the order
            // of the label table.
            const NameCallback &callback = i == 0 ? m_onEkosistem : i == 1 ? m_onTanaman : m_onBagianSampel;
            if (callback)
                callback(items[index].text);
        });
        // A retry asks only the holder of that drop-down to fetch again; a missing holder makes
        // the retry do nothing.
        connect(dropdown, &DropdownField::retryRequested, this, [this, i] {
            // Not awaited: the holder reports through its own state.
            if (i == 0 && m_ekosistem)
                m_ekosistem->fetchEkosistem(true);
            else if (i == 1 && m_tanaman)
                m_tanaman->fetchTanaman(true);
            else if (i == 2 && m_bagianSampel)
                m_bagianSampel->fetchBagianSampel(true);
        });
    }
    // Ecosystem and host plant share the first row; the sample part sits alone in the left column
    // of the second row.
    grid->addWidget(m_dropdowns[0], 0, 0);
    grid->addWidget(m_dropdowns[1], 0, 1);
    grid->addWidget(m_dropdowns[2], 1, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    contentLayout()->addLayout(grid);

    auto *targetLabel = new PlainLabel(QStringLiteral("OPTK Sasaran (Target)"), this);
    targetLabel->setObjectName(QStringLiteral("fieldLabel"));
    targetLabel->setStyleSheet(
        QStringLiteral("font-weight: 700; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::PrimaryDark))));
    contentLayout()->addWidget(targetLabel);

    // Page 0 is the target box, page 1 the loading ring and page 2 the error text; refresh selects
    // pages by these indices.
    m_targetStack = new QStackedWidget(this);
    m_targetBox = new QPushButton(m_targetStack);
    m_targetBox->setObjectName(QStringLiteral("optTargetBox"));
    m_targetBox->setCursor(Qt::PointingHandCursor);
    m_targetBox->setStyleSheet(
        QStringLiteral("QPushButton#optTargetBox { background: white; border: 1px solid %1;"
                       " border-radius: 8px; min-height: 44px; padding: 0; text-align: left; }"
                       "QPushButton#optTargetBox:hover { border-color: %2; }"
                       "QPushButton#optTargetBox:focus { border: 2px solid %2; }")
            .arg(AppTheme::css(QColor(0xBD, 0xBD, 0xBD)), AppTheme::css(AppTheme::color(AppTheme::Primary))));
    auto *boxRow = new QHBoxLayout(m_targetBox);
    boxRow->setContentsMargins(12, 0, 12, 0);
    boxRow->setSpacing(10);
    auto *icon = new PlainLabel(m_targetBox);
    icon->setPixmap(AppIcons::pixmap(AppIcons::Search, AppTheme::color(AppTheme::Hint), 20));
    // The icon and the text let clicks through, so the whole box acts as the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_targetText = new DesktopElidedLabel(QString(), m_targetBox);
    m_targetText->setObjectName(QStringLiteral("optTargetText"));
    m_targetText->setAttribute(Qt::WA_TransparentForMouseEvents);
    boxRow->addWidget(icon);
    boxRow->addWidget(m_targetText, 1);
    m_targetStack->addWidget(m_targetBox);

    auto *ringBox = new QWidget(m_targetStack);
    auto *ringLayout = new QHBoxLayout(ringBox);
    auto *ring = new ProgressRing(24, AppTheme::color(AppTheme::Primary), ringBox);
    ring->setObjectName(QStringLiteral("optTargetProgress"));
    ringLayout->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_targetStack->addWidget(ringBox);

    m_targetError = new PlainLabel(m_targetStack);
    m_targetError->setObjectName(QStringLiteral("optTargetError"));
    m_targetError->setWordWrap(true);
    m_targetError->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Error))));
    m_targetStack->addWidget(m_targetError);
    // A fixed height keeps the card from changing size as refresh switches between the three
    // pages.
    m_targetStack->setFixedHeight(46);
    contentLayout()->addWidget(m_targetStack);
    connect(m_targetBox, &QPushButton::clicked, this, &CreateFitDataEnvironmentalCard::openSelector);

    // A holder passed as null is skipped; the matching drop-down then gets an empty list.
    for (StateHolder *holder :
         std::initializer_list<StateHolder *>{m_ekosistem, m_tanaman, m_bagianSampel, m_optTargets}) {
        if (holder)
            connect(holder, &StateHolder::changed, this, &CreateFitDataEnvironmentalCard::refresh);
    }
    // The first refresh fills the card from whatever the holders already hold.
    refresh();
}

// Example: {"A", "B"} gives "2 Terpilih: A, B", and an empty list gives the prompt.
QString CreateFitDataEnvironmentalCard::targetSummary(const QStringList &names)
{
    if (names.isEmpty())
        return QStringLiteral("Pilih OPTK Sasaran (Minimal 1)");
    return QStringLiteral("%1 Terpilih: %2").arg(names.size()).arg(names.join(QStringLiteral(", ")));
}

// Stores the form's current choices and redraws; nothing is reported back through the callbacks.
void CreateFitDataEnvironmentalCard::update(const QString &ekosistem, const QString &tanaman,
                                            const QString &bagianSampel, const QStringList &optTargets)
{
    m_selected[0] = ekosistem;
    m_selected[1] = tanaman;
    m_selected[2] = bagianSampel;
    m_selectedTargets = optTargets;
    refresh();
}

void CreateFitDataEnvironmentalCard::refresh()
{
    const StateHolder *holders[3] = {m_ekosistem, m_tanaman, m_bagianSampel};
    const QStringList names[3] = {m_ekosistem ? m_ekosistem->ekosistemNames() : QStringList(),
                                  m_tanaman ? m_tanaman->tanamanNames() : QStringList(),
                                  m_bagianSampel ? m_bagianSampel->bagianSampelNames() : QStringList()};
    for (int i = 0; i < 3; ++i) {
        DropdownField *dropdown = m_dropdowns[i];
        const StateHolder *holder = holders[i];
        // Loading takes precedence over an error, and both skip the selection step, so a held
        // choice waits until the list is ready.
        if (holder && holder->isLoading()) {
            dropdown->setLoading();
            continue;
        }
        if (holder && holder->hasError()) {
            dropdown->setFailed(holder->error());
            continue;
        }
        // Items are rebuilt when the names changed or when the drop-down is not in its ready
        // state, even if the names are the same.
        if (names[i] != m_shownNames[i] || dropdown->state() != DropdownField::State::Ready) {
            m_shownNames[i] = names[i];
            QList<DropdownField::Item> items;
            for (const QString &name : names[i])
                items.append({name, name});
            dropdown->setItems(items);
        }
        // A held name missing from the current list clears the selection instead of showing a
        // stale value; the value is set only when the shown text differs.
        if (m_selected[i].isEmpty() || !names[i].contains(m_selected[i]))
            dropdown->clearSelection();
        else if (dropdown->currentText() != m_selected[i])
            dropdown->setCurrentValue(m_selected[i]);
    }

    // The target box follows the same loading-before-error order as the drop-downs.
    if (m_optTargets && m_optTargets->isLoading()) {
        m_targetStack->setCurrentIndex(1);
    } else if (m_optTargets && m_optTargets->hasError()) {
        m_targetError->setText(QStringLiteral("Error: ") + m_optTargets->error());
        m_targetStack->setCurrentIndex(2);
    } else {
        m_targetStack->setCurrentIndex(0);
    }
    // The summary is refreshed on every pass, whatever page is shown, so it is current when the
    // box comes back.
    m_targetText->setFullText(targetSummary(m_selectedTargets));
    const int empty = int(m_selectedTargets.isEmpty());
    // The style sheet is set again only when the list switches between empty and non-empty: hint
    // colour for the prompt, primary text colour for a selection.
    if (m_textStyled != empty) {
        m_textStyled = empty;
        m_targetText->setStyleSheet(
            QStringLiteral("font-size: 14px; color: %1;")
                .arg(AppTheme::css(AppTheme::color(empty ? AppTheme::Hint : AppTheme::TextPrimary))));
    }
}

void CreateFitDataEnvironmentalCard::openSelector()
{
    // Without a target holder, the sheet opens with an empty list.
    const QList<OPTTargetModel> all = m_optTargets ? m_optTargets->optTargets() : QList<OPTTargetModel>();
    // The sheet may report after this card is gone; the guard turns that report into a no-op.
    QPointer<CreateFitDataEnvironmentalCard> self(this);
    auto *sheet = new OPTKTargetSelectorBottomSheet(this, all, m_selectedTargets, [self](const QStringList &names) {
        if (self && self->m_onOPTTargets)
            self->m_onOPTTargets(names);
    });
    sheet->open();
}
