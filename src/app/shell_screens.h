#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace zv {

class ScreenRegistry;
class ShellServices;
struct ScreenContext;
struct WorkspacePaneSlots;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// Registers the screens of the signed-in shell: the wide-window scaffold of the room locations, the discover
// screen, the personal cloud, the office screen and the rail wrapper; and the main page of "/" and "/chat". The scaffold's settings section is the settings
// dashboard with the appearance, theme store and shortcut pages; the panes and pages of features this build
// does not have show the router's "Page not found: " page for the location that would show them.
void registerShellScreens(ScreenRegistry& screens, ShellServices& services);

// The panes and section screens the shell's scaffold is built with.
WorkspacePaneSlots shellPaneSlots(const ScreenRegistry& screens, ShellServices& services,
                                  platform::state::ProviderContainer& providers, platform::router::Router* router);

// The signed-in main page of "/" and "/chat": in a wide window the three-pane scaffold with the navigation
// rail and the room list pane; in a narrow one the room list screen above the five-tab bottom bar. It follows
// the window across the wide rule; each form is built when first needed and kept, so a form that comes back
// keeps its state.
class MainShellPage : public QWidget
{
    Q_OBJECT

public:
    MainShellPage(const ScreenRegistry& screens, ShellServices& services, platform::state::ProviderContainer& providers,
                  platform::router::Router* router, QSize viewSize, QWidget* parent = nullptr);

    bool showsWide() const { return wide_.value_or(false); }
    // The form on screen now; the other may not exist.
    QWidget* wideForm() const { return wideForm_; }
    QWidget* narrowForm() const { return narrowForm_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow(QSize windowSize);
    QWidget* buildNarrow();

    const ScreenRegistry& screens_;
    ShellServices& services_;
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QStackedLayout* stack_ = nullptr;
    QWidget* wideForm_ = nullptr;
    QWidget* narrowForm_ = nullptr;
    std::optional<bool> wide_;
};

} // namespace zv
