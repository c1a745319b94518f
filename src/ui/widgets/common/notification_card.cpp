/*
 * Backs a notification list: NotificationListModel holds the rows and answers the view's data
 * queries, while NotificationCard paints each row straight from the model's NotificationModel
 * instead of going through data(). The delegate casts the index's model back to
 * NotificationListModel, so it draws nothing for any other model. cardRect() insets a row's
 * rectangle into the card. paint() and editorEvent() both place the bin through deleteRect(),
 * which is built on cardRect(), so the drawn bin and the clickable bin coincide. Clicks return to
 * the list as tapped() or deleteRequested() carrying the row's index.
 */
#include "ui/widgets/common/notification_card.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace
{

// Gap between a row's edges and its card: 16 px at each side and 6 px above and below, so two
// stacked cards sit 12 px apart.
constexpr int OuterX = 16;
constexpr int OuterY = 6;
// Inner padding of the card, around the icon square and before the bin and the age.
constexpr int Pad = 16;
constexpr int IconBox = 40;

// A 600×112 row at the origin gives a card at (16,6) that is 568 wide and 100 high.
QRect cardRect(const QRect &row)
{
    return row.adjusted(OuterX, OuterY, -OuterX, -OuterY);
}

// `text` in at most `maxLines` lines of `width`, the last one cut with an
// ellipsis when more would follow.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    // Line breaks become spaces so the layout wraps the whole body as one paragraph.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes the whole rest of the text, elided with an ellipsis, rather
        // than the slice the layout gave it; with maxLines 2, the second line holds everything
        // after the first.
        if (lines.size() == maxLines - 1) {
            const QString rest = flat.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimmed of the spaces the layout left at the wrap point.
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

void NotificationListModel::setNotifications(QList<NotificationModel> notifications)
{
    // A full reset: views drop every row and ask rowCount() and data() again.
    beginResetModel();
    m_items = std::move(notifications);
    endResetModel();
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value instead of reaching at().
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const NotificationModel &n = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return n.title;
    case Qt::ToolTipRole:
        return n.body;
    case IdRole:
        return n.id;
    case UnreadRole:
        return !n.isRead;
    default:
        return {};
    }
}

// Each known type gets its own label, colour and icon name; any other type falls to grey "Umum"
// with a bell.
NotificationCard::Presentation NotificationCard::presentation(NotificationType type)
{
    switch (type) {
    case NotificationType::labResult:
        return {QStringLiteral("Hasil Lab"), QColor(0xFF1976D2), QStringLiteral("data_hasil_lab")};
    case NotificationType::labCritical:
        return {QStringLiteral("Hasil Lab Kritis"), QColor(0xFFD32F2F), QStringLiteral("warning")};
    case NotificationType::syncSuccess:
        return {QStringLiteral("Sync Berhasil"), QColor(0xFF388E3C), QStringLiteral("sync")};
    case NotificationType::syncError:
        return {QStringLiteral("Sync Gagal"), QColor(0xFFF57C00), QStringLiteral("wifi_off")};
    case NotificationType::dataConflict:
        return {QStringLiteral("Konflik Data"), QColor(0xFF7B1FA2), QStringLiteral("storage")};
    case NotificationType::systemMaintenance:
        return {QStringLiteral("Pemeliharaan Sistem"), QColor(0xFF757575), QStringLiteral("settings")};
    case NotificationType::userAssigned:
        return {QStringLiteral("Tugas Baru"), AppTheme::color(AppTheme::Primary), QStringLiteral("person_add")};
    default:
        return {QStringLiteral("Umum"), QColor(0xFF757575), QStringLiteral("bell")};
    }
}

QString NotificationCard::formatTimestamp(const QDateTime &createdAt, const QDateTime &now)
{
    // Seconds from creation to now; a createdAt later than now gives a negative count and so "Baru
    // saja".
    const qint64 seconds = createdAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Baru saja");
    if (seconds < 3600)
        return QStringLiteral("%1 menit lalu").arg(seconds / 60);
    // Integer division rounds down: 7,199 seconds is past an hour, so it shows "1 jam lalu", not
    // 2.
    if (seconds < 24 * 3600)
        return QStringLiteral("%1 jam lalu").arg(seconds / 3600);
    if (seconds < 7 * 24 * 3600)
        return QStringLiteral("%1 hari lalu").arg(seconds / (24 * 3600));
    // From seven whole days on, the date alone, with day and month written without leading zeros.
    const QDate d = createdAt.date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QRect NotificationCard::deleteRect(const QRect &rect)
{
    const QRect card = cardRect(rect);
    // A 28-px square 10 px below the card's top, its right side about Pad − 6 px inside the card.
    // For the card at (16,6), 568 wide, right() is 583, so the bin's left is 583 − 16 − 28 + 6 =
    // 545 and its top is 16.
    return QRect(card.right() - Pad - 28 + 6, card.top() + 10, 28, 28);
}

QSize NotificationCard::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Rows take the view's width, or 600 px before the view has given one, and always the fixed
    // Height of 112.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 600, Height);
}

void NotificationCard::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const NotificationListModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const NotificationModel &n = model->at(index.row());
    const Presentation look = presentation(n.type);
    const bool unread = !n.isRead;
    const QColor primary = AppTheme::color(AppTheme::Primary);

    // Saved here and restored at the end, since pen, brush and font change all through the
    // painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Inset half a pixel so a 1-px border falls on whole pixels instead of blurring across two.
    const QRectF card = QRectF(cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    // Unread cards get the primary colour at alpha 77 (about 30 %) as border; keyboard focus
    // replaces either border with the full primary colour, and unread or focused borders are 2 px
    // wide.
    QColor border = unread ? QColor(primary.red(), primary.green(), primary.blue(), 77) : QColor(0xFFE0E0E0);
    if (option.state & QStyle::State_HasFocus)
        border = primary;
    painter->setPen(QPen(border, unread || (option.state & QStyle::State_HasFocus) ? 2 : 1));
    painter->setBrush(unread ? QColor(0xFFE8F4F8) : QColor(Qt::white));
    // Hover darkens the fill slightly, for read and unread cards alike.
    if (option.state & QStyle::State_MouseOver)
        painter->setBrush(unread ? QColor(0xFFDDEFF5) : QColor(0xFFF7FAFB));
    painter->drawRoundedRect(card, 12, 12);

    // icon square
    const QRect iconBox(int(card.left()) + Pad, int(card.top()) + Pad, IconBox, IconBox);
    QColor tint = look.color;
    // Alpha 26 of 255, about a tenth of the type's colour, for the square behind the icon.
    tint.setAlpha(26);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(iconBox, 8, 8);
    const QPixmap icon = DesktopIcons::pixmap(look.icon, look.color, 22);
    // The 22-px icon centred in the 40-px square: 11 is half its size.
    painter->drawPixmap(iconBox.center() - QPoint(11, 11), icon);

    const int textLeft = iconBox.right() + 14;
    const QRect bin = deleteRect(option.rect);
    const int textRight = bin.left() - 10;
    // Text runs from 14 px right of the icon square to 10 px before the bin, never narrower than
    // 40 px.
    const int textWidth = qMax(40, textRight - textLeft);

    // title with the unread dot
    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(unread ? QFont::Bold : QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    // The unread dot needs 14 px after the title, so an unread title is elided sooner.
    const int dotSpace = unread ? 14 : 0;
    const QString title = titleMetrics.elidedText(n.title, Qt::ElideRight, textWidth - dotSpace);
    painter->setFont(titleFont);
    painter->setPen(AppTheme::color(AppTheme::TextPrimary));
    const int titleBaseline = int(card.top()) + Pad + titleMetrics.ascent();
    painter->drawText(textLeft, titleBaseline, title);
    if (unread) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(primary);
        // The dot sits 8 px after the elided title's end, radius 4, about half an ascent above the
        // baseline.
        const int x = textLeft + titleMetrics.horizontalAdvance(title) + 8;
        painter->drawEllipse(QPointF(x + 3, titleBaseline - titleMetrics.ascent() / 2.0 + 1), 4, 4);
    }

    // body, two lines
    QFont bodyFont = option.font;
    bodyFont.setPixelSize(13);
    const QFontMetrics bodyMetrics(bodyFont);
    painter->setFont(bodyFont);
    painter->setPen(QColor(0xFF616161));
    // First body baseline: 4 px below the title's descent, plus the body font's ascent.
    int y = titleBaseline + titleMetrics.descent() + 4 + bodyMetrics.ascent();
    for (const QString &line : wrapLines(n.body, bodyFont, textWidth, 2)) {
        painter->drawText(textLeft, y, line);
        y += bodyMetrics.lineSpacing();
    }

    // chip and age on the bottom line
    QFont chipFont = option.font;
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    const QFontMetrics chipMetrics(chipFont);
    const int chipHeight = chipMetrics.height() + 4;
    // The chip fits its label with 8 px on each side and rests 12 px above the card's bottom.
    const QRect chip(textLeft, int(card.bottom()) - 12 - chipHeight, chipMetrics.horizontalAdvance(look.label) + 16,
                     chipHeight);
    QColor chipFill = look.color;
    chipFill.setAlpha(31);
    painter->setPen(Qt::NoPen);
    painter->setBrush(chipFill);
    // A radius of half the height makes the chip's ends fully round.
    painter->drawRoundedRect(chip, chipHeight / 2.0, chipHeight / 2.0);
    painter->setFont(chipFont);
    painter->setPen(look.color);
    painter->drawText(chip, Qt::AlignCenter, look.label);

    QFont ageFont = option.font;
    ageFont.setPixelSize(12);
    painter->setFont(ageFont);
    painter->setPen(AppTheme::color(AppTheme::Hint));
    // The age shares the chip's row and is right-aligned Pad inside the card's right edge.
    const QRect ageRect(textLeft, chip.top(), int(card.right()) - Pad - textLeft, chip.height());
    // now defaults to the current time at each paint, so the shown age changes only when the row
    // is repainted.
    painter->drawText(ageRect, Qt::AlignRight | Qt::AlignVCenter, formatTimestamp(n.createdAt));

    // the bin
    painter->drawPixmap(bin.center() - QPoint(9, 9),
                        DesktopIcons::pixmap(QStringLiteral("delete"), AppTheme::color(AppTheme::Error), 18));
    painter->restore();
}

bool NotificationCard::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Only a left-button release acts; every other event goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The margin of the row outside the card does not count: a release there falls through to
        // the base class.
        if (mouse->button() == Qt::LeftButton && cardRect(option.rect).contains(mouse->position().toPoint())) {
            // The bin is tested first because it lies inside the card.
            if (deleteRect(option.rect).contains(mouse->position().toPoint()))
                Q_EMIT deleteRequested(index);
            else
                Q_EMIT tapped(index);
            // True marks the release as handled, so the base class does not also act on it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
