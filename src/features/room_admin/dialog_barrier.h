#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

namespace zv {

// The dimmed page behind a dialog of the room administration: it covers the window the dialog opened over, keeps
// the page from being used meanwhile, and a click on it closes the dialog (as a tap outside a dialog does). It
// goes with the dialog.
class DialogBarrier : public QWidget
{
    Q_OBJECT

public:
    // Shows `dialog` over the window of `context` behind a barrier. The dialog itself is not application-modal, so
    // that the barrier receives the clicks outside it.
    static DialogBarrier* open(QDialog* dialog, QWidget* context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DialogBarrier(QDialog* dialog, QWidget* window);

    QPointer<QDialog> dialog_;
};

} // namespace zv
