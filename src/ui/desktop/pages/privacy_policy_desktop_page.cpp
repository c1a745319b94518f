/*
 * Builds a fixed, read-only privacy policy page and keeps no state after construction. The
 * constructor stacks labels in one column: a heading, an update line, then a title and a justified
 * body for each pair from sections() in list order, and a closing sentence. The column is wrapped
 * in a centred scroll area at most 720 px wide and set as the body of a DesktopPageScaffold. The
 * static list behind sections() is the only data shared with callers.
 */
#include "ui/desktop/pages/privacy_policy_desktop_page.h"

#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

const QList<QPair<QString, QString>> &PrivacyPolicyDesktopPage::sections()
{
    // A function-local static, built on the first call only; every later call returns a reference
    // to the same list, which lives until the program exits.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("1. Informasi yang Kami Kumpulkan"),
         QStringLiteral("Kami mengumpulkan informasi akun (Nama, Nomor HP) untuk autentikasi. Selama penggunaan "
                        "aplikasi survei, kami juga mengumpulkan koordinat lokasi GPS dan foto yang diambil untuk "
                        "keperluan data fitosanitari nasional.")},
        {QStringLiteral("2. Penggunaan Informasi"),
         QStringLiteral("Data lokasi dan foto digunakan secara eksklusif untuk pemetaan sebaran OPTK (Organisme "
                        "Pengganggu Tumbuhan Karantina). Email digunakan sebagai identitas akun dan pengiriman "
                        "notifikasi terkait akun melalui WhatsApp.")},
        {QStringLiteral("3. Keamanan Data"),
         QStringLiteral("Kami berkomitmen untuk menjaga keamanan data Anda. Data disimpan dalam server aman dan "
                        "hanya dapat diakses oleh petugas berwenang sesuai dengan tingkatan akses (UPT, Regional, "
                        "atau Pusat).")},
        {QStringLiteral("4. Hak Pengguna"),
         QStringLiteral("Pengguna berhak mengubah informasi profil dan menghapus akun melalui permintaan resmi kepada "
                        "administrator sistem.")},
    };
    return list;
}

PrivacyPolicyDesktopPage::PrivacyPolicyDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacyPolicyPage"));
    const QString primary = AppTheme::css(AppTheme::color(AppTheme::Primary));
    const QString secondaryText = AppTheme::css(AppTheme::color(AppTheme::TextSecondary));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);

    // Each label is parented to content and word-wrapped, so long text breaks at the column width
    // instead of widening it. The label is returned so a caller can adjust it further, as the
    // section bodies do with justification.
    auto addLabel = [&](const QString &text, const QString &name, const QString &style) {
        auto *label = new PlainLabel(text, content);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setStyleSheet(style);
        column->addWidget(label);
        return label;
    };

    addLabel(QStringLiteral("Kebijakan Privasi TORVELA"), QStringLiteral("privacyHeading"),
             QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(primary));
    addLabel(QStringLiteral("Terakhir diperbarui: 04 Maret 2026"), QStringLiteral("privacyUpdated"),
             QStringLiteral("font-size: 12px; color: %1;").arg(secondaryText));
    column->addSpacing(12);

    // Each section adds three things: a title, a body, and 12 px of space after them. All titles
    // share one object name and all bodies share another, so a style or lookup by name reaches
    // every section at once.
    for (const auto &[title, body] : sections()) {
        addLabel(title, QStringLiteral("privacySectionTitle"),
                 QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(primary));
        QLabel *text = addLabel(body, QStringLiteral("privacySectionBody"),
                                QStringLiteral("font-size: 14px; color: %1;").arg(secondaryText));
        text->setAlignment(Qt::AlignJustify | Qt::AlignTop);
        column->addSpacing(12);
    }

    addLabel(QStringLiteral("Dengan menggunakan aplikasi TORVELA, Anda menyetujui pengumpulan dan penggunaan "
                            "informasi sesuai dengan kebijakan ini."),
             QStringLiteral("privacyClosing"),
             QStringLiteral("font-size: 14px; font-style: italic; color: %1;").arg(secondaryText));
    // The stretch keeps the labels at the top when the text is shorter than the visible area.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The empty braces pass no header action widgets, unlike the profile page, which passes its
    // buttons in the same position.
    auto *scaffold = new DesktopPageScaffold(QStringLiteral("Kebijakan Privasi"),
                                             QStringLiteral("Privasi dan keamanan data TORVELA"), {}, nullptr, this);
    layout->addWidget(scaffold);
    // The scroll area is created with the scaffold's body parent as its parent, so it already sits
    // in its final parent when setBody receives it.
    scaffold->setBody(DesktopLayout::centredScroll(content, 720, {24, 24, 24, 24}, scaffold->bodyParent()));
}
