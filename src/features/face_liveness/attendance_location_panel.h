#pragma once

#include "core/services/attendance_location_service.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {

class BusySpinner;
class ThemeChangeWatcher;

// The card in which the user agrees to one location reading for an attendance check and sees its result.
// A new session token (setSessionToken with another value) starts over and drops a capture under way.
class AttendanceLocationPanel : public QWidget
{
    Q_OBJECT

public:
    using SnapshotChanged = std::function<void(const std::optional<AttendanceLocationSnapshot>&)>;

    AttendanceLocationPanel(std::shared_ptr<AttendanceLocationService> service, quint64 sessionToken,
                            SnapshotChanged onChanged, QWidget* parent = nullptr);
    ~AttendanceLocationPanel() override;

    void setSessionToken(quint64 token);
    // Takes one reading (ignored while one is under way).
    void capture();

    bool isBusy() const { return busy_; }
    std::optional<QString> errorText() const { return error_; }

    // "12 m" for a whole number, else one decimal ("12.5 m").
    static QString formatAccuracy(double metres);

private:
    QCoro::Task<void> runCapture();
    void rebuild();
    void restyle();

    std::shared_ptr<AttendanceLocationService> service_;
    quint64 sessionToken_;
    SnapshotChanged onChanged_;
    bool busy_ = false;
    std::optional<AttendanceLocationSnapshot> snapshot_;
    std::optional<QString> error_;
    quint64 generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QLabel* intro_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
