#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zv::settings {

// A floating snack bar at the bottom of a page: a short message on a rounded bar with a close icon,
// 480 px wide on windows at least 900 px wide. Showing another one replaces it.
class SnackBarOverlay : public QWidget
{
    Q_OBJECT

public:
    // Shows `text` over `host` for `duration` milliseconds.
    static SnackBarOverlay* show(QWidget* host, const QString& text, const QColor& background, int duration,
                                 const QFont& font);
    // The snack bar currently shown over `host`, or null.
    static SnackBarOverlay* current(QWidget* host);

    QString text() const { return label_->text(); }
    QColor background() const { return background_; }
    int duration() const { return duration_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SnackBarOverlay(QWidget* host, const QString& text, const QColor& background, int duration, const QFont& font);
    void place();

    QLabel* label_;
    QColor background_;
    int duration_;
    QTimer timer_;
};

} // namespace zv::settings
