#include "features/workspace_rail/account_switcher_sheet.h"

#include "core/matrix/server/error_description.h"
#include "core/theme/app_colors.h"
#include "features/workspace_rail/rail_look.h"
#include "features/workspace_rail/account_switcher_services.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/session_auth_prompts.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kRed(0xEF, 0x44, 0x44);


using rail_look::plainLabel;

// Shortens a label's text with an ellipsis to the width the layout gives it.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setMinimumWidth(1);
        setText(text);
    }

    QString fullText() const { return full_; }
    // As wide as the whole text, however much of it is shown.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// After a switch or a removal: when the session now belongs to another user, the previous account's state goes.
void resetIfUserChanged(AccountSwitcherServices& services, const std::optional<QString>& previous)
{
    const std::optional<QString> now = services.currentUserId();
    if (now && now != previous)
        services.resetAfterAccountChange();
}

} // namespace

AccountCard::AccountCard(const MatrixAccountSession& account, bool active, Trailing trailing, QWidget* parent)
    : QAbstractButton(parent), account_(account), active_(active), trailing_(trailing)
{
    setObjectName(u"AccountCard"_s);
    setCursor(trailing == Trailing::spinner ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(account.shortName());
    setFixedHeight(kHeight);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(12);

    auto* avatarBox = new QWidget(this);
    avatarBox->setFixedSize(46, 46);
    avatarBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* avatar = new VanuAvatar(44, avatarBox);
    avatar->setName(account.shortName());
    avatar->setAvatarUrl(account.avatarUrl);
    avatar->move(1, 1);
    if (active) {
        QWidget* dot = rail_look::dot(avatarBox, 12, kGreen, Qt::white, 2);
        dot->move(32, 32);
    }
    row->addWidget(avatarBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* name = new ElidedLabel(account.shortName(), this);
    name->setFont(WidgetTheme::font(active ? QFont::Bold : QFont::DemiBold, 15, 0));
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    name->setPalette(namePalette);
    name_ = name;
    titleRow->addWidget(name);
    pill_ = plainLabel(account.cleanHomeserver(), WidgetTheme::font(QFont::Medium, 10.5, 0),
                       AppColors::textSecondary(theme), this);
    pill_->setObjectName(u"HomeserverPill"_s);
    pill_->setStyleSheet(u"QLabel#HomeserverPill { background: %1; border-radius: 6px; padding: 1px 6px; }"_s.arg(
        rail_look::withAlpha(AppColors::textSecondary(theme), 0.14).name(QColor::HexArgb)));
    titleRow->addWidget(pill_, 0);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* userId = new ElidedLabel(account.userId, this);
    userId->setFont(WidgetTheme::font(QFont::Normal, 12.5, 0));
    QPalette idPalette = userId->palette();
    idPalette.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    userId->setPalette(idPalette);
    userId_ = userId;
    texts->addWidget(userId);
    row->addLayout(texts, 1);

    switch (trailing) {
    case Trailing::spinner:
        row->addWidget(new BusySpinner(20, this));
        break;
    case Trailing::check: {
        auto* check = plainLabel(QString(glyph::check), materialIconFont(22), AppColors::primaryOf(theme), this);
        check->setObjectName(u"ActiveCheck"_s);
        check->setStyleSheet(u"color: %1;"_s.arg(AppColors::primaryOf(theme).name()));
        row->addWidget(check);
        break;
    }
    case Trailing::signOut:
        signOut_ = new GlyphButton(glyph::logout, u"Đăng xuất tài khoản này"_s, this, 20, 36);
        signOut_->setColor(kRed);
        connect(signOut_, &QAbstractButton::clicked, this, &AccountCard::signOutClicked);
        row->addWidget(signOut_);
        break;
    }
}

void AccountCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const double border = active_ ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(active_ ? primary : AppColors::border(theme), border));
    painter.setBrush(active_ ? rail_look::withAlpha(primary, 0.08) : (underMouse() ? rail_look::withAlpha(primary, 0.04) : QColor(Qt::transparent)));
    painter.drawRoundedRect(box, 14, 14);
}

AccountSwitcherSheet* AccountSwitcherSheet::show(QWidget* context, std::shared_ptr<AccountSwitcherServices> services)
{
    const AppThemeData theme = WidgetTheme::of(context);
    auto* host = new DraggableSheet(context, DraggableSheetSize{0.6, 0.2, 0.9}, AppColors::surface(theme));
    host->setObjectName(u"AccountSwitcherSheetHost"_s);
    auto* sheet = new AccountSwitcherSheet(services, host->content());
    sheet->sheet_ = host;
    sheet->page_ = context ? context->window() : nullptr;
    host->setContent(sheet);
    host->fitPanelToContent(DraggableSheet::Handle::shown);
    QPointer<QWidget> caller(context);
    connect(host, &DraggableSheet::closed, sheet, [sheet] { sheet->finish(); });
    connect(sheet, &AccountSwitcherSheet::finished, sheet, [caller, services](const QString& result) {
        if (result == kAddAccountResult && caller)
            services->openAddAccount(caller);
    });
    sheet->loadAccounts();
    return sheet;
}

AccountSwitcherSheet::AccountSwitcherSheet(std::shared_ptr<AccountSwitcherServices> services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(u"AccountSwitcherSheet"_s);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(u"Tài khoản đang kết nối"_s, WidgetTheme::font(QFont::Bold, 17, 0),
                                 AppColors::textPrimary(theme), this),
                      1);
    auto* closeButton = new GlyphButton(glyph::close, u"Đóng"_s, this, 22, 36);
    connect(closeButton, &QAbstractButton::clicked, this, [this] { finish(); });
    close_ = closeButton;
    header->addWidget(closeButton);
    column->addLayout(header);

    progress_ = new BusySpinner(28, this);
    column->addWidget(progress_, 0, Qt::AlignHCenter);
    empty_ = plainLabel(u"Chưa có tài khoản nào được lưu"_s, WidgetTheme::font(QFont::Normal, 14, 0),
                        AppColors::textSecondary(theme), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->hide();
    column->addWidget(empty_);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    column->addLayout(list_);

    auto* add = new QPushButton(u"Thêm tài khoản Matrix / SSO khác"_s, this);
    add->setObjectName(u"AddAccountButton"_s);
    add->setCursor(Qt::PointingHandCursor);
    add->setFixedHeight(48);
    add->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1.5px solid %1; border-radius: 12px;"
                       u" font-weight: 600; font-size: 14px; } QPushButton:hover { background: %2; }"_s
                           .arg(AppColors::primaryOf(theme).name(),
                                rail_look::withAlpha(AppColors::primaryOf(theme), 0.08).name(QColor::HexArgb)));
    connect(add, &QPushButton::clicked, this, [this] { finish(kAddAccountResult); });
    add_ = add;
    column->addWidget(add);
}

bool AccountSwitcherSheet::isOpen() const
{
    return !closed_;
}

AccountCard* AccountSwitcherSheet::cardFor(const QString& userId) const
{
    for (AccountCard* card : cards_) {
        if (card->account().userId == userId)
            return card;
    }
    return nullptr;
}

void AccountSwitcherSheet::finish(const QString& result)
{
    if (closed_)
        return;
    closed_ = true;
    emit finished(result);
    if (sheet_ && !sheet_->isDismissed())
        sheet_->dismiss();
}

void AccountSwitcherSheet::showSnack(const QString& text, bool error, int durationMs)
{
    if (!page_)
        return;
    SnackBarLook look;
    look.background = error ? kRed : AppColors::primaryOf(WidgetTheme::of(page_));
    SnackBarOverlay* overlay = SnackBarOverlay::show(page_, text, durationMs, look);
    if (overlay)
        overlay->raise();
}

QCoro::Task<void> AccountSwitcherSheet::loadAccounts()
{
    QPointer<AccountSwitcherSheet> self(this);
    std::shared_ptr<AccountSwitcherServices> services = services_;
    auto reading = services->getSavedAccounts();
    QList<MatrixAccountSession> accounts = co_await std::move(reading);
    const std::optional<QString> current = services->currentUserId();
    std::optional<RailProfile> profile;
    if (current) {
        auto profiling = services->currentUserProfile();
        profile = co_await std::move(profiling);
    }
    if (accounts.isEmpty() && current) {
        if (std::optional<MatrixAccountSession> entry = services->currentSessionEntry()) {
            if (profile && profile->displayName && !profile->displayName->isEmpty())
                entry->displayName = profile->displayName;
            if (profile && profile->avatarUrl)
                entry->avatarUrl = profile->avatarUrl;
            accounts.append(*entry);
        }
    } else if (current && profile) {
        for (MatrixAccountSession& account : accounts) {
            if (account.userId == *current)
                account = account.copyWith(profile->displayName, profile->avatarUrl);
        }
    }
    if (!self || !self->isOpen())
        co_return;
    self->accounts_ = std::move(accounts);
    self->isLoading_ = false;
    self->rebuildCards();
}

void AccountSwitcherSheet::rebuildCards()
{
    // A card may be the sender of the signal that led here: it goes once the event loop turns.
    for (AccountCard* card : std::exchange(cards_, {})) {
        card->hide();
        list_->removeWidget(card);
        card->deleteLater();
    }
    progress_->setVisible(isLoading_);
    empty_->setVisible(!isLoading_ && accounts_.isEmpty());
    if (!isLoading_) {
        const std::optional<QString> current = services_->currentUserId();
        for (const MatrixAccountSession& account : accounts_) {
            const bool active = current == account.userId;
            AccountCard::Trailing trailing = AccountCard::Trailing::signOut;
            if (switchingUserId_ == account.userId)
                trailing = AccountCard::Trailing::spinner;
            else if (active)
                trailing = AccountCard::Trailing::check;
            auto* card = new AccountCard(account, active, trailing, this);
            const QString userId = account.userId;
            connect(card, &QAbstractButton::clicked, this, [this, userId] { switchAccount(userId); });
            connect(card, &AccountCard::signOutClicked, this, [this, userId] { removeAccount(userId); });
            list_->addWidget(card);
            cards_.append(card);
        }
    }
    // The panel takes the height of the new content once its layout has taken the new cards in.
    updateGeometry();
    for (QWidget* widget = this; widget && widget != sheet_; widget = widget->parentWidget()) {
        if (widget->layout())
            widget->layout()->invalidate();
    }
    if (sheet_)
        sheet_->fitPanelToContent(DraggableSheet::Handle::shown);
    // Once the event loop has laid the new cards out, the panel fits them.
    QTimer::singleShot(0, this, [this] {
        if (sheet_ && !closed_)
            sheet_->fitPanelToContent(DraggableSheet::Handle::shown);
    });
}

QCoro::Task<void> AccountSwitcherSheet::switchAccount(QString userId)
{
    std::shared_ptr<AccountSwitcherServices> services = services_;
    const std::optional<QString> previous = services->currentUserId();
    if (previous == userId) {
        finish();
        co_return;
    }
    if (switchingUserId_)
        co_return;
    QPointer<AccountSwitcherSheet> self(this);
    switchingUserId_ = userId;
    rebuildCards();
    std::optional<QString> failure;
    try {
        auto switching = services->switchAccount(userId);
        co_await std::move(switching);
        const std::optional<QString> active = services->currentUserId();
        if (active != userId)
            failure = u"Chuyển tài khoản không thành công (đang hoạt động: %1)"_s.arg(active.value_or(QString()));
    } catch (...) {
        failure = server_detail::errorText(std::current_exception());
    }
    // Whatever the outcome, a session that now belongs to someone else drops the previous account's state.
    resetIfUserChanged(*services, previous);
    if (!self || !self->isOpen())
        co_return;
    if (failure) {
        self->switchingUserId_.reset();
        self->rebuildCards();
        self->showSnack(u"Lỗi khi chuyển tài khoản: "_s + *failure, true);
        co_return;
    }
    self->finish();
    self->showSnack(u"Đã chuyển sang tài khoản "_s + userId, false, 2000);
}

QCoro::Task<void> AccountSwitcherSheet::removeAccount(QString userId)
{
    QPointer<AccountSwitcherSheet> self(this);
    std::shared_ptr<AccountSwitcherServices> services = services_;
    auto asking = SessionAuthPrompts::confirmRemoval(
        this, u"Xác nhận đăng xuất"_s, u"Bạn có chắc muốn đăng xuất tài khoản %1 khỏi thiết bị này?"_s.arg(userId),
        u"Đăng xuất"_s);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !self->isOpen())
        co_return;
    const std::optional<QString> previous = services->currentUserId();
    std::optional<QString> failure;
    try {
        auto removing = services->removeSavedAccount(userId);
        co_await std::move(removing);
    } catch (...) {
        failure = server_detail::errorText(std::current_exception());
    }
    resetIfUserChanged(*services, previous);
    if (!self || !self->isOpen())
        co_return;
    // A removal that failed after it had ended the session (the server unreachable, a purge or the switch to
    // another saved account unfinished) leaves nobody signed in: the sign-in screen follows as after a clean one.
    if (!services->currentUserId()) {
        self->finish();
        services->goToLogin();
        co_return;
    }
    if (failure)
        self->showSnack(u"Lỗi: "_s + *failure, true);
    auto reloading = self->loadAccounts();
    co_await std::move(reloading);
    if (!self || !self->isOpen() || !self->accounts_.isEmpty())
        co_return;
    self->finish();
    services->goToLogin();
}

} // namespace zv
