#pragma once

#include "core/media_saver/snack_bar_host.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zv {

class BusySpinner;

// The snack bar of a page: a floating bar at the bottom of the widget it is given, one at a time. Pages hand
// host() to services that report through snack bars (the media saver).
class SnackBarOverlay : public QWidget
{
    Q_OBJECT
public:
    // Windows at least this wide show a floating bar of kWideWidth; narrower ones one bar across.
    static constexpr int kWideWindow = 900;
    static constexpr int kWideWidth = 480;

    // Shows over `page`, following its size.
    explicit SnackBarOverlay(QWidget* page);

    SnackBarHost* host() const { return host_; }
    // The snack-bar host of the page `widget` is on: the overlay of the nearest enclosing page that has one;
    // null when there is none.
    static SnackBarHost* hostFor(const QWidget* widget);

    void hideCurrent();
    void showSnackBar(const SnackBar& snackBar);

    // What is shown now, for tests and accessibility.
    QString currentText() const;
    std::optional<SnackBar::Style> currentStyle() const;
    QToolButton* actionButton() const { return action_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* page_;
    SnackBarHost* host_;
    QLabel* text_;
    BusySpinner* spinner_;
    QToolButton* action_;
    QTimer timer_;
    std::optional<SnackBar> current_;
};

} // namespace zv
