#pragma once

#include "core/media_saver/snack_bar_host.h"
#include "core/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

namespace zv {

// A message card with live controls (poll, task) that a conversation may paint into its rows instead of
// showing: it tells of every change, can draw in the rows' theme, and opens its dialogs over the window it is
// painted in.
class EmbeddedCard : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Where the card's messages go; none shows nothing.
    void setMessenger(SnackBarHost* messenger) { messenger_ = messenger; }
    // The window its dialogs open over when the card itself is drawn elsewhere.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
    // Draws in this theme instead of the application's (a card painted into a row of another theme).
    void setTheme(const AppThemeData& theme);

signals:
    // What the card shows changed (its height may have too).
    void changed();

protected:
    virtual void restyle() = 0;
    QWidget* dialogWindow() const;
    void notify(const QString& text, SnackBar::Style style, int ms);

private:
    QPointer<SnackBarHost> messenger_;
    QPointer<QWidget> dialogParent_;
};

} // namespace zv
