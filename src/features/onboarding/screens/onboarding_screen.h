#pragma once

#include "features/onboarding/models/onboarding_company.h"
#include "shared/widgets/language_sheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace zv {
class L10n;
}

namespace zv::platform::router {
class Router;
}

namespace zv::platform::state {
class ProviderContainer;
}

namespace zv::onboarding {

class LanguageChip;
class MainButton;
class PageDots;
class SlidePager;
class SlideView;
class TextButton;
class LinkBadge;

// The first screen of a new installation (route "/onboarding"): four product slides, a language chip and a Skip
// button, and a footer with the page dots and the main button. Leaving it sets the onboarding flag and replaces
// the location with "/login". It always draws on a fixed dark navy backdrop; its content column is centred and at
// most 620 wide. The slide texts follow the locale (Vietnamese for "vi", English otherwise); the Skip and main
// button labels follow the catalogue in use.
class OnboardingScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSlideCount = 4;
    static constexpr int kMaxContentWidth = 620;

    OnboardingScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                     OnboardingCompany company = OnboardingCompany::fromBuild(), QWidget* parent = nullptr);

    int currentPage() const { return currentPage_; }

    // What the screen shows, for tests.
    QLabel* productLabel() const { return productLabel_; }
    LanguageChip* languageChip() const { return languageChip_; }
    TextButton* skipButton() const { return skipButton_; }
    MainButton* mainButton() const { return mainButton_; }
    PageDots* pageDots() const { return dots_; }
    SlidePager* pager() const { return pager_; }
    SlideView* slideView(int index) const { return slides_.value(index); }
    LinkBadge* linkBadge() const;
    // The open language sheet, if any.
    LanguageSheet* languageSheet() const { return sheet_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildFooter();

    void refreshLanguage();
    void refreshFooter();
    void onPageChanged(int index);
    void onNextPressed();
    void goToLogin();
    void showLanguageModal();
    void launchUrl();

    const L10n* catalogue() const;
    QString localeCode() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    OnboardingCompany company_;
    int currentPage_ = 0;

    QWidget* content_ = nullptr;
    QLabel* productLabel_ = nullptr;
    LanguageChip* languageChip_ = nullptr;
    TextButton* skipButton_ = nullptr;
    SlidePager* pager_ = nullptr;
    QList<SlideView*> slides_;
    PageDots* dots_ = nullptr;
    MainButton* mainButton_ = nullptr;
    QPointer<LanguageSheet> sheet_;
};

} // namespace zv::onboarding
