#pragma once

#include "core/services/notification_model.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QStyledItemDelegate>

// The notifications one list shows, newest first as given.
class NotificationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, UnreadRole };

    using QAbstractListModel::QAbstractListModel;

    void setNotifications(QList<NotificationModel> notifications);
    const QList<NotificationModel> &notifications() const { return m_items; }
    const NotificationModel &at(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<NotificationModel> m_items;
};

// The card of one notification, drawn by the list it sits in (lists can be
// long: no widget per card). A rounded card: unread ones pale blue with a
// brand-coloured border, a bold title and a dot; read ones white with a
// light grey border. The type's icon in a tinted square, title (one line),
// body (two lines), the type's label in a chip and the notification's age.
// A bin at the top right end deletes.
//
// A click on the card gives tapped(), a click on the bin deleteRequested().
class NotificationCard : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Presentation {
        QString label;
        QColor color;
        QString icon;
    };
    static constexpr int Height = 112;

    using QStyledItemDelegate::QStyledItemDelegate;

    static Presentation presentation(NotificationType type);
    // The age of a notification created at `createdAt`, seen at `now`:
    // "Baru saja", "{n} menit lalu", "{n} jam lalu", "{n} hari lalu", or
    // "{d}/{m}/{yyyy}" from a week on.
    static QString formatTimestamp(const QDateTime &createdAt, const QDateTime &now = QDateTime::currentDateTime());
    // Where the bin sits in a card drawn in `rect`.
    static QRect deleteRect(const QRect &rect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void deleteRequested(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
