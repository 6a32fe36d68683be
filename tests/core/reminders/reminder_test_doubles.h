#pragma once

// Test doubles of the reminders' surroundings, shared by the reminder tests and the room service's reminder
// tests: a desktop notification server on the session bus that records what it is asked, and a reminder clock
// that moves only when the test says so.
#include "core/reminders/reminder_clock.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace zv::test {

// A notification server on its own bus connection, standing in for the desktop's: it records what it was
// asked to show and to close.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        uint id;
        QString summary, body;
    };

    explicit NotificationServer(const QString& service)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service))
    {
        registerOn(service);
    }
    ~NotificationServer() override { QDBusConnection::disconnectFromBus(bus_.name()); }

    bool registered() const { return registered_; }
    void emitSignal(const QString& name, const QVariantList& arguments) { send(name, arguments); }

    QList<Shown> shown;
    QList<uint> closed;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        const uint id = uint(shown.size() + 70);
        shown.append({id, summary, body});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    void registerOn(const QString& service);
    void send(const QString& name, const QVariantList& arguments);

    QDBusConnection bus_;
    bool registered_ = false;
};

// Time that moves only when the test says so; due calls run in the order of their due times.
class FakeClock final : public ReminderClock
{
public:
    explicit FakeClock(QDateTime start) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }

    std::unique_ptr<ScheduledCall> runAfter(std::chrono::milliseconds delay, std::function<void()> call) override
    {
        auto entry = std::make_shared<Entry>(Entry{now_.addMSecs(delay.count()), std::move(call), true});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::chrono::milliseconds step)
    {
        const QDateTime target = now_.addMSecs(step.count());
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : entries_)
                if (entry->live && entry->at <= target && (!next || entry->at < next->at))
                    next = entry;
            if (!next)
                break;
            now_ = next->at;
            next->live = false;
            auto call = std::move(next->call);
            call();
        }
        now_ = target;
    }

    // The due times of the calls still waiting, earliest first.
    QList<QDateTime> pending() const
    {
        QList<QDateTime> times;
        for (const auto& entry : entries_)
            if (entry->live)
                times.append(entry->at);
        std::sort(times.begin(), times.end());
        return times;
    }

private:
    struct Entry
    {
        QDateTime at;
        std::function<void()> call;
        bool live;
    };
    struct Handle final : ScheduledCall
    {
        explicit Handle(std::shared_ptr<Entry> entry) : entry(std::move(entry)) {}
        ~Handle() override { entry->live = false; }
        std::shared_ptr<Entry> entry;
    };

    QDateTime now_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace zv::test
