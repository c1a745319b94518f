/*
 * Builds a settings page with two cards in a centred scroll area: a connection-rule choice with
 * two option rows, and four entries that only display. setConnectionRule is the one place that
 * changes state. It stores the rule and restyles each option's frame, icon, title and radio to
 * match. A click on an option frame and a click on its radio both route through it. The save
 * button only shows a snack bar, and nothing is written anywhere. The constructor ends by calling
 * setConnectionRule(2), which gives the option rows their first styling and icons.
 */
#include "ui/desktop/pages/settings_desktop_page.h"

#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/snack_bar.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

// A whole option line that chooses its radio button when clicked.
class ClickableFrame : public QFrame
{
public:
    using QFrame::QFrame;
    // Empty by default, in which case a release on the frame does nothing beyond the base
    // handling.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Fires only on a left-button release inside the frame, so pressing and then dragging out
        // of the frame chooses nothing. The base handler runs in every case.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
        QFrame::mouseReleaseEvent(event);
    }
};

// Returns the card and hands back its layout through content. The caller then appends rows below
// the title, the caption and a 12px gap. content must point to a valid pointer.
QFrame *sectionCard(const QString &title, const QString &line, QVBoxLayout **content)
{
    auto *card = new QFrame;
    card->setProperty("card", true);
    card->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(4);
    auto *heading = new PlainLabel(title, card);
    heading->setObjectName(QStringLiteral("settingsSectionTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    auto *sub = new PlainLabel(line, card);
    sub->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(heading);
    layout->addWidget(sub);
    layout->addSpacing(12);
    *content = layout;
    return card;
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setObjectName(QStringLiteral("optionTitle"));
    label->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent;"));
    return label;
}

QLabel *descriptionLabel(const QString &text, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setObjectName(QStringLiteral("optionDescription"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))));
    return label;
}

} // namespace

SettingsDesktopPage::SettingsDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPage"));

    auto *save = new QPushButton(QStringLiteral("Simpan"));
    save->setObjectName(QStringLiteral("saveSettingsButton"));
    save->setIcon(DesktopIcons::icon(QStringLiteral("check"), Qt::white));
    connect(save, &QPushButton::clicked, this,
            [this] { SnackBar::show(this, QStringLiteral("Settings saved successfully!"), SnackBar::Brand); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(buildConnectionCard());
    column->addWidget(buildAdditionalCard());
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new DesktopPageScaffold(QStringLiteral("Settings"), QStringLiteral("Atur preferensi aplikasi"),
                                             {save}, nullptr, this);
    layout->addWidget(scaffold);
    scaffold->setBody(DesktopLayout::centredScroll(content, 720, {24, 24, 24, 24}, scaffold->bodyParent()));
    // m_connectionRule already holds 2, but the option frames, icons and radios get their styling
    // only from this call.
    setConnectionRule(2);
}

QWidget *SettingsDesktopPage::buildConnectionCard()
{
    QVBoxLayout *content = nullptr;
    QFrame *card = sectionCard(QStringLiteral("Aturan Koneksi"),
                               QStringLiteral("Pilih bagaimana aplikasi ini terhubung ke internet"), &content);
    content->setSpacing(12);
    struct Option {
        int value;
        QString title;
        QString description;
        QString icon;
    };
    // setConnectionRule matches rule r to list index r - 1, so these entries must stay in value
    // order, starting at 1.
    const Option options[] = {
        {1, QStringLiteral("Online Only"), QStringLiteral("Aplikasi memerlukan koneksi internet untuk berfungsi"),
         QStringLiteral("wifi")},
        {2, QStringLiteral("Online First"),
         QStringLiteral("Aplikasi akan bekerja secara online jika ada koneksi internet"), QStringLiteral("wifi_off")},
    };
    // A QButtonGroup is exclusive by default, so checking one radio unchecks the other. The button
    // ids are the rule values.
    auto *group = new QButtonGroup(card);
    for (const Option &option : options) {
        auto *frame = new ClickableFrame(card);
        frame->setObjectName(QStringLiteral("connectionOption_%1").arg(option.value));
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(14);
        auto *icon = new PlainLabel(frame);
        icon->setObjectName(QStringLiteral("optionIcon"));
        // Only the glyph name is stored here; setConnectionRule reads it to draw the icon in the
        // selected or unselected colour.
        icon->setProperty("glyph", option.icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(titleLabel(option.title, frame));
        texts->addWidget(descriptionLabel(option.description, frame));
        auto *radio = new QRadioButton(frame);
        // Both radios share this object name, so each is told apart by the option frame it sits
        // in.
        radio->setObjectName(QStringLiteral("connectionRadio"));
        group->addButton(radio, option.value);
        row->addWidget(icon);
        row->addLayout(texts, 1);
        row->addWidget(radio);
        const int value = option.value;
        // The frame and its radio both go through setConnectionRule, so the styling and the check
        // state stay in step.
        frame->onClick = [this, value] { setConnectionRule(value); };
        connect(radio, &QRadioButton::clicked, this, [this, value] { setConnectionRule(value); });
        // Frames and radios are appended in the same order, so index i in both lists refers to the
        // same option.
        m_options << frame;
        m_radios << radio;
        content->addWidget(frame);
    }
    return card;
}

QWidget *SettingsDesktopPage::buildAdditionalCard()
{
    QVBoxLayout *content = nullptr;
    QFrame *card =
        sectionCard(QStringLiteral("Additional Settings"), QStringLiteral("Other application preferences"), &content);
    content->setSpacing(0);
    struct Entry {
        QString title;
        QString description;
        QString icon;
    };
    const Entry entries[] = {
        {QStringLiteral("Notifications"), QStringLiteral("Manage app notifications"), QStringLiteral("bell")},
        {QStringLiteral("Data & Storage"), QStringLiteral("Manage your data and storage"), QStringLiteral("storage")},
        {QStringLiteral("Privacy & Security"), QStringLiteral("Control your privacy settings"),
         QStringLiteral("privacy_policy")},
        {QStringLiteral("About"), QStringLiteral("Application information"), QStringLiteral("apartment")},
    };
    const QColor primary = AppTheme::color(AppTheme::Primary);
    bool first = true;
    for (const Entry &entry : entries) {
        // The divider goes between entries and not before the first one, so four entries get three
        // dividers.
        if (!first)
            content->addWidget(DesktopLayout::divider(card));
        first = false;
        // These rows get no click handling; they only display an icon, text and a chevron.
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("settingsEntry"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 12, 4, 12);
        layout->setSpacing(14);
        auto *icon = new PlainLabel(row);
        icon->setPixmap(DesktopIcons::pixmap(entry.icon, primary, 22));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(titleLabel(entry.title, row));
        texts->addWidget(descriptionLabel(entry.description, row));
        auto *chevron = new PlainLabel(row);
        chevron->setPixmap(DesktopIcons::pixmap(QStringLiteral("chevron_right"), AppTheme::color(AppTheme::Hint), 18));
        layout->addWidget(icon);
        layout->addLayout(texts, 1);
        layout->addWidget(chevron);
        content->addWidget(row);
    }
    return card;
}

void SettingsDesktopPage::setConnectionRule(int rule)
{
    m_connectionRule = rule;
    const QColor primary = AppTheme::color(AppTheme::Primary);
    const QColor grey = AppTheme::color(AppTheme::Hint);
    for (int i = 0; i < m_options.size(); ++i) {
        // Option i stands for rule i + 1, so rule 2 selects index 1, "Online First". A rule
        // outside 1..2 is still stored, but then leaves every option unselected.
        const bool selected = i + 1 == rule;
        QWidget *option = m_options[i];
        option->setProperty("selected", selected);
        // The rule is scoped by object name, so it styles only this frame. For example,
        // "#connectionOption_2" gets a 2px primary border and a tinted background when selected.
        option->setStyleSheet(QStringLiteral("#%1 { border: %2px solid %3; border-radius: 10px; background: %4; }")
                                  .arg(option->objectName(), selected ? QStringLiteral("2") : QStringLiteral("1"),
                                       AppTheme::css(selected ? primary : AppTheme::color(AppTheme::Divider)),
                                       AppTheme::css(selected ? AppTheme::primaryTint(15) : QColor(Qt::white))));
        auto *icon = option->findChild<QLabel *>(QStringLiteral("optionIcon"));
        // Each call redraws the icon from the stored glyph, in the primary colour when selected
        // and the hint colour otherwise.
        icon->setPixmap(DesktopIcons::pixmap(icon->property("glyph").toString(), selected ? primary : grey, 24));
        option->findChild<QLabel *>(QStringLiteral("optionTitle"))
            ->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent; color: %1;")
                                .arg(AppTheme::css(selected ? primary : AppTheme::color(AppTheme::TextPrimary))));
        // Sets the radios here too, so they match when the rule is set from code rather than by a
        // click.
        m_radios[i]->setChecked(selected);
    }
}
