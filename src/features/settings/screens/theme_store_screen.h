#pragma once

#include "core/l10n/l10n.h"
#include "core/theme/vanu_theme_preset.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace zv::settings {
class ApplySuccessDialog;
class ApplyThemeButton;
class PageAppBar;
class ThemeStoreCard;
class ThemeStoreHeader;
} // namespace zv::settings

namespace zv {

// The page at "/settings/theme-store": every colour preset as a card, dark ones first, drawn in the colours
// of the active preset. A tap on a card applies its preset at once; the apply button applies the active
// preset again and shows a success dialog, whose "Hoàn tất" returns to the page that opened the store.
class ThemeStoreScreen : public QWidget
{
    Q_OBJECT

public:
    ThemeStoreScreen(platform::state::ProviderContainer& container, platform::router::Router* router,
                     const L10n* l10n, QWidget* parent = nullptr);

    settings::PageAppBar* appBar() const { return appBar_; }
    settings::ApplyThemeButton* applyButton() const { return apply_; }
    settings::ThemeStoreHeader* header() const { return header_; }
    const QList<settings::ThemeStoreCard*>& darkCards() const { return darkCards_; }
    const QList<settings::ThemeStoreCard*>& lightCards() const { return lightCards_; }
    settings::ApplySuccessDialog* successDialog() const { return dialog_; }
    QLabel* darkTitle() const { return darkTitle_; }

    // Applies the active preset again and opens the success dialog.
    void showApplySuccessDialog();

private:
    QWidget* buildSection(const QString& title, const QString& subtitle, const QList<VanuThemePreset>& presets,
                          QLabel*& titleLabel, QLabel*& subtitleLabel, QList<settings::ThemeStoreCard*>& cards);
    void refresh();
    QString text(const QString& vi, const QString& en, const QString& km, const QString& zh) const;

    platform::state::ProviderContainer& container_;
    platform::router::Router* router_;
    const L10n* l10n_;

    settings::PageAppBar* appBar_ = nullptr;
    settings::ApplyThemeButton* apply_ = nullptr;
    settings::ThemeStoreHeader* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* darkTitle_ = nullptr;
    QLabel* darkSubtitle_ = nullptr;
    QLabel* lightTitle_ = nullptr;
    QLabel* lightSubtitle_ = nullptr;
    QList<settings::ThemeStoreCard*> darkCards_;
    QList<settings::ThemeStoreCard*> lightCards_;
    QPointer<settings::ApplySuccessDialog> dialog_;
};

} // namespace zv
