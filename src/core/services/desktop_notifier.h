#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The desktop's own notifications (pop-ups of the notification server).
// show() never waits: where no notification server runs, nothing is shown
// and nothing fails.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotifier() override = default;

    // The process-wide notifier: freedesktop notifications over the session
    // bus unless replaced.
    static DesktopNotifier &instance();
    // Replaces the process-wide notifier (not owned); null restores the default.
    static void setInstance(DesktopNotifier *notifier);

    // Prepares the notifier (listens for clicks). Calling it again does nothing.
    virtual void initialize() {}
    // Shows a notification. A second show() with the same `id` replaces the
    // first where the notification server allows it. `payload` comes back
    // through activated() when the user clicks the notification.
    virtual void show(int id, const QString &title, const QString &body, const QString &payload) = 0;

Q_SIGNALS:
    // The user clicked a notification shown by this notifier.
    void activated(const QString &payload);
};

// org.freedesktop.Notifications on the session bus. Calls are asynchronous;
// an error answer (no server, no bus) is logged and dropped.
class FreedesktopNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    static constexpr const char *Interface = "org.freedesktop.Notifications";

    using DesktopNotifier::DesktopNotifier;

    void initialize() override;
    // The body goes out escaped (`<` as `&lt;` …) unless the server has said
    // it shows bodies as they are: a server with "body-markup" reads tags in
    // it, `<img src=…>` included, and the body holds server texts.
    void show(int id, const QString &title, const QString &body, const QString &payload) override;
    // Whether the server reads markup in bodies; empty until it answered.
    std::optional<bool> bodyMarkup() const { return m_bodyMarkup; }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    bool m_listening = false;
    std::optional<bool> m_bodyMarkup;
    QHash<int, uint> m_serverIds;    // our id -> the server's id of what it shows
    QHash<uint, QString> m_payloads; // the server's id -> payload
};
