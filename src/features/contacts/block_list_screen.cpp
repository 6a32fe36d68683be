#include "features/contacts/block_list_screen.h"

#include "core/matrix/providers/matrix_user_provider.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRowHeight = 64;
constexpr int kAvatarSize = 40;

QString unblockText()
{
    return u"Unblock"_s;
}

// The "Unblock" button's place in a row.
QRect unblockRect(const QRect& row, const QFont& font)
{
    const int width = QFontMetrics(font).horizontalAdvance(unblockText()) + 24;
    return QRect(row.right() - 16 - width, row.center().y() - 16, width, 32);
}

// A row: the avatar of the id's initials, the id, and a text button "Unblock"; a thin divider under each row
// but the last.
class BlockedUserDelegate : public QStyledItemDelegate
{
public:
    BlockedUserDelegate(ListAvatarPainter& avatars, std::function<void(const QString&)> unblock, QObject* parent)
        : QStyledItemDelegate(parent), avatars_(avatars), unblock_(std::move(unblock))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        const AppThemeData theme = WidgetTheme::of(view);
        const QString userId = index.data(Qt::DisplayRole).toString();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        const QRectF circle(row.left() + 16, row.center().y() - kAvatarSize / 2.0 + 1, kAvatarSize, kAvatarSize);
        // The initials of the id itself, without its "@".
        const QString initialsOf = userId.startsWith(u'@') ? userId.mid(1) : userId;
        avatars_.paint(*painter, circle, std::nullopt, initialsOf, theme, view ? view->devicePixelRatioF() : 1.0);
        const QFont button = WidgetTheme::font(600, 14);
        const QRect action = unblockRect(row, button);
        const QFont title = WidgetTheme::font(500, 15);
        painter->setFont(title);
        painter->setPen(AppColors::textPrimary(theme));
        const QRect text(int(circle.right()) + 14, row.top(), action.left() - int(circle.right()) - 26, row.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(title).elidedText(userId, Qt::ElideMiddle, text.width()));
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = AppColors::primaryOf(theme);
            hover.setAlphaF(0.1);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(action, 8, 8);
        }
        painter->setFont(button);
        painter->setPen(AppColors::primaryOf(theme));
        painter->drawText(action, Qt::AlignCenter, unblockText());
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->setPen(QPen(AppColors::border(theme), 1));
            painter->drawLine(QPointF(text.left(), row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton
            || !unblockRect(option.rect, WidgetTheme::font(600, 14)).contains(mouse->position().toPoint()))
            return false;
        unblock_(index.data(Qt::DisplayRole).toString());
        return true;
    }

private:
    ListAvatarPainter& avatars_;
    std::function<void(const QString&)> unblock_;
};

} // namespace

int BlockedUsersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(users_.size());
}

QVariant BlockedUsersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= users_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return users_.at(index.row());
    return {};
}

void BlockedUsersModel::setUsers(const QStringList& users)
{
    beginResetModel();
    users_ = users;
    endResetModel();
}

BlockListScreen::BlockListScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , model_(new BlockedUsersModel(this))
    , avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"BlockListScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new VanuAppBar(u"Blocked Users"_s, {}, this);
    bar->setCanGoBack(true);
    connect(bar, &VanuAppBar::backRequested, this, [this] {
        if (!router_)
            return;
        if (router_->canPop())
            router_->pop();
        else
            router_->go(u"/settings"_s);
    });
    column->addWidget(bar);

    stack_ = new QStackedWidget(this);
    auto* spinner = new BusySpinner(32, this);
    spinner->setObjectName(u"blocked_users_loading"_s);
    auto* spinnerPage = new QWidget(stack_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage);

    const AppThemeData theme = WidgetTheme::of(parent);
    auto* empty = new QWidget(stack_);
    empty->setObjectName(u"blocked_users_empty"_s);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setPixmap(glyphIcon(u"block"_s, AppColors::textSecondary(theme), 56).pixmap(56, 56));
    emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(WidgetTheme::plainLabel(u"No blocked users"_s, 500, 16, AppColors::textSecondary(theme), empty),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    stack_->addWidget(empty);

    QPointer<BlockListScreen> self(this);
    list_ = createPaintedList(*model_, new BlockedUserDelegate(*avatars_, [self](const QString& userId) {
        if (self)
            self->unblockUser(userId);
    }, this), *avatars_, stack_);
    list_->setObjectName(u"blocked_users_list"_s);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);
    showState();
    loadBlockedUsers();
}

void BlockListScreen::showState()
{
    if (loading_)
        stack_->setCurrentIndex(0);
    else if (model_->users().isEmpty())
        stack_->setCurrentIndex(1);
    else
        stack_->setCurrentIndex(2);
}

QCoro::Task<void> BlockListScreen::loadBlockedUsers()
{
    QPointer<BlockListScreen> self(this);
    loading_ = true;
    showState();
    try {
        std::shared_ptr<MatrixUserProvider> users = providers_.read(matrixUserProvider);
        auto reading = users->getBlockedUsers();
        QStringList blocked = co_await std::move(reading);
        if (!self)
            co_return;
        model_->setUsers(blocked);
        loading_ = false;
        showState();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        loading_ = false;
        showState();
        AppLogService::warn(u"Blocked users not loaded: "_s + QString::fromUtf8(error.what()), {.tag = u"CONTACTS"_s});
        SnackBarOverlay::show(this, u"Failed to load blocked users: "_s + QString::fromUtf8(error.what()));
    }
    if (self)
        emit settled();
}

QCoro::Task<void> BlockListScreen::unblockUser(QString userId)
{
    QPointer<BlockListScreen> self(this);
    bool unblocked = false;
    try {
        std::shared_ptr<MatrixUserProvider> users = providers_.read(matrixUserProvider);
        auto unblocking = users->unblockUser(userId);
        co_await std::move(unblocking);
        unblocked = true;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        AppLogService::warn(u"Unblock failed: "_s + QString::fromUtf8(error.what()), {.tag = u"CONTACTS"_s});
        SnackBarOverlay::show(this, u"Failed to unblock: "_s + QString::fromUtf8(error.what()));
        emit unblockSettled();
    }
    if (!self || !unblocked)
        co_return;
    auto reloading = loadBlockedUsers();
    co_await std::move(reloading);
    if (!self)
        co_return;
    SnackBarOverlay::show(this, u"Unblocked "_s + userId);
    emit unblockSettled();
}

} // namespace zv
