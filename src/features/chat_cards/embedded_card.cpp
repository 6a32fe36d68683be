#include "features/chat_cards/embedded_card.h"

#include "features/chat_cards/dialog_send.h"
#include "shared/widgets/widget_theme.h"

namespace zv {

void EmbeddedCard::setTheme(const AppThemeData& theme)
{
    if (palette().color(QPalette::Window) == theme.background && WidgetTheme::of(this).accent == theme.accent)
        return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::Highlight, theme.accent);
    palette.setColor(QPalette::LinkVisited, theme.secondary);
    palette.setColor(QPalette::Base, theme.surface);
    palette.setColor(QPalette::WindowText, theme.text);
    palette.setColor(QPalette::PlaceholderText, theme.mutedText);
    palette.setColor(QPalette::Mid, theme.border);
    setPalette(palette);
    restyle();
}

QWidget* EmbeddedCard::dialogWindow() const
{
    return dialogParent_ ? dialogParent_->window() : window();
}

void EmbeddedCard::notify(const QString& text, SnackBar::Style style, int ms)
{
    showNote(messenger_, text, style, ms);
}

} // namespace zv
