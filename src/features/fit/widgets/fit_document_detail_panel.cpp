/*
 * Builds a read-only side panel for one document from the values given to the constructor. The
 * panel stacks, top to bottom in one vertical layout, a header with the year and a shortened link,
 * one row per extra field, a clickable link button, and the id and timestamps. Every widget is
 * created once in the constructor, and a final stretch keeps the rows at the top. Only the title
 * and the link are kept as members; the link button calls openLink, which hands the stored link to
 * LinkOpener.
 */
#include "features/fit/widgets/fit_document_detail_panel.h"

#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FitDocumentDetailPanel::FitDocumentDetailPanel(const QString &title, const QString &tahun, const QString &link,
                                               const QString &id, const QDateTime &created, const QDateTime &updated,
                                               const QList<FitDetailExtraField> &extras, QWidget *parent)
    : QWidget(parent), m_title(title), m_link(link)
{
    setObjectName(QStringLiteral("fitDocumentDetail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(8);

    QFrame *header = DesktopDetailRows::headerBox(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(14);
    auto *icon = new PlainLabel(header);
    // The document glyph is 40 pixels, tinted with the theme's primary colour, and aligned to the
    // top so a two-line link does not pull it down.
    icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("description"), AppTheme::color(AppTheme::Primary), 40));
    headerLayout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *year = new PlainLabel(QStringLiteral("Tahun ") + tahun, header);
    year->setObjectName(QStringLiteral("detailTahun"));
    year->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto *headerLink = new PlainLabel(header);
    headerLink->setObjectName(QStringLiteral("detailHeaderLink"));
    headerLink->setTextFormat(Qt::PlainText);
    headerLink->setWordWrap(true);
    headerLink->setProperty("role", QStringLiteral("caption"));
    // At most two lines.
    const QFontMetrics metrics(headerLink->font());
    // Elides against twice a 380-pixel line, so a word-wrapped label holds about two lines of text
    // and ends in an ellipsis only when the link is longer than that.
    headerLink->setText(metrics.elidedText(link, Qt::ElideRight, 2 * 380));
    // Caps the height at two line spacings plus 2 pixels, e.g. 34 for a 16-pixel line spacing, so
    // even a link that is not elided cannot grow past two lines.
    headerLink->setMaximumHeight(2 * metrics.lineSpacing() + 2);
    texts->addWidget(year);
    texts->addWidget(headerLink);
    headerLayout->addLayout(texts, 1);
    layout->addWidget(header);
    layout->addSpacing(4);

    // Extra fields come first, in the order the caller lists them; an empty list adds no rows.
    for (const FitDetailExtraField &extra : extras)
        DesktopDetailRows::addRow(layout, extra.label, extra.value, this, 100);

    DesktopDetailRows::addSection(layout, QStringLiteral("Link Dokumen"), this);
    auto *linkButton = new QPushButton(this);
    linkButton->setObjectName(QStringLiteral("detailLinkButton"));
    linkButton->setCursor(Qt::PointingHandCursor);
    // The tooltip keeps the full link visible even though the header shows it shortened.
    linkButton->setToolTip(link);
    linkButton->setStyleSheet(
        QStringLiteral("QPushButton#detailLinkButton { background: white; border: 1px solid %1; "
                       "border-radius: 8px; padding: 10px 12px; text-align: left; }"
                       "QPushButton#detailLinkButton:hover { background: %2; }")
            .arg(AppTheme::css(AppTheme::color(AppTheme::Divider)), AppTheme::css(AppTheme::primaryTint(14))));
    auto *buttonLayout = new QHBoxLayout(linkButton);
    buttonLayout->setContentsMargins(12, 8, 12, 8);
    buttonLayout->setSpacing(10);
    auto *openIcon = new PlainLabel(linkButton);
    openIcon->setPixmap(DesktopIcons::pixmap(QStringLiteral("open_in_new"), QColor(0x15, 0x65, 0xC0), 18));
    // The icon and the text ignore the mouse, so a click anywhere on the button reaches the
    // QPushButton and fires clicked.
    openIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *linkText = new PlainLabel(linkButton);
    linkText->setObjectName(QStringLiteral("detailLinkText"));
    linkText->setTextFormat(Qt::PlainText);
    linkText->setWordWrap(true);
    linkText->setText(link);
    linkText->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkText->setStyleSheet(QStringLiteral("color: #1565C0; text-decoration: underline;"));
    buttonLayout->addWidget(openIcon, 0, Qt::AlignTop);
    buttonLayout->addWidget(linkText, 1);
    // A button with a child layout does not grow to fit its wrapped label by itself, so the
    // minimum is the label's height plus 20, which covers the layout's 8-pixel top and bottom
    // margins.
    linkButton->setMinimumHeight(linkText->sizeHint().height() + 20);
    connect(linkButton, &QPushButton::clicked, this, &FitDocumentDetailPanel::openLink);
    layout->addWidget(linkButton);

    DesktopDetailRows::addSection(layout, QStringLiteral("System Info"), this);
    DesktopDetailRows::addRow(layout, QStringLiteral("ID"), id, this, 100);
    DesktopDetailRows::addRow(layout, QStringLiteral("Created"), DesktopDetailRows::dateTime(created), this, 100);
    DesktopDetailRows::addRow(layout, QStringLiteral("Updated"), DesktopDetailRows::dateTime(updated), this, 100);
    layout->addStretch(1);
}

void FitDocumentDetailPanel::openLink()
{
    // Not awaited: the opener reports a refusal itself, in a red snack bar.
    LinkOpener::openOrReport(this, m_link,
                             QStringLiteral("Link tidak dapat dibuka: hanya alamat web http:// atau https:// yang "
                                            "dibuka."));
}
