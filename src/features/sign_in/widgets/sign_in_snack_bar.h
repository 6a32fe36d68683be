#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace zv::sign_in {

// A floating snack bar at the bottom of a page: a short message on a rounded bar in a given colour, gone after
// four seconds or when tapped; 480 wide on windows at least 900 wide. Showing another one replaces it.
class SignInSnackBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDisplayMs = 4000;

    static SignInSnackBar* show(QWidget* page, const QString& text, const QColor& background);
    // The snack bar shown over the page, if any.
    static SignInSnackBar* current(QWidget* page);

    QString text() const;
    QColor background() const { return background_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SignInSnackBar(QWidget* page, const QString& text, const QColor& background);
    void place();

    QPointer<QWidget> page_;
    QLabel* label_;
    QColor background_;
    QTimer timer_;
};

} // namespace zv::sign_in
