#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// Measures how late the event loop serves a 5 ms timer: the longest time the
// loop was held by one piece of work (plus the 5 ms period itself removed).
class StallMeter : public QObject
{
public:
    explicit StallMeter(QObject *parent = nullptr) : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(PeriodMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double lateMs = double(now - m_last) / 1e6 - PeriodMs;
            if (lateMs > 50) {
                ++m_over50;
                m_over50Where[m_context ? m_context() : QString()] += 1;
            }
            if (lateMs > m_worstMs) {
                m_worstMs = lateMs;
                m_worstWhere = m_context ? m_context() : QString();
            }
            m_last = now;
        });
    }

    void start()
    {
        m_worstMs = 0;
        m_over50 = 0;
        m_over50Where.clear();
        m_worstWhere.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return m_worstMs; }
    // How many times the loop was late by more than 50 ms.
    int over50() const { return m_over50; }
    // Those stalls by what was going on when each ended.
    QMap<QString, int> over50Where() const { return m_over50Where; }
    // What was going on when the longest stall ended (from the context function).
    QString worstWhere() const { return m_worstWhere; }
    void setContext(std::function<QString()> context) { m_context = std::move(context); }

    static constexpr int PeriodMs = 5;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worstMs = 0;
    int m_over50 = 0;
    QMap<QString, int> m_over50Where;
    QString m_worstWhere;
    std::function<QString()> m_context;
};

// Peak resident memory of this process in MB (VmHWM), or -1.
inline double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:")) {
            const QByteArray kb = line.mid(6).trimmed().split(' ').value(0);
            return kb.toDouble() / 1024.0;
        }
    }
    return -1;
}
