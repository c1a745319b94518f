/*
 * Builds the notification preferences screen as a scrolled, width-capped column of switch tiles,
 * one per NotificationPreferences flag in two groups, followed by a clear-all tile and an info
 * note. The screen holds its own copy of the preferences, loaded once in the constructor. Each
 * switch replaces that copy, and nothing is stored until "Simpan" calls _savePreferences, which
 * saves and then pops the screen. Leaving through the back button or Escape pops without saving,
 * so any toggles made since are dropped. Clear-all runs as a coroutine that asks for confirmation
 * and then deletes the provider's notifications one at a time.
 */
#include "ui/screens/notification_settings_screen.h"

#include "providers/notification_provider.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/switch_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Display text of one switch tile: title and subtitle as UTF-8 literals, and the icon name handed
// to DesktopIcons.
struct SwitchText {
    const char *title;
    const char *subtitle;
    const char *icon;
};

// Maps each flag to its tile text; a value outside the listed cases falls through to empty texts
// with the bell icon.
SwitchText switchText(NotificationPreferences::Flag flag)
{
    using P = NotificationPreferences;
    switch (flag) {
    case P::labResult:
        return {"Hasil Lab", "Notifikasi untuk hasil lab baru dan diperbarui", "data_hasil_lab"};
    case P::labCritical:
        return {"Hasil Lab Kritis", "Notifikasi penting untuk hasil lab kritis", "warning"};
    case P::syncSuccess:
        return {"Sync Berhasil", "Notifikasi saat sinkronisasi berhasil", "sync"};
    case P::syncError:
        return {"Sync Gagal", "Notifikasi saat sinkronisasi gagal", "wifi_off"};
    case P::dataConflict:
        return {"Konflik Data", "Notifikasi untuk konflik data", "storage"};
    case P::systemMaintenance:
        return {"Pemeliharaan Sistem", "Notifikasi maintenance dan update sistem", "settings"};
    case P::userAssigned:
        return {"Tugas Baru", "Notifikasi untuk assignment baru", "person_add"};
    case P::sound:
        return {"Suara", "Mainkan suara untuk notifikasi", "bell"};
    case P::vibration:
        return {"Vibrasi", "Getar perangkat untuk notifikasi", "phone"};
    }
    return {"", "", "bell"};
}

// Wraps content in a white rounded frame with a 40 × 40 tinted square holding a 22 px icon on the
// left. The content gets stretch 1, so it fills the rest of the row.
QWidget *tile(QWidget *content, const QString &icon, const QColor &iconColor, const QColor &iconBackground)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("settingsTile"));
    // The id selector limits this rule to the frame itself, so the labels and switches inside keep
    // the application style sheet.
    frame->setStyleSheet(QStringLiteral("#settingsTile { background: white; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto *square = new PlainLabel;
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(AppTheme::css(iconBackground)));
    square->setPixmap(DesktopIcons::pixmap(icon, iconColor, 22));
    row->addWidget(square);
    row->addWidget(content, 1);
    return frame;
}

// Section heading in the primary colour. Its 8 px top margin adds to the column's 8 px spacing,
// giving 16 px above each heading.
QLabel *sectionTitle(const QString &text)
{
    auto *label = new PlainLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700; margin-top: 8px;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    return label;
}

} // namespace

NotificationSettingsScreen::NotificationSettingsScreen(NotificationProvider *provider, QWidget *parent)
    : QWidget(parent), m_provider(provider), m_preferences(NotificationPreferences::load())
{
    setObjectName(QStringLiteral("notificationSettingsScreen"));
    // The background through the palette: a style sheet here would put every
    // child, the list's cards included, through the slower style sheet style.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::PageBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    // A widget's own sheet wins over the application sheet, so these rules keep the bar's labels
    // and buttons white and transparent on the primary background.
    bar->setStyleSheet(QStringLiteral("#settingsAppBar { background: %1; }"
                                      "#settingsAppBar QLabel { color: white; font-size: 20px; font-weight: 700; }"
                                      "#settingsAppBar QToolButton { color: white; border: none; font-size: 20px;"
                                      " padding: 4px 10px; border-radius: 18px; }"
                                      "#settingsAppBar QToolButton:hover { background: rgba(255,255,255,30); }"
                                      "#settingsAppBar QPushButton { color: white; background: transparent;"
                                      " border: none; font-weight: 700; padding: 6px 14px; }"
                                      "#settingsAppBar QPushButton:hover { background: rgba(255,255,255,30);"
                                      " border-radius: 6px; }")
                           .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    bar->setMinimumHeight(60);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Kembali"));
    // Escape triggers the same pop as a click.
    back->setShortcut(Qt::Key_Escape);
    // When the screen sits in no Navigator, the click does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    barRow->addWidget(back);
    barRow->addWidget(new PlainLabel(QStringLiteral("Pengaturan Notifikasi")));
    barRow->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Simpan"));
    save->setObjectName(QStringLiteral("saveNotificationSettings"));
    save->setCursor(Qt::PointingHandCursor);
    // Saving is the only way the toggled values reach storage.
    connect(save, &QPushButton::clicked, this, &NotificationSettingsScreen::_savePreferences);
    barRow->addWidget(save);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    body->setStyleSheet(QStringLiteral("#settingsBody { background: transparent; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(8);
    using P = NotificationPreferences;
    column->addWidget(sectionTitle(QStringLiteral("Jenis Notifikasi")));
    // The order of the flags in this list sets the order of the tiles; the empty title argument is
    // not read by section.
    column->addWidget(section(QString(), {P::labResult, P::labCritical, P::syncSuccess, P::syncError, P::dataConflict,
                                          P::systemMaintenance, P::userAssigned}));
    column->addWidget(sectionTitle(QStringLiteral("Pengaturan Sistem")));
    column->addWidget(section(QString(), {P::sound, P::vibration}));
    column->addWidget(sectionTitle(QStringLiteral("Lainnya")));

    // A flat button with its own layout of two labels and a chevron, so the whole row is one click
    // target.
    auto *clear = new QPushButton;
    clear->setObjectName(QStringLiteral("clearAllNotifications"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFlat(true);
    clear->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"));
    auto *clearRow = new QHBoxLayout(clear);
    clearRow->setContentsMargins(0, 0, 0, 0);
    auto *clearTexts = new QVBoxLayout;
    auto *clearTitle = new PlainLabel(QStringLiteral("Hapus Semua Notifikasi"));
    clearTitle->setStyleSheet(
        QStringLiteral("font-weight: 600; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))));
    auto *clearSubtitle = new PlainLabel(QStringLiteral("Hapus semua notifikasi yang ada"));
    clearSubtitle->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    clearTexts->addWidget(clearTitle);
    clearTexts->addWidget(clearSubtitle);
    clearRow->addLayout(clearTexts, 1);
    auto *arrow = new PlainLabel;
    arrow->setPixmap(DesktopIcons::pixmap(QStringLiteral("chevron_right"), AppTheme::color(AppTheme::Hint), 20));
    clearRow->addWidget(arrow);
    clear->setMinimumHeight(44);
    connect(clear, &QPushButton::clicked, this, &NotificationSettingsScreen::clearAll);
    // Error colours mark clear-all as destructive, unlike the primary-tinted preference tiles.
    column->addWidget(tile(clear, QStringLiteral("delete"), AppTheme::color(AppTheme::Error),
                           AppTheme::color(AppTheme::ErrorBackground)));

    auto *info = new QFrame;
    info->setObjectName(QStringLiteral("settingsInfo"));
    info->setStyleSheet(QStringLiteral("#settingsInfo { background: #E3F2FD; border-radius: 12px; }"
                                       "#settingsInfo QLabel { color: #1565C0; }"));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(14, 12, 14, 12);
    auto *infoIcon = new PlainLabel;
    infoIcon->setPixmap(DesktopIcons::pixmap(QStringLiteral("info"), QColor(0xFF1565C0), 22));
    // Top alignment keeps the icon beside the first line when the text wraps.
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    auto *infoText = new PlainLabel(
        QStringLiteral("Notifikasi penting seperti hasil lab kritis tidak dapat dinonaktifkan untuk keselamatan."));
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addSpacing(8);
    column->addWidget(info);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    // Resizable, so the centring widget follows the viewport width; a scroll bar appears only when
    // the content is taller than the view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Off, so the page background set through the palette shows through the viewport.
    scroll->viewport()->setAutoFillBackground(false);
    // centred, at a readable width
    auto *centre = new QWidget;
    centre->setObjectName(QStringLiteral("settingsCentre"));
    centre->setStyleSheet(QStringLiteral("#settingsCentre { background: transparent; }"));
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    // Capped at 820 px. When the viewport is wider, the horizontal layout centres the body in the
    // extra space; for example, a 1200 px view leaves 190 px on each side.
    body->setMaximumWidth(820);
    centreRow->addWidget(body);
    scroll->setWidget(centre);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // The scroll area takes all the height below the app bar, whose minimum height is 60 px.
    layout->addWidget(scroll, 1);
}

// Builds one group: a tile per flag, each a SwitchRow named "pref_" plus the flag name so it can
// be found by object name, and each starting from the loaded preference value.
QWidget *NotificationSettingsScreen::section(const QString &, const QList<NotificationPreferences::Flag> &flags)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const NotificationPreferences::Flag flag : flags) {
        const SwitchText text = switchText(flag);
        auto *row = new SwitchRow(QString::fromUtf8(text.title), QString::fromUtf8(text.subtitle));
        row->setObjectName(QStringLiteral("pref_") + NotificationPreferences::flagName(flag));
        row->setChecked(m_preferences.value(flag));
        // Each toggle swaps in the copy that copyWith returns with that one flag changed. The flag
        // is captured by value, so each row writes only its own flag. Storage waits for
        // _savePreferences.
        connect(row, &SwitchRow::toggled, this,
                [this, flag](bool on) { m_preferences = m_preferences.copyWith(flag, on); });
        column->addWidget(
            tile(row, QString::fromLatin1(text.icon), AppTheme::color(AppTheme::Primary), AppTheme::primaryTint(26)));
    }
    return box;
}

// Persists the in-memory copy, shows the confirmation snack bar, and pops the screen when a
// Navigator holds it.
void NotificationSettingsScreen::_savePreferences()
{
    m_preferences.save();
    SnackBar::show(this, QStringLiteral("Pengaturan notifikasi disimpan"), SnackBar::Brand);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

// Runs an immediately invoked coroutine, so the click handler returns at once while the dialog and
// the deletions proceed.
void NotificationSettingsScreen::clearAll()
{
    // Guarded pointer: the screen may be destroyed while the dialog is open or between deletions,
    // and every later use checks it.
    QPointer<NotificationSettingsScreen> self(this);
    // The lambda captures nothing and takes self as a parameter, so the guard is copied into the
    // coroutine frame. Captures would live in the temporary closure, which is gone before the
    // coroutine resumes.
    [](QPointer<NotificationSettingsScreen> self) -> QCoro::Task<void> {
        const QString title = QStringLiteral("Hapus Semua Notifikasi");
        const QString message =
            QStringLiteral("Apakah Anda yakin ingin menghapus semua notifikasi? Tindakan ini tidak dapat dibatalkan.");
        const QString confirm = QStringLiteral("Hapus");
        const QString cancel = QStringLiteral("Batal");
        const bool yes = co_await DialogHelper::showConfirmation(self, title, message, confirm, true, cancel);
        // Stops when the user declines, or when the screen was destroyed while the dialog was
        // open.
        if (!self || !yes)
            co_return;
        if (NotificationProvider *provider = self->m_provider) {
            // The copy is taken up front, so deleting entries cannot change the list being walked.
            const QList<NotificationModel> all = provider->notifications();
            // Deletes one at a time, awaiting each deletion before starting the next.
            for (const NotificationModel &n : all)
                co_await provider->deleteNotification(n.id);
        }
        // The screen may have been destroyed during the deletions.
        if (self)
            SnackBar::show(self, QStringLiteral("Semua notifikasi dihapus"), SnackBar::Brand);
    }(self);
}
