#include "features/office/office_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTitle = u"Văn phòng số Korvo"_s;
const QColor kAccentBlue(0x1E, 0x88, 0xE5);


} // namespace

DesktopFallbackView::DesktopFallbackView(OfficeLauncher& launcher, const QUrl& url, const QString& key,
                                         QWidget* parent)
    : QWidget(parent)
    , launcher_(&launcher)
    , key_(key)
{
    const auto theme = WidgetTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);

    auto* icon = new QLabel(u"work"_s, this);
    icon->setFont(iconGlyphFont(64));
    icon->setAlignment(Qt::AlignCenter);
    QPalette iconPalette = icon->palette();
    iconPalette.setColor(QPalette::WindowText, AppColors::primaryOf(theme));
    icon->setPalette(iconPalette);
    column->addWidget(icon);

    auto* title = new QLabel(kTitle, this);
    title->setFont(WidgetTheme::font(700, 20));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    address_ = new QLabel(url.toString(), this);
    address_->setFont(WidgetTheme::font(400, 14));
    address_->setAlignment(Qt::AlignCenter);
    address_->setWordWrap(true);
    QPalette addressPalette = address_->palette();
    addressPalette.setColor(QPalette::WindowText, kAccentBlue);
    address_->setPalette(addressPalette);
    column->addWidget(address_);

    auto* open = new VanuButton(u"Mở trên trình duyệt"_s, [this] {
        if (launcher_)
            launcher_->openOffice(); // the fallback view shows nothing either way
    }, VanuButtonVariant::primary, glyphIcon(u"open_in_new"_s, Qt::white, 20));
    open->setMinimumWidth(open->sizeHint().width() + 40);
    open_ = open;
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

OfficeScreen::OfficeScreen(OfficeLauncher& launcher, QWidget* parent, OfficeEmbedBuilder embed)
    : QWidget(parent)
    , launcher_(&launcher)
    , embed_(std::move(embed))
    , openingAccount_(launcher.accountIdentity())
{
    if (!embed_) {
        embed_ = [this](const QUrl& url, bool, const QString& key, QWidget* holder) -> QWidget* {
            return new DesktopFallbackView(*launcher_, url, key, holder);
        };
    }
    setAutoFillBackground(true);
    const auto theme = WidgetTheme::of(this);
    applyBackground();

    const QColor iconColor = AppColors::textPrimary(theme);
    reload_ = glyphToolButton(u"refresh"_s, iconColor, u"Tải lại"_s, this);
    popOut_ = glyphToolButton(u"open_in_new"_s, iconColor, u"Mở ở trình duyệt ngoài"_s, this);
    connect(reload_, &QToolButton::clicked, this, &OfficeScreen::handleReload);
    connect(popOut_, &QToolButton::clicked, this, [this] {
        if (launcher_)
            launcher_->launchOfficeFromUi(this);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new VanuAppBar(kTitle, {reload_, popOut_}, this);
    bar_->setCanGoBack(parent != nullptr);
    connect(bar_, &VanuAppBar::backRequested, this, &QWidget::close);
    column->addWidget(bar_);

    auto* bodyHost = new QWidget(this);
    body_ = new QStackedLayout(bodyHost);
    viewHolder_ = new QWidget(bodyHost);
    auto* holderLayout = new QVBoxLayout(viewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(viewHolder_);
    unavailable_ = new QLabel(u"Korvo không khả dụng cho tài khoản này"_s, bodyHost);
    unavailable_->setAlignment(Qt::AlignCenter);
    unavailable_->setWordWrap(true);
    unavailable_->setFont(WidgetTheme::font(500, 15));
    body_->addWidget(unavailable_);
    column->addWidget(bodyHost, 1);

    connect(&launcher, &OfficeLauncher::changed, this, &OfficeScreen::refresh);
    refresh();
}

void OfficeScreen::applyBackground()
{
    // The application's theme: this screen pins its own background, so its palette would answer with the old one.
    const QColor background = AppColors::background(WidgetTheme::of(nullptr));
    if (palette().color(QPalette::Window) == background && testAttribute(Qt::WA_SetPalette))
        return;
    QPalette themed = palette();
    themed.setColor(QPalette::Window, background);
    setPalette(themed);
}

void OfficeScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The screen follows a theme switched while it is open.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyBackground();
}

bool OfficeScreen::showsOffice() const
{
    return body_->currentWidget() == viewHolder_;
}

void OfficeScreen::refresh()
{
    const bool show = launcher_ && launcher_->isAvailable() && launcher_->accountIdentity() == openingAccount_;
    reload_->setVisible(show);
    popOut_->setVisible(show);
    if (show && !view_)
        rebuildView();
    if (!show && view_)
        delete view_.data();
    body_->setCurrentWidget(show ? viewHolder_ : static_cast<QWidget*>(unavailable_));
}

void OfficeScreen::handleReload()
{
    ++reloadCount_;
    rebuildView();
}

void OfficeScreen::rebuildView()
{
    // A new key gives a new view: the old one goes with everything it loaded.
    delete view_.data();
    if (!launcher_)
        return;
    const QString key = u"office-mobile-%1"_s.arg(reloadCount_);
    view_ = embed_(launcher_->settings().rootAddress(), false, key, viewHolder_);
    if (view_)
        viewHolder_->layout()->addWidget(view_);
}

QWidget* createOfficeScreen(OfficeLauncher& launcher, QWidget* parent)
{
    return new OfficeScreen(launcher, parent);
}

} // namespace zv
