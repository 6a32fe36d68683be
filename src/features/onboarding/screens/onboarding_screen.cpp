#include "features/onboarding/screens/onboarding_screen.h"

#include "core/l10n/l10n_providers.h"
#include "core/l10n/onboarding_service.h"
#include "features/onboarding/logic/onboarding_texts.h"
#include "features/onboarding/models/onboarding_slide.h"
#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/logo_tile.h"
#include "features/onboarding/widgets/main_button.h"
#include "features/onboarding/widgets/onboarding_painting.h"
#include "features/onboarding/widgets/page_dots.h"
#include "features/onboarding/widgets/slide_pager.h"
#include "features/onboarding/widgets/slide_view.h"
#include "features/onboarding/widgets/visual_card.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/language_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::onboarding {

namespace {

// The language sheet in the screen's own dark palette: the cards' blue-grey with a hairline and a grab handle,
// titled in both languages, the current language in green with a check-circle.
LanguageSheetLook sheetLook()
{
    LanguageSheetLook look;
    look.title = u"Chọn ngôn ngữ / Select Language"_s;
    look.panel = palette::card;
    look.outline = palette::hairline;
    look.text = palette::text;
    look.current = palette::green;
    look.hover = withAlpha(Qt::white, 0.05);
    look.barrier = palette::barrier;
    look.currentGlyph = glyph::checkCircle;
    look.glyphSize = 22;
    look.glyphBox = 26;
    look.rowHeight = 52;
    look.rowFontSize = 15.5;
    look.rowInset = 20;
    look.hoverRadius = 12;
    look.radius = 24;
    look.maxWidth = 620;
    look.margins = {12, 30, 12, 22};
    look.rowSpacing = 2;
    look.handle = true;
    return look;
}

// The product label of the top bar, cut with an ellipsis when the bar is narrow.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

OnboardingScreen::OnboardingScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                   OnboardingCompany company, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , company_(std::move(company))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    content_->setMaximumWidth(kMaxContentWidth);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(content_);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);
    column->addWidget(buildTopBar());

    pager_ = new SlidePager(content_);
    for (int i = 0; i < kSlideCount; ++i) {
        auto* slide = new SlideView;
        slides_.append(slide);
        pager_->addPage(slide);
    }
    connect(slides_.back()->visualCard(), &VisualCard::linkActivated, this, &OnboardingScreen::launchUrl);
    connect(pager_, &SlidePager::pageChanged, this, &OnboardingScreen::onPageChanged);
    column->addWidget(pager_, 1);
    column->addWidget(buildFooter());

    providers_.listen(localeProvider, this, [this] { refreshLanguage(); });
    refreshLanguage();
}

QWidget* OnboardingScreen::buildTopBar()
{
    auto* bar = new QWidget(content_);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new LogoTile(34, bar));
    productLabel_ = new ElidedLabel(u"i-Zentrivo@QVR"_s, bar);
    productLabel_->setFont(textFont(800, 17));
    QPalette labelPalette = productLabel_->palette();
    labelPalette.setColor(QPalette::WindowText, palette::text);
    productLabel_->setPalette(labelPalette);
    row->addWidget(productLabel_, 1);
    languageChip_ = new LanguageChip(bar);
    connect(languageChip_, &LanguageChip::clicked, this, &OnboardingScreen::showLanguageModal);
    row->addWidget(languageChip_);
    skipButton_ = new TextButton(bar);
    connect(skipButton_, &TextButton::clicked, this, &OnboardingScreen::goToLogin);
    row->addWidget(skipButton_);
    return bar;
}

QWidget* OnboardingScreen::buildFooter()
{
    auto* footer = new QWidget(content_);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(14);
    dots_ = new PageDots(kSlideCount, footer);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    mainButton_ = new MainButton(footer);
    mainButton_->setMaximumWidth(440);
    connect(mainButton_, &MainButton::clicked, this, &OnboardingScreen::onNextPressed);
    column->addWidget(mainButton_, 0, Qt::AlignHCenter);
    mainButton_->setMinimumWidth(260);
    return footer;
}

const L10n* OnboardingScreen::catalogue() const
{
    return providers_.read(l10nProvider);
}

QString OnboardingScreen::localeCode() const
{
    return providers_.read(localeProvider).value();
}

LinkBadge* OnboardingScreen::linkBadge() const
{
    return slides_.back()->visualCard()->linkBadge();
}

void OnboardingScreen::refreshLanguage()
{
    const QString code = localeCode();
    const QList<SlideData> data = onboardingSlides(code, company_);
    for (int i = 0; i < slides_.size(); ++i)
        slides_[i]->setSlide(data[i], company_.websiteHost());
    languageChip_->setText(languageChipLabel(code));
    languageChip_->updateGeometry();
    skipButton_->setText(skipLabel(catalogue()));
    skipButton_->updateGeometry();
    if (sheet_)
        sheet_->setCurrentCode(code);
    refreshFooter();
}

void OnboardingScreen::refreshFooter()
{
    const bool last = currentPage_ == kSlideCount - 1;
    mainButton_->setForm(last, last ? getStartedLabel(catalogue()) : nextLabel(catalogue()));
    dots_->setCurrent(currentPage_);
}

void OnboardingScreen::onPageChanged(int index)
{
    currentPage_ = index;
    refreshFooter();
}

void OnboardingScreen::onNextPressed()
{
    if (currentPage_ < kSlideCount - 1)
        pager_->animateToPage(currentPage_ + 1);
    else
        goToLogin();
}

void OnboardingScreen::goToLogin()
{
    OnboardingService::setHasSeenOnboarding();
    if (router_)
        router_->go(u"/login"_s);
}

void OnboardingScreen::showLanguageModal()
{
    if (sheet_)
        return;
    // The choice is stored in the background; the screen follows the new locale at once.
    QList<LanguageChoiceRow> languages;
    for (const LanguageOption& option : languageOptions())
        languages.append({option.code, option.text});
    sheet_ = new LanguageSheet(
        languages, localeCode(),
        [this](const QString& code) { (void)providers_.read(localeProvider).setLocale(code); }, this, sheetLook());
    sheet_->show();
    sheet_->raise();
    sheet_->setFocus(Qt::PopupFocusReason);
}

void OnboardingScreen::launchUrl()
{
    const QUrl url = company_.websiteUrl();
    if (url.isEmpty())
        return;
    const auto launcher = platform::registry().service<platform::UrlLauncherService>(platform::names::urlLauncher);
    if (launcher && launcher->canLaunch(url))
        launcher->launch(url);
}

void OnboardingScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette::background);
    const qreal w = width();
    const qreal h = height();
    const qreal big = std::max(w, h);
    painter.setPen(Qt::NoPen);
    // Two large translucent circles, blue at the top left and green at the bottom right, fading at their rims.
    auto circle = [&](const QPointF& center, qreal radius, const QColor& color) {
        QRadialGradient gradient(center, radius);
        gradient.setColorAt(0, color);
        gradient.setColorAt(0.7, withAlpha(color, color.alphaF() * 0.6));
        gradient.setColorAt(1, withAlpha(color, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(center, radius, radius);
    };
    circle(QPointF(w * 0.08, h * 0.06), big * 0.42, palette::circleBlue);
    circle(QPointF(w * 0.94, h * 0.95), big * 0.38, palette::circleGreen);
}

} // namespace zv::onboarding
