/*
 * Builds the static help page: a team icon and title, a wrapping grid of member tiles built from a
 * fixed list, and a footer, all inside a centred scroll area under the page scaffold. members()
 * supplies maps that buildMemberTile turns into card widgets; the constructor only lays them out.
 * No state is kept after construction.
 */
#include "ui/desktop/pages/help_support_desktop_page.h"

#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_wrap_layout.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

// Side length of the square portrait label, in pixels; half of it becomes the corner radius, which
// turns the placeholder into a circle.
constexpr int PortraitSize = 96;

// Every entry built here gets an empty image path, so each tile shows the placeholder portrait.
QVariantMap member(const QString &name, const QString &role, const QString &desc)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("role"), role},
            {QStringLiteral("desc"), desc},
            {QStringLiteral("image"), QString()}};
}

// Wraps text and centres it horizontally. The style string is applied as the label's own style
// sheet.
QLabel *centredLabel(const QString &text, const QString &objectName, const QString &style, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

const QList<QVariantMap> &HelpSupportDesktopPage::members()
{
    // Placeholder entries: the roles of the team, no real names.
    static const QList<QVariantMap> list = {
        member(QStringLiteral("Ketua Tim TORVELA"), QStringLiteral("Ketua Tim"), QStringLiteral("Koordinasi program")),
        member(QStringLiteral("Deputi KT 1"), QStringLiteral("Deputi KT"), QStringLiteral("Surveilans lapangan")),
        member(QStringLiteral("Deputi KT 2"), QStringLiteral("Deputi KT"), QStringLiteral("Pengujian laboratorium")),
        member(QStringLiteral("Deputi KT 3"), QStringLiteral("Deputi KT"), QStringLiteral("Analisis data")),
        member(QStringLiteral("Deputi KT 4"), QStringLiteral("Deputi KT"), QStringLiteral("Pemetaan sebaran")),
        member(QStringLiteral("Deputi KT 5"), QStringLiteral("Deputi KT"), QStringLiteral("Regulasi OPTK")),
        member(QStringLiteral("Deputi KT 6"), QStringLiteral("Deputi KT"), QStringLiteral("Pelatihan petugas")),
        member(QStringLiteral("Deputi KT 7"), QStringLiteral("Deputi KT"), QStringLiteral("Pelaporan")),
        member(QStringLiteral("Deputi KT 8"), QStringLiteral("Deputi KT"), QStringLiteral("Penjaminan mutu")),
        member(QStringLiteral("Pengembang Aplikasi"), QStringLiteral("Apps Developer"),
               QStringLiteral("Pengembangan aplikasi")),
    };
    return list;
}

QWidget *HelpSupportDesktopPage::buildMemberTile(const QVariantMap &member, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("memberTile"));
    tile->setProperty("card", true);
    tile->setFixedWidth(TileWidth);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(12, 16, 12, 16);
    layout->setSpacing(6);

    auto *portrait = new PlainLabel(tile);
    portrait->setObjectName(QStringLiteral("memberPortrait"));
    portrait->setFixedSize(PortraitSize, PortraitSize);
    portrait->setAlignment(Qt::AlignCenter);
    const QString image = member.value(QStringLiteral("image")).toString();
    // An empty path skips loading entirely. A path that yields a null pixmap also falls to the
    // placeholder branch below.
    const QPixmap picture = image.isEmpty() ? QPixmap() : DesktopIcons::circular(QPixmap(image), PortraitSize);
    if (picture.isNull()) {
        portrait->setProperty("placeholder", true);
        // A radius of PortraitSize / 2 = 48 px on the 96 px label gives a round grey disc behind
        // the person icon.
        portrait->setStyleSheet(QStringLiteral("background: #E0E0E0; border-radius: %1px;").arg(PortraitSize / 2));
        portrait->setPixmap(DesktopIcons::pixmap(QStringLiteral("person"), QColor(0x9E, 0x9E, 0x9E), 56));
    } else {
        // The property records which branch ran, so styles or checks can tell a real portrait from
        // the placeholder.
        portrait->setProperty("placeholder", false);
        portrait->setPixmap(picture);
    }
    layout->addWidget(portrait, 0, Qt::AlignHCenter);

    const QString primary = AppTheme::css(AppTheme::color(AppTheme::Primary));
    layout->addWidget(centredLabel(member.value(QStringLiteral("name")).toString(), QStringLiteral("memberName"),
                                   QStringLiteral("font-weight: 700; font-size: 14px;"), tile));
    layout->addWidget(centredLabel(member.value(QStringLiteral("role")).toString(), QStringLiteral("memberRole"),
                                   QStringLiteral("font-size: 12px; color: %1;").arg(primary), tile));

    const QString desc = member.value(QStringLiteral("desc")).toString();
    auto *descLabel =
        centredLabel(QString(), QStringLiteral("memberDesc"),
                     QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))), tile);
    // The font is set here, not in the style sheet, so that the cut below
    // measures with the font the label draws with.
    QFont descFont = descLabel->font();
    descFont.setPixelSize(12);
    descLabel->setFont(descFont);
    // Wrapping is off because elideLines below already decides the lines and the cut. The width
    // passed is TileWidth - 24 = 200 - 24 = 176 px, the tile width minus the 12 px left and right
    // layout margins. The text is cut to at most two lines.
    descLabel->setWordWrap(false);
    descLabel->setText(DesktopText::elideLines(desc, descFont, TileWidth - 24, 2));
    descLabel->setToolTip(desc);
    layout->addWidget(descLabel);
    // The stretch keeps the labels packed at the top when a tile is taller than its content.
    layout->addStretch(1);
    return tile;
}

HelpSupportDesktopPage::HelpSupportDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("helpSupportPage"));
    // The content widget has no parent yet; centredScroll below places it inside the scroll area.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);

    const QColor primary = AppTheme::color(AppTheme::Primary);
    auto *groupIcon = new PlainLabel(content);
    groupIcon->setObjectName(QStringLiteral("teamIcon"));
    groupIcon->setPixmap(DesktopIcons::pixmap(QStringLiteral("group"), primary, 64));
    column->addWidget(groupIcon, 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(
        QStringLiteral("Tim Pengembang TORVELA"), QStringLiteral("teamTitle"),
        QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(AppTheme::css(primary)), content));
    column->addWidget(centredLabel(
        QStringLiteral("Dedikasi untuk pemantauan OPTK Nasional yang lebih baik."), QStringLiteral("teamTagline"),
        QStringLiteral("font-size: 14px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))),
        content));
    column->addSpacing(16);

    auto *tiles = new QWidget(content);
    tiles->setObjectName(QStringLiteral("memberTiles"));
    auto *wrap = new DesktopWrapLayout(tiles, 16, 16);
    // One tile per entry, in list order; the wrap layout moves tiles to the next row when the
    // width runs out.
    for (const QVariantMap &entry : members())
        wrap->addWidget(buildMemberTile(entry, tiles));
    column->addWidget(tiles);
    column->addSpacing(24);

    auto *heart = new PlainLabel(content);
    heart->setObjectName(QStringLiteral("footerHeart"));
    heart->setPixmap(DesktopIcons::pixmap(QStringLiteral("heart"), AppTheme::color(AppTheme::Error), 28));
    column->addWidget(heart, 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(
        QStringLiteral("Dibuat dengan semangat oleh Tim TORVELA"), QStringLiteral("footerText"),
        QStringLiteral("font-size: 13px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))),
        content));
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new DesktopPageScaffold(QStringLiteral("Help & Support"), QStringLiteral("Tim pengembang TORVELA"),
                                             {}, nullptr, this);
    layout->addWidget(scaffold);
    scaffold->setBody(DesktopLayout::centredScroll(content, 900, {24, 24, 24, 24}, scaffold->bodyParent()));
}
