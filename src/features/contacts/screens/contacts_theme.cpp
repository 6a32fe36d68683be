#include "features/contacts/screens/contacts_theme.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

namespace zv {

ContactsThemeColours::ContactsThemeColours(QWidget* screen, std::function<QColor(const AppThemeData&)> background)
    : screen_(screen), background_(std::move(background)), watcher_(new ThemeChangeWatcher(screen, [this] { apply(); }))
{
    screen_->setAutoFillBackground(true);
}

void ContactsThemeColours::text(QWidget* widget, Tone tone)
{
    texts_.append({widget, tone});
}

void ContactsThemeColours::styled(QWidget* widget, std::function<QString(const AppThemeData&)> sheet)
{
    sheets_.append({widget, std::move(sheet)});
}

void ContactsThemeColours::also(std::function<void(const AppThemeData&)> apply)
{
    extras_.append(std::move(apply));
}

void ContactsThemeColours::apply()
{
    // The screen pins its own background, so the theme is read from the application.
    const AppThemeData theme = WidgetTheme::of(nullptr);
    QPalette page = screen_->palette();
    page.setColor(QPalette::Window, background_ ? background_(theme) : AppColors::background(theme));
    screen_->setPalette(page);
    for (const Text& entry : texts_) {
        if (!entry.widget)
            continue;
        QColor colour = AppColors::textPrimary(theme);
        if (entry.tone == Tone::secondaryText)
            colour = AppColors::textSecondary(theme);
        else if (entry.tone == Tone::accent)
            colour = AppColors::primaryOf(theme);
        QPalette palette = entry.widget->palette();
        palette.setColor(QPalette::WindowText, colour);
        entry.widget->setPalette(palette);
    }
    for (const Sheet& entry : sheets_) {
        if (entry.widget)
            entry.widget->setStyleSheet(entry.sheet(theme));
    }
    for (const auto& extra : extras_)
        extra(theme);
    screen_->update();
    watcher_->markApplied();
}

} // namespace zv
