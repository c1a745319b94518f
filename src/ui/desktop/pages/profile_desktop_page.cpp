/*
 * Shows the signed-in user's profile and lets them edit their name, phone and password, and start
 * a master-data sync. The constructor takes its providers from AppScope and builds two nested
 * stacks. The outer stack switches between a no-user label and the scaffold; the inner stack
 * switches between a loading ring and the form. refresh() follows AuthProvider::changed to pick
 * the pages and fill the display labels. fillFromUser() copies the name and phone into the
 * editable fields; it runs at construction, after reloadUser() finishes its fetch, and on cancel.
 * The coroutines keep QPointers across their waits, because the page or a provider may be
 * destroyed while they are suspended.
 */
#include "ui/desktop/pages/profile_desktop_page.h"

#include "core/network/sync_service.h"
#include "providers/auth_provider.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_sync_dialog.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/section_title.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/status_badge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// Sets the avatar label's fixed size, its border radius of half that (60 px), which makes the grey
// background a circle, and the size the default picture is cut to.
constexpr int AvatarSize = 120;

// A phone of 0 or below shows an empty field instead of "0"; any other number is shown in decimal.
QString hpText(const UserModel &user)
{
    return user.hp > 0 ? QString::number(user.hp) : QString();
}

// The default picture of a user without an avatar, cut to the circle; a
// grey person when the image cannot be read. Drawn once.
const QPixmap &defaultAvatar(bool *missing)
{
    // The lambda runs only on the first call and sets isMissing as it runs, so every later call
    // reports the same result without reloading the image. The missing pointer is dereferenced, so
    // it must not be null.
    static bool isMissing = false;
    static const QPixmap picture = [] {
        const QPixmap gif(QStringLiteral(":/assets/images/default_avatar.gif"));
        isMissing = gif.isNull();
        return isMissing ? DesktopIcons::pixmap(QStringLiteral("person"), QColor(0x9E, 0x9E, 0x9E), 64)
                         : DesktopIcons::circular(gif, AvatarSize);
    }();
    *missing = isMissing;
    return picture;
}

// Takes over value by reparenting it into the row. The value label gets stretch factor 1, so it
// fills the width beside the title and wraps on the right.
QWidget *infoRow(const QString &title, QLabel *value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = new PlainLabel(title, row);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    value->setParent(row);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(true);
    value->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(name);
    layout->addWidget(value, 1);
    return row;
}

} // namespace

ProfileDesktopPage::ProfileDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profilePage"));
    // When no AppScope is found, all four providers stay null; each later use checks its provider
    // first.
    if (AppScope *app = AppScope::of(parent)) {
        m_auth = app->authProvider();
        m_users = app->userProvider();
        m_ujiLab = app->ujiLabProvider();
        m_sync = app->syncService();
    }

    // Created without a parent and passed to the scaffold below as its header actions; setEditing
    // shows either Edit alone or Cancel and Save together.
    m_edit = new QPushButton(QStringLiteral("Edit"));
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_edit->setIcon(DesktopIcons::icon(QStringLiteral("edit"), Qt::white));
    connect(m_edit, &QPushButton::clicked, this, [this] { setEditing(true); });
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("variant", QStringLiteral("outlined"));
    connect(m_cancel, &QPushButton::clicked, this, &ProfileDesktopPage::_cancelEdit);
    m_save = new QPushButton(QStringLiteral("Save Changes"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setIcon(DesktopIcons::icon(QStringLiteral("save"), Qt::white));
    // The task returned by _saveProfile is not awaited here; the coroutine starts at once and
    // finishes on its own.
    connect(m_save, &QPushButton::clicked, this, [this] { _saveProfile(); });

    // Built from the outside in, each part in the parent it stays in, so
    // that the style sheet styles every widget once.
    m_outer = new QStackedWidget(this);
    // The outer stack holds two pages: index 0 is the no-user label and index 1 is the scaffold.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outer);

    m_noUser = new PlainLabel(QStringLiteral("Please login to view profile"), m_outer);
    m_noUser->setObjectName(QStringLiteral("profileNoUser"));
    m_noUser->setAlignment(Qt::AlignCenter);
    m_outer->addWidget(m_noUser);

    m_scaffold =
        new DesktopPageScaffold(QStringLiteral("Profile"), QStringLiteral("Kelola informasi akun dan data Anda"),
                                {m_edit, m_cancel, m_save}, nullptr, m_outer);
    m_outer->addWidget(m_scaffold);

    // refresh() relies on these indices: 0 is the loading ring and 1 is the scrolling form.
    m_bodyStack = new QStackedWidget(m_scaffold->bodyParent());
    m_scaffold->setBody(m_bodyStack);
    auto *loading = new QWidget(m_bodyStack);
    loading->setObjectName(QStringLiteral("profileLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_bodyStack->addWidget(loading);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("profileForm"));
    auto *columns = new QHBoxLayout(form);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(24);
    // The stretch factors 2 and 3 give the avatar card two fifths of the row and the form three
    // fifths, inside the 900 px centred width.
    columns->addWidget(buildAvatarCard(), 2, Qt::AlignTop);
    columns->addWidget(buildForm(), 3, Qt::AlignTop);
    m_bodyStack->addWidget(DesktopLayout::centredScroll(form, 900, {24, 24, 24, 24}, m_bodyStack));

    // The fields must exist before these calls. setEditing(false) hides the password fields and
    // makes name and phone read-only. refresh() is connected and then run once for the current
    // state. The user reload is deferred to the next event-loop turn, so the constructor finishes
    // before the fetch starts.
    fillFromUser();
    setEditing(false);
    if (m_auth)
        connect(m_auth, &AuthProvider::changed, this, &ProfileDesktopPage::refresh);
    refresh();
    QTimer::singleShot(0, this, [this] { reloadUser(); });
}

QWidget *ProfileDesktopPage::buildAvatarCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("avatarCard"));
    card->setProperty("card", true);
    // The "card" property lets the style sheet select this frame, and WA_StyledBackground lets the
    // style sheet paint its background.
    card->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 24, 20, 24);
    layout->setSpacing(8);

    m_avatar = new PlainLabel(card);
    m_avatar->setObjectName(QStringLiteral("avatarImage"));
    m_avatar->setFixedSize(AvatarSize, AvatarSize);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: %1px;").arg(AvatarSize / 2));
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);

    m_avatarName = new PlainLabel(card);
    m_avatarName->setObjectName(QStringLiteral("avatarName"));
    m_avatarName->setAlignment(Qt::AlignCenter);
    m_avatarName->setWordWrap(true);
    m_avatarName->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    m_avatarEmail = new PlainLabel(card);
    m_avatarEmail->setObjectName(QStringLiteral("avatarEmail"));
    m_avatarEmail->setAlignment(Qt::AlignCenter);
    m_avatarEmail->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    m_avatarRole = new StatusBadge(QString(), StatusBadge::Primary, card);
    m_avatarRole->setObjectName(QStringLiteral("avatarRole"));
    layout->addWidget(m_avatarName);
    layout->addWidget(m_avatarEmail);
    layout->addWidget(m_avatarRole, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(DesktopLayout::divider(card));
    layout->addSpacing(4);
    // Created without a parent; infoRow reparents it into its row.
    m_infoUpt = new PlainLabel;
    m_infoUpt->setObjectName(QStringLiteral("infoUpt"));
    m_infoRegional = new PlainLabel;
    m_infoRegional->setObjectName(QStringLiteral("infoRegional"));
    layout->addWidget(infoRow(QStringLiteral("UPT"), m_infoUpt, card));
    layout->addWidget(infoRow(QStringLiteral("Regional"), m_infoRegional, card));
    return card;
}

QWidget *ProfileDesktopPage::buildForm()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QColor iconColour = AppTheme::color(AppTheme::PrimaryDark);

    layout->addWidget(new SectionTitle(QStringLiteral("Basic Information"), box));
    // Name is the only basic field with a rule. The rules run only in _saveProfile.
    m_nameController = new LabeledTextField(QStringLiteral("Full Name"), QString(), box);
    m_nameController->setObjectName(QStringLiteral("fieldName"));
    m_nameController->lineEdit()->addAction(DesktopIcons::icon(QStringLiteral("person"), iconColour),
                                            QLineEdit::LeadingPosition);
    m_nameController->setValidator(
        [](const QString &text) { return text.isEmpty() ? QStringLiteral("Name cannot be empty") : QString(); });
    // The email stays read-only in both modes, and _saveProfile never sends it.
    m_emailField = new LabeledTextField(QStringLiteral("Email Address"), QString(), box);
    m_emailField->setObjectName(QStringLiteral("fieldEmail"));
    m_emailField->setLeadingIcon(AppIcons::Email);
    m_emailField->setReadOnly(true);
    m_hpController = new LabeledTextField(QStringLiteral("Phone Number"), QString(), box);
    m_hpController->setObjectName(QStringLiteral("fieldPhone"));
    m_hpController->lineEdit()->addAction(DesktopIcons::icon(QStringLiteral("phone"), iconColour),
                                          QLineEdit::LeadingPosition);
    // An input-method hint for on-screen keyboards only; it does not stop other characters from
    // being typed. Text that does not parse as a number is sent as null on save.
    m_hpController->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(m_nameController);
    layout->addWidget(m_emailField);
    layout->addWidget(m_hpController);

    // The server asks for the current password before it changes it.
    m_oldPasswordController = new LabeledTextField(QStringLiteral("Password Lama"), QString(), box);
    m_oldPasswordController->setObjectName(QStringLiteral("fieldOldPassword"));
    m_oldPasswordController->setLeadingIcon(AppIcons::Lock);
    m_oldPasswordController->setPasswordMode(true);
    // The old password is required only when a new password is typed. The rule reads
    // m_passwordController when it runs, so that field is created after this lambda without harm.
    m_oldPasswordController->setValidator([this](const QString &text) {
        return !m_passwordController->text().isEmpty() && text.isEmpty() ? QStringLiteral("Password lama harus diisi")
                                                                         : QString();
    });
    m_passwordController = new LabeledTextField(QStringLiteral("Password Baru"), QString(), box);
    m_passwordController->setObjectName(QStringLiteral("fieldPassword"));
    m_passwordController->setLeadingIcon(AppIcons::Lock);
    m_passwordController->setPasswordMode(true);
    // Empty means no change, so it passes. One to five characters fail: for example, "abc12" is
    // rejected and "abc123" passes.
    m_passwordController->setValidator([](const QString &text) {
        return !text.isEmpty() && text.size() < 6 ? QStringLiteral("Password minimal 6 karakter") : QString();
    });
    m_passwordConfirmController = new LabeledTextField(QStringLiteral("Konfirmasi Password"), QString(), box);
    m_passwordConfirmController->setObjectName(QStringLiteral("fieldPasswordConfirm"));
    m_passwordConfirmController->setLeadingIcon(AppIcons::Lock);
    m_passwordConfirmController->setPasswordMode(true);
    // The confirmation is checked only when a new password is typed; then it must be non-empty and
    // exactly equal to the new password.
    m_passwordConfirmController->setValidator([this](const QString &text) {
        const QString password = m_passwordController->text();
        if (password.isEmpty())
            return QString();
        if (text.isEmpty())
            return QStringLiteral("Konfirmasi password harus diisi");
        return text != password ? QStringLiteral("Password tidak sama") : QString();
    });
    m_passwordNote = new PlainLabel(QStringLiteral("Biarkan kosong jika tidak ingin mengubah password"), box);
    m_passwordNote->setObjectName(QStringLiteral("passwordNote"));
    m_passwordNote->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(m_oldPasswordController);
    layout->addWidget(m_passwordController);
    layout->addWidget(m_passwordConfirmController);
    layout->addWidget(m_passwordNote);

    layout->addSpacing(8);
    layout->addWidget(new SectionTitle(QStringLiteral("Data Management"), box));
    auto *syncCard = new QFrame(box);
    syncCard->setObjectName(QStringLiteral("syncCard"));
    syncCard->setProperty("card", true);
    syncCard->setAttribute(Qt::WA_StyledBackground);
    auto *syncLayout = new QVBoxLayout(syncCard);
    syncLayout->setContentsMargins(16, 16, 16, 16);
    syncLayout->setSpacing(8);
    auto *syncTitle = new PlainLabel(QStringLiteral("Sinkronisasi Master Data"), syncCard);
    syncTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto *syncText =
        new PlainLabel(QStringLiteral("Gunakan tombol ini jika data wilayah atau komoditas tidak muncul atau "
                                      "perlu diperbarui."),
                       syncCard);
    syncText->setWordWrap(true);
    syncText->setProperty("role", QStringLiteral("caption"));
    auto *syncButton = new QPushButton(QStringLiteral("Sinkronkan Sekarang"), syncCard);
    syncButton->setObjectName(QStringLiteral("manualSyncButton"));
    syncButton->setProperty("variant", QStringLiteral("outlined"));
    syncButton->setIcon(DesktopIcons::icon(QStringLiteral("sync"), AppTheme::color(AppTheme::Primary)));
    // The button stays enabled; _manualSync ignores clicks while a sync is already running.
    connect(syncButton, &QPushButton::clicked, this, [this] { _manualSync(); });
    syncLayout->addWidget(syncTitle);
    syncLayout->addWidget(syncText);
    syncLayout->addWidget(syncButton, 0, Qt::AlignLeft);
    layout->addWidget(syncCard);
    return box;
}

void ProfileDesktopPage::setEditing(bool editing)
{
    m_isEditing = editing;
    m_edit->setVisible(!editing);
    m_cancel->setVisible(editing);
    m_save->setVisible(editing);
    // Only name and phone switch between read-only and editable; the password fields and their
    // note are shown only while editing.
    m_nameController->setReadOnly(!editing);
    m_hpController->setReadOnly(!editing);
    m_oldPasswordController->setVisible(editing);
    m_passwordController->setVisible(editing);
    m_passwordConfirmController->setVisible(editing);
    m_passwordNote->setVisible(editing);
    if (editing) {
        // Kept from the last edit, hidden again.
        m_oldPasswordController->setTextHidden(true);
        // Nothing here clears the text: a successful save leaves the password fields as they are,
        // and only _cancelEdit empties them.
        m_passwordController->setTextHidden(true);
        m_passwordConfirmController->setTextHidden(true);
    }
}

void ProfileDesktopPage::fillFromUser()
{
    // With no auth provider or no signed-in user, both fields are emptied.
    const std::optional<UserModel> user = m_auth ? m_auth->currentUser() : std::nullopt;
    m_nameController->setText(user ? user->name : QString());
    m_hpController->setText(user ? hpText(*user) : QString());
}

QCoro::Task<void> ProfileDesktopPage::reloadUser()
{
    // Copied into QPointers before the wait, because the page or the provider may be gone when the
    // fetch returns. The fields are refilled only when both still exist and a user is loaded.
    QPointer<AuthProvider> auth = m_auth;
    if (!auth)
        co_return;
    QPointer<ProfileDesktopPage> self(this);
    co_await auth->fetchCurrentUser();
    if (self && auth && auth->currentUser())
        fillFromUser();
}

void ProfileDesktopPage::refresh()
{
    const std::optional<UserModel> user = m_auth ? m_auth->currentUser() : std::nullopt;
    // The page choice depends only on the user. The loading check below runs either way, so the
    // body stack stays in step even while the no-user label is shown.
    m_outer->setCurrentWidget(user ? static_cast<QWidget *>(m_scaffold) : m_noUser);
    const bool loading = m_auth && m_auth->isLoading();
    // Save stays disabled while the provider reports loading.
    m_save->setEnabled(!loading);
    m_bodyStack->setCurrentIndex(loading ? 0 : 1);
    if (!user)
        return;

    m_avatarName->setText(user->name);
    m_avatarEmail->setText(user->email);
    m_avatarRole->setText(user->role);
    m_avatarRole->setVisible(!user->role.isEmpty());
    m_emailField->setText(user->email);
    // Falls back to the id when the name is missing or empty. For example, with no uptName and
    // idUpt "12", the row shows "12".
    m_infoUpt->setText(user->uptName.value_or(QString()).isEmpty() ? user->idUpt : *user->uptName);
    m_infoRegional->setText(user->regionalName.value_or(QString()).isEmpty() ? user->idRegional : *user->regionalName);

    // Without an avatar the default picture; with one the circle stays empty.
    if (user->avatar.isEmpty()) {
        bool missing = false;
        // The placeholder property is true only when the GIF could not be read and the 64 px grey
        // person is shown instead, so a style can tell that case apart.
        m_avatar->setPixmap(defaultAvatar(&missing));
        m_avatar->setProperty("placeholder", missing);
    } else {
        m_avatar->setPixmap(QPixmap());
        m_avatar->setProperty("placeholder", false);
    }
}

QCoro::Task<void> ProfileDesktopPage::_saveProfile()
{
    // Every rule runs so that every message shows at once.
    bool valid = m_nameController->validate();
    // validate() is called before the && so that no rule is skipped. With `valid && validate()`,
    // an empty name would stop the password rules from running and showing their messages.
    valid = m_oldPasswordController->validate() && valid;
    valid = m_passwordController->validate() && valid;
    valid = m_passwordConfirmController->validate() && valid;
    // Without an auth provider, nothing is sent and no message is shown.
    if (!valid || !m_auth)
        co_return;

    QJsonObject data;
    data.insert(QStringLiteral("name"), m_nameController->text());
    bool isNumber = false;
    // Parsed as a base-10 number: "0812" becomes 812, and an empty field or "08-12" fails and
    // sends null.
    const qint64 hp = m_hpController->text().toLongLong(&isNumber);
    data.insert(QStringLiteral("hp"), isNumber ? QJsonValue(hp) : QJsonValue(QJsonValue::Null));
    const QString password = m_passwordController->text();
    // Name and phone are always sent; the three password keys are added only when a new password
    // is typed.
    if (!password.isEmpty()) {
        data.insert(QStringLiteral("oldPassword"), m_oldPasswordController->text());
        data.insert(QStringLiteral("password"), password);
        data.insert(QStringLiteral("passwordConfirm"), m_passwordConfirmController->text());
    }

    QPointer<ProfileDesktopPage> self(this);
    QPointer<AuthProvider> auth = m_auth;
    // The exception text is stored instead of handled inside the catch, so the widget work below
    // runs only after checking that the page still exists.
    QString failure;
    try {
        co_await auth->updateProfile(data);
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    // When the page was destroyed during the wait, the coroutine stops without touching any
    // widget.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // On failure the page stays in edit mode with the typed values, so the user can correct
        // them and save again.
        SnackBar::show(this, QStringLiteral("Failed to update profile: ") + failure, SnackBar::Info);
        co_return;
    }
    setEditing(false);
    SnackBar::show(this, QStringLiteral("Profile updated successfully"), SnackBar::Success);
}

// Leaves edit mode, restores name and phone from the current user, empties the three password
// fields, and clears the error messages of the four fields that have rules.
void ProfileDesktopPage::_cancelEdit()
{
    setEditing(false);
    fillFromUser();
    m_oldPasswordController->setText(QString());
    m_passwordController->setText(QString());
    m_passwordConfirmController->setText(QString());
    for (LabeledTextField *field :
         {m_nameController, m_oldPasswordController, m_passwordController, m_passwordConfirmController})
        field->clearError();
}

QCoro::Task<void> ProfileDesktopPage::_manualSync()
{
    QPointer<SyncService> sync = m_sync;
    // Does nothing when there is no sync service or when a sync is already running.
    if (!sync || sync->isSyncing())
        co_return;
    QPointer<ProfileDesktopPage> self(this);
    // The run marks itself as running before its first wait, so the dialog
    // opens in its running state.
    QCoro::Task<SyncOutcome> run = sync->startSync();
    // The dialog is opened before the wait, so it is on screen for the whole run.
    DesktopSyncDialog::start(this, sync, DesktopSyncDialog::Progress);
    QString failure;
    QString incomplete;
    try {
        // A failed outcome gives its error text. Otherwise heldSummary() is kept, and an empty
        // summary counts as a full success.
        const SyncOutcome outcome = co_await std::move(run);
        if (outcome.failed())
            failure = outcome.error;
        else
            incomplete = outcome.heldSummary();
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Gagal sinkronisasi: ") + failure, SnackBar::Error);
        co_return;
    }
    // These refetches run only after a sync without failure: the lab counts, and the users list
    // with arguments 1 and 1.
    if (m_ujiLab)
        m_ujiLab->fetchCounts();
    if (m_users)
        m_users->fetchUsersPaginated(1, 1);
    // A non-empty summary of held items is shown in the error style instead of the success
    // message.
    if (!incomplete.isEmpty())
        SnackBar::show(this, incomplete, SnackBar::Error);
    else
        SnackBar::show(this, QStringLiteral("Sinkronisasi data berhasil"), SnackBar::Success);
}
