#pragma once

#include <QWidget>

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// The root of everything the application shows inside the host's window: the page, wrapped in the
// application-wide overlays (the update prompt).
class RootView : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(platform::state::ProviderContainer& providers, QWidget* parent = nullptr);
};

} // namespace zv
