#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/sync/room_hydration_coordinator.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;

namespace zv {

class BusySpinner;
class VanuAppBar;

// What the pending room shell needs of the Matrix session and the room service. The application serves it
// from the process's Matrix service and room service.
class PendingRoomSource
{
public:
    virtual ~PendingRoomSource() = default;

    // The Matrix service's generation counter: it moves on every sign-out, account switch and client change.
    virtual qint64 sessionGeneration() const = 0;
    virtual bool isLoggedIn() const = 0;
    // Whether the signed-in client holds the room. Throws MatrixServiceError "Matrix client not initialized"
    // when there is no client.
    virtual bool clientHoldsRoom(const QString& roomId) const = 0;
    // Makes sure the room service has the room's timeline, opening it when needed; false when it gives none.
    virtual QCoro::Task<bool> ensureTimeline(QString roomId) = 0;
};

enum class PendingOpenPhase { waiting, slow, failed };

// The failure of a wait that ended because the shell was closed.
class PendingRoomCancelledException : public std::exception
{
public:
    const char* what() const noexcept override { return "pending room shell closed"; }
};

// The waiting page of a room opened before the Matrix client holds it (a placeholder row of the fast room list,
// a notification tap). It waits until the client holds the room (testing every 200 ms) and the room service has
// its timeline, then replaces itself with the room's own route. After 15 s it says that the first sync may take
// a while; after 90 s, or at once when the preparation fails, it offers "Thử lại". A preparation that ends after
// the account changed opens nothing. Closing the shell stops its timers and ends the wait at its next test.
// Main thread only.
class PendingRoomShell : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollInterval{200};
    static constexpr std::chrono::milliseconds kSlowAfter{15'000};
    static constexpr std::chrono::milliseconds kFailedAfter{90'000};

    struct Dependencies
    {
        std::shared_ptr<PendingRoomSource> source;
        // Replaces the shell's page with the page of a location, so that going back skips the shell.
        std::function<void(const QString& location)> replaceWith;
        // Leaves the shell; none: no back button.
        std::function<void()> goBack = {};
        // Timers and the poll run on it; the wall clock when none is given.
        std::shared_ptr<RoomServiceClock> clock = {};
    };

    PendingRoomShell(QString roomId, Dependencies dependencies, QWidget* parent = nullptr);
    ~PendingRoomShell() override;

    QString roomId() const { return roomId_; }
    PendingOpenPhase phase() const { return phase_; }
    // The text under the spinner or icon.
    QString phaseText() const;
    QLabel* phaseLabel() const { return text_; }
    QAbstractButton* retryButton() const { return retry_; }
    VanuAppBar* appBar() const { return bar_; }
    bool isActive() const { return active_; }

    // Starts the preparation again from `waiting`; what "Thử lại" does.
    void start();

signals:
    void phaseChanged(zv::PendingOpenPhase phase);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void setPhase(PendingOpenPhase phase);
    void cancelTimers();
    QCoro::Task<void> prepare();
    static QCoro::Task<void> waitForRoom(QPointer<PendingRoomShell> shell, std::shared_ptr<PendingRoomSource> source,
                                         std::shared_ptr<RoomServiceClock> clock, QString roomId);
    static QCoro::Task<void> ensureTimeline(std::shared_ptr<PendingRoomSource> source, QString roomId);

    QString roomId_;
    Dependencies dependencies_;
    PendingOpenPhase phase_ = PendingOpenPhase::waiting;
    std::unique_ptr<RoomServiceTimer> slowTimer_;
    std::unique_ptr<RoomServiceTimer> failedTimer_;
    bool active_ = true;
    bool started_ = false;
    qint64 generation_ = 0;
    std::unique_ptr<RoomHydrationCoordinator> coordinator_;

    VanuAppBar* bar_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QLabel* failedIcon_ = nullptr;
    QLabel* text_ = nullptr;
    QAbstractButton* retry_ = nullptr;
};

} // namespace zv
