#pragma once

#include "core/l10n/l10n.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/settings/widgets/appearance_view.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

namespace zv::settings {
class AccentColorCard;
class BubbleCornerCard;
class ChoiceRow;
class CustomWallpaperCard;
class LivePreviewCard;
class PageAppBar;
class PresetQuickStrip;
class SectionHeader;
class SettingsTileGroup;
class TextSizeCard;
class ThemeGalleryCard;
class WallpaperPresetCard;
} // namespace zv::settings

namespace zv {

class ToggleSwitch;

// The page at "/settings/appearance": display mode, colour preset, font and text size, accent, chat
// background, bubble corners and the two message-list switches. It keeps no state of its own: every control
// shows the appearance and theme state and calls one of its setters, so a change shows at once in the live
// preview and in the whole application, with nothing to confirm or save.
class AppearanceSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    // `router` pushes the theme store and pops this page (none: no back arrow, no store); `l10n` picks the
    // title's language (none: English).
    AppearanceSettingsScreen(platform::state::ProviderContainer& container, platform::router::Router* router,
                             const L10n* l10n, QWidget* parent = nullptr);

    // The parts of the page, for its tests.
    settings::PageAppBar* appBar() const { return appBar_; }
    settings::LivePreviewCard* preview() const { return preview_; }
    const QList<settings::ChoiceRow*>& modeRows() const { return modeRows_; }
    QPushButton* seeAllButton() const { return seeAll_; }
    settings::ThemeGalleryCard* galleryCard() const { return gallery_; }
    settings::PresetQuickStrip* presetStrip() const { return strip_; }
    const QList<settings::ChoiceRow*>& fontRows() const { return fontRows_; }
    settings::TextSizeCard* textSizeCard() const { return textSize_; }
    settings::AccentColorCard* accentCard() const { return accents_; }
    settings::CustomWallpaperCard* customWallpaperCard() const { return customWallpaper_; }
    settings::WallpaperPresetCard* wallpaperPresetCard() const { return wallpapers_; }
    settings::BubbleCornerCard* bubbleCornerCard() const { return bubbles_; }
    settings::ChoiceRow* quickReactionsRow() const { return quickReactions_; }
    settings::ChoiceRow* compactModeRow() const { return compactMode_; }
    ToggleSwitch* quickReactionsSwitch() const { return quickReactionsSwitch_; }
    ToggleSwitch* compactModeSwitch() const { return compactModeSwitch_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Asks the image picker for a picture and makes it the chat background (the custom picture card's
    // buttons run it).
    QCoro::Task<void> pickCustomImage();

private:
    void buildAppBar();
    QWidget* buildBody();
    settings::SettingsTileGroup* buildDisplayModeGroup();
    settings::SettingsTileGroup* buildFontGroup();
    settings::SettingsTileGroup* buildAdvancedGroup();
    void connectWallpaperCards();

    settings::AppearanceView currentView() const;
    void refresh();
    void showSnackBar(const QString& text, const QColor& background, int duration);

    platform::state::ProviderContainer& container_;
    platform::router::Router* router_;
    const L10n* l10n_;

    settings::PageAppBar* appBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    settings::LivePreviewCard* preview_ = nullptr;
    QList<settings::SectionHeader*> headers_;
    QList<settings::ChoiceRow*> modeRows_;
    settings::SettingsTileGroup* modeGroup_ = nullptr;
    QPushButton* seeAll_ = nullptr;
    settings::ThemeGalleryCard* gallery_ = nullptr;
    settings::PresetQuickStrip* strip_ = nullptr;
    QLabel* fontHint_ = nullptr;
    settings::SettingsTileGroup* fontGroup_ = nullptr;
    QList<settings::ChoiceRow*> fontRows_;
    settings::TextSizeCard* textSize_ = nullptr;
    settings::AccentColorCard* accents_ = nullptr;
    settings::CustomWallpaperCard* customWallpaper_ = nullptr;
    settings::WallpaperPresetCard* wallpapers_ = nullptr;
    settings::BubbleCornerCard* bubbles_ = nullptr;
    settings::SettingsTileGroup* advancedGroup_ = nullptr;
    settings::ChoiceRow* quickReactions_ = nullptr;
    settings::ChoiceRow* compactMode_ = nullptr;
    ToggleSwitch* quickReactionsSwitch_ = nullptr;
    ToggleSwitch* compactModeSwitch_ = nullptr;
};

} // namespace zv
