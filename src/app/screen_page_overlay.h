#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace zv {

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

class ScreenRegistry;

// A screen of the registry shown as a page of its own over the whole window: a back bar above it, the screen
// filling the rest; the back button or Escape closes the page. A screen the registry does not hold shows the
// "Page not found" page.
class ScreenPageOverlay : public QWidget
{
    Q_OBJECT

public:
    static ScreenPageOverlay* show(QWidget* context, const ScreenRegistry& screens,
        platform::state::ProviderContainer& providers, platform::router::Router* router, const QString& screen,
        const QVariantMap& arguments);

    QWidget* page() const { return page_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit ScreenPageOverlay(QWidget* window);

    QWidget* page_ = nullptr;
};

} // namespace zv
