#pragma once

#include "core/media_saver/snack_bar_host.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace zv {

class BusySpinner;

// What a page chooses about its snack bar beyond the text, the style and the time.
struct SnackBarLook
{
    // The fill; without one the style picks it: blue for success, red for errors, else the theme's snack-bar colour.
    std::optional<QColor> background;
    // The text's font; medium 14 px without one.
    std::optional<QFont> font;
    // A white close icon ("Đóng") at the end of the bar.
    bool closeButton = false;
    // A click anywhere on the bar hides it.
    bool dismissOnTap = false;
    // A white error mark before the text (failures that float over a screen, such as a failed send).
    bool errorIcon = false;
    // A white icon of the icon font before the text (the speaker of a message being read aloud).
    std::optional<char16_t> iconGlyph;
    // At most this many lines of text, the last cut with an ellipsis; the whole text stays the accessible name.
    std::optional<int> maxLines;
};

// The snack bars of a page: a floating bar at the bottom of the page, one at a time; showing another replaces
// it. On windows at least kWideWindow wide the bar is kWideWidth wide, otherwise it spans the page less a margin.
// Pages hand host() to services that report through snack bars (the media saver).
class SnackBarOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideWindow = 900;
    static constexpr int kWideWidth = 480;
    static constexpr int kDefaultDurationMs = 4000;

    // Shows over `page`, following its size; hidden until it is given a snack bar.
    explicit SnackBarOverlay(QWidget* page);

    // Shows a snack bar over `page` through its overlay, made on first use.
    static SnackBarOverlay* show(QWidget* page, const SnackBar& snackBar, const SnackBarLook& look = {});
    // The same for a plain message shown `durationMs` milliseconds.
    static SnackBarOverlay* show(QWidget* page, const QString& text, int durationMs = kDefaultDurationMs,
                                 const SnackBarLook& look = {});
    // The overlay of `page` while it shows a snack bar; null when nothing is shown.
    static SnackBarOverlay* current(const QWidget* page);

    SnackBarHost* host() const { return host_; }
    // The snack-bar host of the page `widget` is on: the overlay of the nearest enclosing page that has one;
    // null when there is none.
    static SnackBarHost* hostFor(const QWidget* widget);

    void hideCurrent();
    void showSnackBar(const SnackBar& snackBar, const SnackBarLook& look = {});

    // What is shown now, for tests and accessibility.
    QString text() const { return currentText(); }
    QString currentText() const;
    // The text as the bar shows it (cut when the look limits its lines).
    QString displayedText() const;
    std::optional<SnackBar::Style> currentStyle() const;
    QColor background() const;
    int duration() const;
    QToolButton* actionButton() const { return action_; }
    QWidget* errorIcon() const { return errorIcon_; }
    QLabel* leadingIcon() const { return icon_; }
    QToolButton* closeButton() const { return close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place();
    // The text as the label shows it at the bar's width: cut to look_.maxLines when it asks for a limit.
    QString shownText(int barWidth) const;

    QWidget* page_;
    SnackBarHost* host_;
    QLabel* text_;
    BusySpinner* spinner_;
    QWidget* errorIcon_;
    QLabel* icon_;
    QToolButton* action_;
    QToolButton* close_;
    QTimer timer_;
    std::optional<SnackBar> current_;
    SnackBarLook look_;
};

} // namespace zv
