#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace zv {

// The quick-reaction popup: over a transparent barrier covering the window, one centred pill with the eight
// quick reactions and an add button. An emoji closes the popup and hands the emoji on; the add button closes
// it and asks for the full picker; a click beside the pill or Escape closes it without effect.
class QuickReactionPopup : public QWidget
{
    Q_OBJECT

public:
    static QuickReactionPopup* open(QWidget* context, std::function<void(const QString& emoji)> onEmoji,
        std::function<void()> onAdd);

    // The pill and each target in this widget's coordinates (tests, screenshots).
    QRect pillRect() const;
    // The emoji targets in order, then the add button.
    std::vector<QRect> targets() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuickReactionPopup(QWidget* window, std::function<void(const QString&)> onEmoji, std::function<void()> onAdd);

    std::function<void(const QString&)> onEmoji_;
    std::function<void()> onAdd_;
};

} // namespace zv
