/*
 * Builds the lab-result entry screen and runs its single save. The form's submit callback starts
 * _submitForm, which validates the form and locks it through setSubmitting. It reads the user, UPT
 * and regional ids from the PocketBase auth store and hands the request JSON and attachments to
 * UjiLabProvider::createHasilLab. A successful save alerts central staff when the category is
 * critical, then leaves through leave(true). leave emits closed and pops the navigator only while
 * this screen is on top. A failed save shows a snack bar and unlocks the form.
 */
#include "ui/screens/lab/create_uji_lab_screen.h"

#include "core/di/injection.h"
#include "core/network/auth_store.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/services/vandra_notification_service.h"
#include "core/utils/app_log.h"
#include "providers/role_rules.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_layout.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lab/lab_app_bar.h"
#include "ui/widgets/lab/lab_form_content.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace
{

// Prefers the provider from AppScope and falls back to the service locator. Returns null when
// neither has one.
UjiLabProvider *labProvider(QWidget *widget)
{
    if (AppScope *app = AppScope::of(widget); app && app->ujiLabProvider())
        return app->ujiLabProvider();
    return sl.tryGet<UjiLabProvider>();
}

} // namespace

CreateUjiLabScreen::CreateUjiLabScreen(QString idDataLapangan, QString idOptTarget, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("createUjiLabScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#createUjiLabScreen { background: #F5F7F8; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new LabAppBar(QStringLiteral("Update Hasil Lab"), false, this);
    connect(bar, &LabAppBar::backRequested, this, [this] { leave(false); });
    layout->addWidget(bar);

    // The form takes both ids by move. The submit callback starts _submitForm without keeping its
    // task.
    m_form = new LabFormContent(std::move(idDataLapangan), std::move(idOptTarget), [this] { _submitForm(); });
    layout->addWidget(DesktopLayout::centredScroll(m_form, 760, {24, 24, 24, 24}, this), 1);
}

void CreateUjiLabScreen::setSubmitting(bool submitting)
{
    m_isSubmitting = submitting;
    m_form->setSubmitting(submitting);
}

void CreateUjiLabScreen::leave(bool saved)
{
    Q_EMIT closed(saved);
    // The top check keeps a screen pushed above this one from being popped instead.
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
        navigator->pop(saved);
}

QCoro::Task<void> CreateUjiLabScreen::_submitForm()
{
    // A second submit while one is running, or an invalid form, returns before any state changes.
    if (m_isSubmitting || !m_form->validate())
        co_return;
    setSubmitting(true);

    // Tracks the screen across every co_await below, since it may close while a request is
    // pending.
    QPointer<CreateUjiLabScreen> self(this);
    std::optional<QString> failure;
    try {
        // The signed-in account as the backend client holds it.
        QJsonObject account;
        if (auto *pb = sl.tryGet<PocketBaseService>(); pb && pb->authStore())
            account = pb->authStore()->record();
        // Keys missing from the record, or a missing auth store, give empty ids.
        const QString userId = account.value(QStringLiteral("id")).toString();
        const QString idUpt = account.value(QStringLiteral("id_upt")).toString();
        const QString idRegional = account.value(QStringLiteral("id_regional")).toString();

        const QJsonObject data = m_form->buildRequestData(userId, idUpt, idRegional);
        QList<PbFile> parts;
        for (const LabFormContent::Attachment &file : m_form->buildFiles())
            parts.append(PbFile{file.field, file.fileName, file.bytes, LabFormContent::_contentType(file.bytes)});

        UjiLabProvider *lab = labProvider(this);
        if (!lab)
            throw AppException(QStringLiteral("Lab state is not available"));
        const bool saved = co_await lab->createHasilLab(data, parts);
        if (!self)
            co_return;
        // The form is unlocked before any message, whatever the outcome.
        setSubmitting(false);
        if (saved) {
            const QString golongan = data.value(QStringLiteral("golongan_optk")).toString();
            // Only a critical golongan_optk sends the alert, and the screen waits for it before
            // leaving. An empty kode_lab is reported as "N/A".
            if (RoleRules::isCriticalCategory(golongan)) {
                if (auto *notifications = sl.tryGet<VandraNotificationService>()) {
                    const QString kode = data.value(QStringLiteral("kode_lab")).toString();
                    const QString code = kode.isEmpty() ? QStringLiteral("N/A") : kode;
                    co_await notifications->notifyPusatForLabResult(code, golongan);
                }
            }
            // The alert's await can outlast the screen, so the screen is checked again.
            if (!self)
                co_return;
            SnackBar::show(this, QStringLiteral("Hasil lab tersimpan"), SnackBar::Success);
            leave(true);
        } else if (lab->errorIsRefusal()) {
            // The server's rules refused it: the sentence says what.
            SnackBar::show(this, lab->error(), SnackBar::Error);
        } else {
            SnackBar::show(this, QStringLiteral("Gagal: %1").arg(lab->error()), SnackBar::Error);
        }
    } catch (const std::exception &e) {
        // The text is kept and shown below, and only if the screen still exists.
        failure = StateHolder::failureText(e);
    }
    // The lock is cleared for exceptions too, so the form can be submitted again.
    if (failure && self) {
        setSubmitting(false);
        SnackBar::show(this, QStringLiteral("Gagal: %1").arg(*failure), SnackBar::Error);
    }
}
