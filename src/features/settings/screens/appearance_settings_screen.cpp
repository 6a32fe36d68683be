#include "features/settings/screens/appearance_settings_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_font_option.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_typography.h"
#include "core/theme/theme_providers.h"
#include "features/settings/logic/theme_choices.h"
#include "features/settings/logic/wallpaper_image.h"
#include "features/settings/widgets/appearance_cards.h"
#include "features/settings/widgets/chat_background_cards.h"
#include "features/settings/widgets/live_preview_card.h"
#include "features/settings/widgets/preset_quick_strip.h"
#include "features/settings/widgets/settings_components.h"
#include "platform/async/background.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/pick_files.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

using namespace settings;

namespace {

const QColor kSuccessGreen = QColor::fromRgba(0xFF10B981);
const QColor kErrorRed = QColor::fromRgba(0xFFEF4444);

// The picker's answer as a pending result: the picked files, or none when the user cancelled.
QCoro::Task<QList<platform::PickedFile>> pickOneImage(platform::FilePickerService& picker)
{
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.withData = true;
    request.dialogTitle = u"Chọn hình nền khung chat"_s;
    auto picking = platform::pickFiles(picker, request);
    co_return co_await std::move(picking);
}

QByteArray readPicked(const platform::PickedFile& file)
{
    if (file.bytes)
        return *file.bytes;
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error(source.errorString().toStdString());
    return source.readAll();
}

} // namespace

AppearanceSettingsScreen::AppearanceSettingsScreen(platform::state::ProviderContainer& container,
                                                   platform::router::Router* router, const L10n* l10n, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(router)
    , l10n_(l10n)
{
    // The font choices are previewed each in its own family: every shipped family is installed now.
    AppFonts::loadBundledFonts();
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildAppBar();
    page->addWidget(appBar_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(buildBody());
    scroll_->widget()->setAutoFillBackground(false); // setWidget turns it on
    page->addWidget(scroll_, 1);

    container_.listen(appThemesProvider, this, [this] { refresh(); });
    container_.listen(appearanceSettingsProvider, this, [this] { refresh(); });
    refresh();
}

void AppearanceSettingsScreen::buildAppBar()
{
    appBar_ = new PageAppBar(this);
    connect(appBar_, &PageAppBar::backClicked, this, [this] {
        if (router_)
            router_->pop();
    });
}

QWidget* AppearanceSettingsScreen::buildBody()
{
    auto* content = new QWidget;
    content->setProperty("zvRole", u"scrollContent"_s);
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(16, 12, 16, 12);
    centring->addStretch(0);
    column_ = new QWidget(content);
    column_->setMaximumWidth(820 - 2 * 16);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto add = [column](QWidget* widget, int gap) {
        column->addWidget(widget);
        column->addSpacing(gap);
    };
    auto header = [this](char16_t glyph, const QString& title) {
        auto* section = new SectionHeader(glyph, title, column_);
        headers_.append(section);
        return section;
    };

    preview_ = new LivePreviewCard(column_);
    add(preview_, 24);
    add(header(glyph::brightness, u"Chế độ hiển thị"_s), 8);
    add(buildDisplayModeGroup(), 24);

    auto* storeRow = new QWidget(column_);
    auto* storeLayout = new QHBoxLayout(storeRow);
    storeLayout->setContentsMargins(0, 0, 0, 0);
    storeLayout->addWidget(header(glyph::palette, u"Kho giao diện & Phong cách"_s), 1);
    seeAll_ = new QPushButton(u"Xem tất cả"_s, storeRow);
    seeAll_->setProperty("variant", u"text"_s);
    seeAll_->setCursor(Qt::PointingHandCursor);
    seeAll_->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    storeLayout->addWidget(seeAll_);
    add(storeRow, 4);
    gallery_ = new ThemeGalleryCard(column_);
    add(gallery_, 12);
    auto openStore = [this] {
        if (router_)
            router_->push(u"/settings/theme-store"_s);
    };
    connect(seeAll_, &QPushButton::clicked, this, openStore);
    connect(gallery_, &QAbstractButton::clicked, this, openStore);
    strip_ = new PresetQuickStrip(column_);
    connect(strip_, &PresetQuickStrip::presetTapped, this,
            [this](const VanuThemePreset& preset) { applyThemePreset(container_, preset); });
    add(strip_, 24);

    add(header(glyph::textFields, u"Bộ font chữ"_s), 4);
    fontHint_ = new QLabel(u"Chọn font chữ phù hợp với gu thẩm mỹ và phong cách làm việc của bạn"_s, column_);
    fontHint_->setWordWrap(true);
    add(fontHint_, 10);
    add(buildFontGroup(), 24);

    add(header(glyph::formatSize, u"Kích thước chữ"_s), 10);
    textSize_ = new TextSizeCard(column_);
    connect(textSize_, &TextSizeCard::scaleChosen, this,
            [this](double scale) { container_.read(appearanceSettingsProvider).setFontSizeScale(scale); });
    add(textSize_, 24);

    add(header(glyph::colorLens, u"Màu chủ đạo (Accent Color)"_s), 10);
    accents_ = new AccentColorCard(column_);
    connect(accents_, &AccentColorCard::accentChosen, this,
            [this](int index) { container_.read(appearanceSettingsProvider).setAccentColor(index); });
    add(accents_, 24);

    add(header(glyph::wallpaper, u"Hình nền đoạn chat"_s), 10);
    customWallpaper_ = new CustomWallpaperCard(column_);
    add(customWallpaper_, 12);
    wallpapers_ = new WallpaperPresetCard(column_);
    add(wallpapers_, 24);
    connectWallpaperCards();

    add(header(glyph::roundedCorner, u"Kiểu bo góc bong bóng tin nhắn"_s), 10);
    bubbles_ = new BubbleCornerCard(column_);
    connect(bubbles_, &BubbleCornerCard::radiusChosen, this,
            [this](double radius) { container_.read(appearanceSettingsProvider).setBubbleRadius(radius); });
    add(bubbles_, 24);

    add(header(glyph::tune, u"Tùy chọn nâng cao"_s), 10);
    add(buildAdvancedGroup(), 32);
    column->addStretch(1);
    return content;
}

SettingsTileGroup* AppearanceSettingsScreen::buildDisplayModeGroup()
{
    modeGroup_ = new SettingsTileGroup(column_);
    struct ModeRow
    {
        char16_t glyph;
        QString title;
        QString subtitle;
        ThemeMode mode;
    };
    const QList<ModeRow> rows = {
        {glyph::brightnessAuto, u"Hệ thống (Tự động)"_s, u"Tự động chuyển sáng / tối theo thiết bị"_s, ThemeMode::system},
        {glyph::lightMode, u"Giao diện Sáng"_s, u"Tươi sáng, rõ ràng, dễ nhìn ban ngày"_s, ThemeMode::light},
        {glyph::darkMode, u"Giao diện Tối"_s, u"Dịu mắt, tiết kiệm pin khi dùng ban đêm"_s, ThemeMode::dark},
    };
    for (const ModeRow& mode : rows) {
        auto* row = new ChoiceRow(mode.glyph, mode.title, mode.subtitle, ChoiceRow::Trailing::radio, modeGroup_);
        connect(row, &ChoiceRow::clicked, this, [this, mode = mode.mode] {
            switch (mode) {
            case ThemeMode::system:
                container_.read(themeModeProvider).setThemeMode(ThemeMode::system);
                break;
            case ThemeMode::light:
                applyBrightness(container_, ThemeMode::light, Brightness::light);
                break;
            case ThemeMode::dark:
                applyBrightness(container_, ThemeMode::dark, Brightness::dark);
                break;
            }
        });
        modeGroup_->addRow(row);
        modeRows_.append(row);
    }
    return modeGroup_;
}

SettingsTileGroup* AppearanceSettingsScreen::buildFontGroup()
{
    fontGroup_ = new SettingsTileGroup(column_);
    for (const AppFontOption& option : availableFontOptions()) {
        auto* row = new ChoiceRow(0, option.label, option.description, ChoiceRow::Trailing::checkCircle, fontGroup_);
        connect(row, &ChoiceRow::clicked, this,
                [this, id = option.id] { container_.read(appearanceSettingsProvider).setFontFamily(id); });
        fontGroup_->addRow(row);
        fontRows_.append(row);
    }
    return fontGroup_;
}

SettingsTileGroup* AppearanceSettingsScreen::buildAdvancedGroup()
{
    advancedGroup_ = new SettingsTileGroup(column_);
    quickReactions_ = new ChoiceRow(0, u"Thanh cảm xúc nhanh trên tin nhắn"_s,
                                    u"Hiện nút thả Like và Reply nhanh ở góc tin nhắn"_s, ChoiceRow::Trailing::none,
                                    advancedGroup_);
    compactMode_ = new ChoiceRow(0, u"Chế độ cô đọng (Compact Mode)"_s,
                                 u"Giảm khoảng cách dòng để xem được nhiều tin nhắn hơn"_s, ChoiceRow::Trailing::none,
                                 advancedGroup_);
    quickReactionsSwitch_ = new ToggleSwitch(quickReactions_);
    compactModeSwitch_ = new ToggleSwitch(compactMode_);
    quickReactions_->setTrailingWidget(quickReactionsSwitch_);
    compactMode_->setTrailingWidget(compactModeSwitch_);
    // Both flip the value held in the state, whatever the switch reports.
    auto toggleQuickReactions = [this] { container_.read(appearanceSettingsProvider).toggleQuickReactions(); };
    auto toggleCompactMode = [this] { container_.read(appearanceSettingsProvider).toggleCompactMode(); };
    connect(quickReactions_, &ChoiceRow::clicked, this, toggleQuickReactions);
    connect(quickReactionsSwitch_, &QAbstractButton::clicked, this, toggleQuickReactions);
    connect(compactMode_, &ChoiceRow::clicked, this, toggleCompactMode);
    connect(compactModeSwitch_, &QAbstractButton::clicked, this, toggleCompactMode);
    advancedGroup_->addRow(quickReactions_);
    advancedGroup_->addRow(compactMode_);
    return advancedGroup_;
}

void AppearanceSettingsScreen::connectWallpaperCards()
{
    connect(customWallpaper_, &CustomWallpaperCard::pickRequested, this, [this] { pickCustomImage(); });
    connect(customWallpaper_, &CustomWallpaperCard::opacityChosen, this,
            [this](double opacity) { container_.read(appearanceSettingsProvider).setCustomWallpaperOpacity(opacity); });
    connect(customWallpaper_, &CustomWallpaperCard::blurChosen, this,
            [this](double blur) { container_.read(appearanceSettingsProvider).setCustomWallpaperBlur(blur); });
    connect(customWallpaper_, &CustomWallpaperCard::deleteRequested, this, [this] {
        container_.read(appearanceSettingsProvider).clearCustomWallpaper();
        showSnackBar(u"Đã gỡ hình nền tùy chỉnh"_s, currentView().theme.snackBar.background, 4000);
    });
    connect(wallpapers_, &WallpaperPresetCard::usePresetsRequested, this,
            [this] { container_.read(appearanceSettingsProvider).clearCustomWallpaper(); });
    connect(wallpapers_, &WallpaperPresetCard::wallpaperChosen, this,
            [this](const QString& id) { container_.read(appearanceSettingsProvider).setChatWallpaper(id); });
}

QCoro::Task<void> AppearanceSettingsScreen::pickCustomImage()
{
    // The page may be left while the picker is open; the picture is still stored then, without a message.
    const QPointer<AppearanceSettingsScreen> page(this);
    platform::state::ProviderContainer& container = container_;
    try {
        const auto picker = platform::registry().require<platform::FilePickerService>(platform::names::filePicker);
        const QList<platform::PickedFile> files = co_await pickOneImage(*picker);
        if (files.isEmpty())
            co_return;
        const QByteArray picked = readPicked(files.front());
        const QByteArray stored = co_await platform::async::runInBackground(&boundedWallpaperImage, picked);
        if (!container.read(appearanceSettingsProvider).setCustomWallpaperBase64(QString::fromLatin1(stored.toBase64())))
            throw std::runtime_error("không ghi được hình nền vào tùy chọn");
        if (page)
            page->showSnackBar(u"✅ Đã cập nhật hình nền từ máy của bạn!"_s, kSuccessGreen, 2000);
    } catch (const std::exception& error) {
        if (page)
            page->showSnackBar(u"Lỗi chọn ảnh: "_s + QString::fromUtf8(error.what()), kErrorRed, 4000);
    }
}

AppearanceView AppearanceSettingsScreen::currentView() const
{
    AppearanceView view;
    const AppThemes themes = container_.read(appThemesProvider);
    view.settings = container_.read(appearanceSettingsProvider).value();
    view.mode = container_.read(themeModeProvider).value();
    view.preset = container_.read(themePresetProvider).value();
    view.theme = themes.active();
    view.scaler = themes.textScaler;
    view.dark = themes.activeBrightness() == Brightness::dark;
    view.page = PagePalette::of(view.dark);
    view.primary = AppColors::primaryOf(view.theme);
    return view;
}

void AppearanceSettingsScreen::refresh()
{
    const AppearanceView view = currentView();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, view.page.pageBackground);
    setPalette(palette);

    appBar_->setColors(view.theme.appBar.background, view.theme.appBar.foreground);
    appBar_->setTitle(inlineText(l10n_, u"Giao diện & Font chữ"_s, u"Appearance & Fonts"_s, u"រូបរាង និងពុម្ពអក្សរ"_s,
                                 u"外观与字体"_s),
                      view.theme.appBar.title.toFont(view.scaler));
    appBar_->setBackVisible(router_ && router_->canPop());

    const QColor headerIcon = view.dark ? QColor::fromRgba(0xFF93C5FD) : view.primary;
    const QFont headerFont = AppTypography::style(700, 15, 1.3, 0.05).toFont(view.scaler);
    for (SectionHeader* header : headers_)
        header->refresh(headerIcon, view.page.mainText, headerFont);
    seeAll_->setFont(AppTypography::style(600, 13, 1.3, 0.05).toFont(view.scaler));
    seeAll_->setIcon(glyphIcon(glyph::chevronRight, view.primary, 18));
    fontHint_->setFont(AppTypography::style(400, 13, 1.45, 0.05).toFont(view.scaler));
    setTextColor(fontHint_, view.page.secondaryText);

    preview_->refresh(view);

    const QFont rowTitle = AppTypography::style(500, 15, 1.35, 0.05).toFont(view.scaler);
    const QFont rowSubtitle = AppTypography::style(400, 12.5, 1.4, 0.05).toFont(view.scaler);
    modeGroup_->setColors(view.page.cardSurface, view.page.border);
    const QList<ThemeMode> modes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
    for (int i = 0; i < modeRows_.size(); ++i)
        modeRows_[i]->refresh(view.mode == modes[i], view.primary, view.page.mainText, view.page.secondaryText,
                              rowTitle, rowSubtitle);

    gallery_->refresh(view);
    strip_->refresh(view);

    fontGroup_->setColors(view.page.cardSurface, view.page.border);
    const QList<AppFontOption>& options = availableFontOptions();
    for (int i = 0; i < fontRows_.size(); ++i) {
        const QFont inItsFont = options[i].styleBuilder(TextStyle{.size = 15}).toFont(view.scaler);
        fontRows_[i]->refresh(view.settings.fontFamily == options[i].id, view.primary, view.page.mainText,
                              view.page.secondaryText, inItsFont, rowSubtitle, true);
    }

    textSize_->refresh(view);
    accents_->refresh(view);
    customWallpaper_->refresh(view);
    wallpapers_->refresh(view);
    bubbles_->refresh(view);

    advancedGroup_->setColors(view.page.cardSurface, view.page.border);
    quickReactions_->refresh(false, view.primary, view.page.mainText, view.page.secondaryText, rowTitle, rowSubtitle);
    compactMode_->refresh(false, view.primary, view.page.mainText, view.page.secondaryText, rowTitle, rowSubtitle);
    for (ToggleSwitch* toggle : {quickReactionsSwitch_, compactModeSwitch_})
        toggle->setColors(view.primary, view.page.secondaryText, view.page.border);
    quickReactionsSwitch_->setChecked(view.settings.showQuickReactions);
    compactModeSwitch_->setChecked(view.settings.isCompactMode);
}

void AppearanceSettingsScreen::showSnackBar(const QString& text, const QColor& background, int duration)
{
    const AppearanceView view = currentView();
    SnackBarLook look;
    look.background = background;
    look.font = view.theme.snackBar.content.toFont(view.scaler);
    look.closeButton = view.theme.snackBar.showCloseIcon;
    SnackBarOverlay::show(this, text, duration, look);
}

} // namespace zv
