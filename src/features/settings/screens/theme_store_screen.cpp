#include "features/settings/screens/theme_store_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "core/theme/theme_providers.h"
#include "features/settings/logic/theme_choices.h"
#include "features/settings/widgets/settings_components.h"
#include "features/settings/widgets/settings_style.h"
#include "features/settings/widgets/theme_store_widgets.h"
#include "shared/widgets/scroll_edge_fade.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace zv {

using namespace settings;

namespace {

// A horizontal row of cards that a plain mouse wheel scrolls sideways.
class CardRow : public QScrollArea
{
public:
    explicit CardRow(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        const int before = bar->value();
        bar->setValue(before - (delta.x() != 0 ? delta.x() : delta.y()));
        if (bar->value() == before)
            event->ignore();
        else
            event->accept();
    }
};

} // namespace

ThemeStoreScreen::ThemeStoreScreen(platform::state::ProviderContainer& container, platform::router::Router* router,
                                   const L10n* l10n, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(router)
    , l10n_(l10n)
{
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    appBar_ = new PageAppBar(this);
    connect(appBar_, &PageAppBar::backClicked, this, [this] {
        if (router_)
            router_->pop();
    });
    apply_ = new ApplyThemeButton(appBar_);
    connect(apply_, &QAbstractButton::clicked, this, &ThemeStoreScreen::showApplySuccessDialog);
    appBar_->setTrailing(apply_);
    page->addWidget(appBar_);

    header_ = new ThemeStoreHeader(this);
    page->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setProperty("zvRole", u"scrollContent"_s);
    content->setAutoFillBackground(false);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 16, 0, 20);
    sections->setSpacing(20);
    sections->addWidget(buildSection(u"🌙 Giao diện Tối"_s, u"Dịu mắt, dễ nhìn vào ban đêm"_s,
                                     VanuThemePreset::darkPresets(), darkTitle_, darkSubtitle_, darkCards_));
    sections->addWidget(buildSection(u"☀️ Giao diện Sáng"_s, u"Tươi sáng, rõ ràng vào ban ngày"_s,
                                     VanuThemePreset::lightPresets(), lightTitle_, lightSubtitle_, lightCards_));
    sections->addStretch(1);
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);
    page->addWidget(scroll_, 1);

    container_.listen(themePresetProvider, this, [this] { refresh(); });
    container_.listen(appThemesProvider, this, [this] { refresh(); });
    refresh();
}

QWidget* ThemeStoreScreen::buildSection(const QString& title, const QString& subtitle,
                                        const QList<VanuThemePreset>& presets, QLabel*& titleLabel,
                                        QLabel*& subtitleLabel, QList<ThemeStoreCard*>& cards)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    titleLabel = new QLabel(title, section);
    subtitleLabel = new QLabel(subtitle, section);
    titleLabel->setContentsMargins(20, 0, 20, 0);
    subtitleLabel->setContentsMargins(20, 0, 20, 0);
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);

    auto* row = new CardRow(section);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* cardsLayout = new QHBoxLayout(strip);
    // Cards carry 8 px of room for their glow; the visible gap between them is 12 px.
    cardsLayout->setContentsMargins(12, 0, 12, 0);
    cardsLayout->setSpacing(ThemeStoreCard::kGap - 16);
    for (const VanuThemePreset& preset : presets) {
        auto* card = new ThemeStoreCard(preset, strip);
        card->setFixedSize(ThemeStoreCard::kWidth + 16, ThemeStoreCard::kHeight + 16);
        connect(card, &QAbstractButton::clicked, this, [this, preset] { applyThemePreset(container_, preset); });
        cardsLayout->addWidget(card);
        cards.append(card);
    }
    strip->adjustSize();
    row->setWidget(strip);
    strip->setAutoFillBackground(false); // setWidget turns it on
    // The card cut by the page's edge fades out there: the row goes on past it.
    ScrollEdgeFade::attach(row, 40);
    row->setFixedHeight(ThemeStoreCard::kHeight + 16);
    column->addSpacing(4);
    column->addWidget(row);
    return section;
}

QString ThemeStoreScreen::text(const QString& vi, const QString& en, const QString& km, const QString& zh) const
{
    return inlineText(l10n_, vi, en, km, zh);
}

void ThemeStoreScreen::refresh()
{
    const VanuThemePreset preset = container_.read(themePresetProvider).value();
    const AppThemes themes = container_.read(appThemesProvider);
    const AppThemeData& theme = themes.active();
    const AppTextScaler& scaler = themes.textScaler;

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, preset.background);
    setPalette(palette);

    if (preset.isDark())
        appBar_->setColors(preset.background, preset.textPrimary);
    else
        appBar_->setColors(preset.primary, Qt::white);
    appBar_->setTitle(text(u"Kho giao diện"_s, u"Theme Store"_s, u"ហាងរូបរាង"_s, u"主题商店"_s),
                      AppTypography::titleLarge().toFont(scaler));
    appBar_->setBackVisible(router_ && router_->canPop());
    apply_->refresh(preset, text(u"Áp dụng giao diện"_s, u"Apply Theme"_s, u"អនុវត្តរូបរាង"_s, u"应用主题"_s),
                    AppTypography::style(700, 13, 1.3, 0.05).toFont(scaler));

    header_->refresh(preset, text(u"Chọn phong cách của bạn"_s, u"Choose Your Style"_s, u"ជ្រើសរើសរំបែបរបស់អ្នក"_s, u"选择你的风格"_s),
                     text(u"Đã áp dụng giao diện"_s, u"Theme applied"_s, u"រូបរាងត្រូវបានអនុវត្ត"_s, u"主题已应用"_s),
                     preset.textPrimary, preset.textSecondary, scaler);

    const QFont titleFont = AppTypography::titleSmall().withWeight(700).withSize(16).toFont(scaler);
    const QFont subtitleFont = AppTypography::style(400, 12.5, 1.4, 0.05).toFont(scaler);
    // The section texts sit on the active preset's background, so they take the text colours of that
    // preset's brightness; the theme in force may be of the other brightness (a light preset under the dark
    // mode) until a preset is applied here.
    const AppThemeData& pageTheme = preset.isDark() == theme.isDark() ? theme : (preset.isDark() ? themes.dark : themes.light);
    for (QLabel* title : {darkTitle_, lightTitle_}) {
        title->setFont(titleFont);
        setTextColor(title, AppColors::textPrimary(pageTheme));
    }
    for (QLabel* subtitle : {darkSubtitle_, lightSubtitle_}) {
        subtitle->setFont(subtitleFont);
        setTextColor(subtitle, AppColors::textSecondary(pageTheme));
    }
    for (ThemeStoreCard* card : darkCards_ + lightCards_)
        card->refresh(card->preset().id == preset.id, scaler);
}

void ThemeStoreScreen::showApplySuccessDialog()
{
    const VanuThemePreset preset = container_.read(themePresetProvider).value();
    applyThemePreset(container_, preset);
    const AppTextScaler scaler = container_.read(appThemesProvider).textScaler;
    if (dialog_)
        dialog_->close();
    dialog_ = new ApplySuccessDialog(
        preset, text(u"Đã áp dụng giao diện"_s, u"Theme applied"_s, u"រូបរាងត្រូវបានអនុវត្ត"_s, u"主题已应用"_s), scaler, this);
    connect(dialog_, &ApplySuccessDialog::done, this, [this] {
        if (router_)
            router_->pop();
    });
}

} // namespace zv
