#pragma once

#include <QObject>

#include <memory>
#include <optional>

namespace zv {

// Whether the application is in front. Work that tells the homeserver the user saw something (read markers
// and receipts) runs only then. A state the toolkit has not reported yet counts as in front, so that nothing
// is held back before the first report. Main thread only.
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    ~AppLifecycle() override = default;

    // Active, or not reported yet.
    virtual bool isInFront() const = 0;

    // The process-wide port: the toolkit's one unless replaced.
    static AppLifecycle& instance();
    // Replaces the process-wide port (tests); null goes back to the toolkit's.
    static void setInstance(std::shared_ptr<AppLifecycle> lifecycle);

signals:
    void inFrontChanged(bool inFront);
};

// Over QGuiApplication::applicationState: in front while the state is "active" or no state change was reported
// since the application started (or there is no GUI application).
class GuiAppLifecycle final : public AppLifecycle
{
    Q_OBJECT

public:
    GuiAppLifecycle();
    bool isInFront() const override;

private:
    bool reported_ = false;
    bool active_ = true;
};

// A port whose state the caller sets (tests, benchmarks): not reported until set.
class ManualAppLifecycle final : public AppLifecycle
{
    Q_OBJECT

public:
    bool isInFront() const override { return !state_ || *state_; }
    void setInFront(bool inFront);
    // Back to "not reported".
    void clear() { state_.reset(); }

private:
    std::optional<bool> state_;
};

} // namespace zv
