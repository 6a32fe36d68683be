#include "features/social/notifications/social_notifications_screen.h"

#include "core/theme/app_colors.h"
#include "features/social/notifications/social_notification_list.h"
#include "features/social/state/feed_notifier.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


QString rgba(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QPushButton* pill(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    const AppThemeData theme = WidgetTheme::of(parent);
    const QColor primary = AppColors::primaryOf(theme);
    const bool dark = theme.isDark();
    button->setStyleSheet(
        u"QPushButton { border: 1px solid transparent; border-radius: 15px; padding: 5px 14px; background: %1; color: %2; }"
        u"QPushButton:checked { background: %3; border-color: %4; color: %5; font-weight: bold; }"_s
            .arg(rgba(AppColors::textPrimary(theme), 0.05), AppColors::textSecondary(theme).name(),
                 rgba(primary, dark ? 0.24 : 0.12), rgba(primary, 0.45), primary.name()));
    return button;
}

QToolButton* iconButton(const QString& ligature, const QString& toolTip, QWidget* parent)
{
    QToolButton* button = glyphToolButton(ligature, AppColors::textPrimary(WidgetTheme::of(parent)), toolTip, parent, 22);
    button->setFixedSize(36, 36);
    return button;
}

QLabel* redPill(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(QFont::Bold, 11));
    label->setStyleSheet(u"QLabel { background: #EF4444; color: white; border-radius: 9px; padding: 1px 7px; }"_s);
    label->hide();
    return label;
}

} // namespace

SocialNotificationsView::SocialNotificationsView(Mode mode, SocialNotificationsDependencies dependencies,
    QWidget* parent)
    : QWidget(parent)
    , mode_(mode)
    , deps_(std::move(dependencies))
{
    setObjectName(mode == Mode::screen ? u"SocialNotificationsScreenView"_s : u"SocialNotificationsPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    buildPills(column);

    const AppThemeData theme = WidgetTheme::of(this);
    if (mode_ == Mode::panel) {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
        column->addWidget(line);
    }
    body_ = new QStackedWidget(this);
    avatars_ = new ListAvatarPainter(this);
    model_ = new SocialNotificationListModel(this);
    delegate_ = new SocialNotificationDelegate(mode_ == Mode::panel, deps_.people, deps_.nowMs, avatars_, this);
    list_ = createPaintedList(*model_, delegate_, *avatars_, body_);
    list_->setObjectName(u"socialNotificationList"_s);
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(40);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->installEventFilter(this);
    WidgetTheme::useThinScrollBar(list_->verticalScrollBar());
    connect(delegate_, &SocialNotificationDelegate::tileClicked, this, &SocialNotificationsView::openEntry);
    connect(delegate_, &SocialNotificationDelegate::avatarClicked, this, &SocialNotificationsView::openProfile);

    empty_ = new QWidget(body_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 32, 24, 32);
    emptyColumn->setSpacing(8);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyTitle_ = WidgetTheme::plainLabel(QString(), QFont::Bold, 15, AppColors::textPrimary(theme), empty_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    emptyText_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 13, AppColors::textSecondary(theme), empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon_);
    emptyColumn->addWidget(emptyTitle_);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(1);
    body_->addWidget(list_);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);

    if (mode_ == Mode::panel && deps_.openFullScreen) {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
        column->addWidget(line);
        auto* footer = new QPushButton(u"Xem tất cả trong trang Thông báo"_s, this);
        footer->setObjectName(u"notificationsFooter"_s);
        footer->setFlat(true);
        footer->setCursor(Qt::PointingHandCursor);
        footer->setFont(WidgetTheme::font(QFont::DemiBold, 13));
        footer->setFixedHeight(42);
        footer->setStyleSheet(u"QPushButton { border: none; background: transparent; color: %1; }"_s.arg(AppColors::primaryOf(theme).name()));
        connect(footer, &QPushButton::clicked, this, [this] {
            QPointer<QWidget> opener = navigationContext();
            auto open = deps_.openFullScreen;
            emit closeRequested();
            if (open && opener)
                open(opener);
        });
        footer_ = footer;
        column->addWidget(footer);
    }

    deps_.providers->listen(feedProvider, this, [this] { applyState(); });
    applyState();
}

SocialNotificationsView::~SocialNotificationsView() = default;

void SocialNotificationsView::buildHeader(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(u"notificationsHeader"_s);
    auto* row = new QHBoxLayout(bar);
    const bool screen = mode_ == Mode::screen;
    row->setContentsMargins(screen ? 16 : 16, screen ? 10 : 12, screen ? 10 : 8, screen ? 10 : 6);
    row->setSpacing(6);
    QLabel* title = WidgetTheme::plainLabel(screen ? u"Thông báo Dadu vu"_s : u"Thông báo"_s, QFont::Bold,
                                            screen ? 20 : 17, AppColors::textPrimary(theme), bar);
    title->setObjectName(u"notificationsTitle"_s);
    row->addWidget(title);
    countPill_ = redPill(bar);
    row->addWidget(countPill_);
    row->addStretch(1);

    auto* readAll = new QToolButton(bar);
    readAll->setObjectName(u"readAll"_s);
    readAll->setText(u"Đọc tất cả"_s);
    readAll->setAccessibleName(u"Đọc tất cả"_s);
    readAll->setAutoRaise(true);
    readAll->setCursor(Qt::PointingHandCursor);
    readAll->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    if (screen) {
        readAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        readAll->setIcon(glyphIcon(u"done_all"_s, AppColors::primaryOf(theme), 18));
    }
    readAll->setStyleSheet(u"QToolButton { color: %1; border: none; padding: 4px 8px; }"_s
                               .arg(AppColors::primaryOf(theme).name()));
    connect(readAll, &QToolButton::clicked, this, [this] {
        deps_.providers->read(feedProvider).markAllNotificationsAsRead();
    });
    readAll_ = readAll;
    row->addWidget(readAll);
    if (screen) {
        auto* refresh = iconButton(u"refresh"_s, u"Làm mới thông báo"_s, bar);
        connect(refresh, &QToolButton::clicked, this, &SocialNotificationsView::refreshFeed);
        refresh_ = refresh;
        row->addWidget(refresh);
    }
    if (deps_.openSettings) {
        auto* settings = iconButton(u"tune"_s, u"Cài đặt thông báo Dadu vu"_s, bar);
        connect(settings, &QToolButton::clicked, this, [this] {
            QPointer<QWidget> opener = navigationContext();
            auto open = deps_.openSettings;
            emit closeRequested();
            if (opener)
                open(opener);
        });
        settings_ = settings;
        row->addWidget(settings);
    }
    if (!screen && deps_.openFullScreen) {
        auto* full = iconButton(u"open_in_full"_s, u"Mở trang thông báo đầy đủ"_s, bar);
        connect(full, &QToolButton::clicked, this, [this] {
            QPointer<QWidget> opener = navigationContext();
            auto open = deps_.openFullScreen;
            emit closeRequested();
            if (opener)
                open(opener);
        });
        fullScreen_ = full;
        row->addWidget(full);
    }
    column->addWidget(bar);
    if (screen) {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
        column->addWidget(line);
    }
}

void SocialNotificationsView::buildPills(QVBoxLayout* column)
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, mode_ == Mode::screen ? 12 : 4, 16, 10);
    row->setSpacing(8);
    QPushButton* all = pill(u"allPill"_s, bar);
    QPushButton* unread = pill(u"unreadPill"_s, bar);
    connect(all, &QPushButton::clicked, this, [this] { setUnreadOnly(false); });
    connect(unread, &QPushButton::clicked, this, [this] { setUnreadOnly(true); });
    row->addWidget(all);
    row->addWidget(unread);
    row->addStretch(1);
    allPill_ = all;
    unreadPill_ = unread;
    column->addWidget(bar);
}

QWidget* SocialNotificationsView::navigationContext() const
{
    return opener_ ? opener_.data() : const_cast<SocialNotificationsView*>(this);
}

void SocialNotificationsView::setUnreadOnly(bool unreadOnly)
{
    unreadOnly_ = unreadOnly;
    applyState();
}

void SocialNotificationsView::applyState()
{
    const FeedState& state = deps_.providers->read(feedProvider).state();
    const int unread = state.unreadNotificationsCount();
    const bool screen = mode_ == Mode::screen;
    countPill_->setText(screen ? QString::number(unread) + u" mới"_s : QString::number(unread));
    countPill_->setVisible(unread > 0);
    readAll_->setVisible(unread > 0);
    allPill_->setText(screen ? u"Tất cả ("_s + QString::number(state.notifications.size()) + u')' : u"Tất cả"_s);
    unreadPill_->setText(u"Chưa đọc ("_s + QString::number(unread) + u')');
    allPill_->setChecked(!unreadOnly_);
    unreadPill_->setChecked(unreadOnly_);

    QList<SocialNotificationItem> shown;
    if (unreadOnly_) {
        for (const SocialNotificationItem& item : state.notifications)
            if (!item.isRead)
                shown.append(item);
    } else {
        shown = state.notifications;
    }
    model_->apply(std::move(shown));
    const bool empty = model_->rowCount() == 0;
    if (empty) {
        const SocialNotificationsEmptyText text = socialNotificationsEmptyText(unreadOnly_);
        const QColor muted = AppColors::textSecondary(WidgetTheme::of(this));
        emptyIcon_->setPixmap(glyphIcon(text.icon, muted, 48).pixmap(QSize(48, 48), devicePixelRatioF()));
        emptyTitle_->setText(text.title);
        emptyText_->setText(text.text);
    }
    body_->setCurrentWidget(empty ? empty_ : static_cast<QWidget*>(list_));
    updateGeometry();
}

QString SocialNotificationsView::countPillText() const
{
    return countPill_->isHidden() ? QString() : countPill_->text();
}

bool SocialNotificationsView::showsEmptyState() const
{
    return body_->currentWidget() == empty_;
}

QString SocialNotificationsView::emptyTitle() const
{
    return showsEmptyState() ? emptyTitle_->text() : QString();
}

void SocialNotificationsView::openEntry(const SocialNotificationItem& item)
{
    deps_.providers->read(feedProvider).markNotificationAsRead(item.id);
    const SocialNotificationTarget target = socialNotificationTarget(item);
    // Pages opened from the panel go on the view that opened the popover, looked up before it closes.
    QPointer<QWidget> opener = navigationContext();
    auto open = deps_.open;
    if (mode_ == Mode::panel)
        emit closeRequested();
    if (open && opener)
        open(opener, target);
}

void SocialNotificationsView::openProfile(const QString& userId)
{
    QPointer<QWidget> opener = navigationContext();
    auto open = deps_.open;
    if (mode_ == Mode::panel)
        emit closeRequested();
    if (open && opener)
        open(opener, SocialNotificationTarget{.profileUserId = userId, .postId = {}, .commentId = {}, .roomId = {}});
}

void SocialNotificationsView::refreshFeed()
{
    QPointer<QAbstractButton> button = refresh_;
    if (button)
        button->setEnabled(false);
    auto refreshing = deps_.providers->read(feedProvider).refresh();
    // Re-enabled when the refresh ends; the view may be gone by then.
    [](QCoro::Task<void> task, QPointer<QAbstractButton> target) -> QCoro::Task<void> {
        co_await std::move(task);
        if (target)
            target->setEnabled(true);
    }(std::move(refreshing), button);
}

int SocialNotificationsView::contentHeight(int maxHeight) const
{
    int fixed = 0;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != body_ && child->isVisibleTo(this))
            fixed += child->sizeHint().height();
    int rows = 0;
    if (showsEmptyState()) {
        rows = empty_->sizeHint().height();
    } else {
        const int width = std::max(list_->viewport()->width(), 300);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, 0);
        option.widget = list_;
        for (int row = 0; row < model_->rowCount() && fixed + rows < maxHeight; ++row)
            rows += delegate_->sizeHint(option, model_->index(row)).height();
    }
    return std::min(maxHeight, fixed + rows + 4);
}

bool SocialNotificationsView::eventFilter(QObject* watched, QEvent* event)
{
    // Pull-to-refresh on the screen: wheel movement past the top.
    if (mode_ == Mode::screen && watched == list_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = list_->verticalScrollBar();
        if (pull_.take(wheel->angleDelta().y(), bar->value() == bar->minimum()))
            refreshFeed();
    }
    return QWidget::eventFilter(watched, event);
}

// -- the screen --

SocialNotificationsScreen::SocialNotificationsScreen(SocialNotificationsDependencies dependencies, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"SocialNotificationsScreen"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    view_ = new SocialNotificationsView(SocialNotificationsView::Mode::screen, std::move(dependencies), this);
    view_->setMaximumWidth(kMaxWidth);
    row->addStretch(0);
    row->addWidget(view_, 1);
    row->addStretch(0);
    row->setAlignment(view_, Qt::AlignHCenter);
}

// -- the popover --

SocialNotificationsPopover* SocialNotificationsPopover::show(QWidget* context, QWidget* anchor,
    SocialNotificationsDependencies dependencies)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto* popover = new SocialNotificationsPopover(window, anchor, std::move(dependencies));
    popover->QWidget::show();
    popover->raise();
    popover->setFocus();
    return popover;
}

SocialNotificationsPopover* SocialNotificationsPopover::openOrNavigate(QWidget* context, QWidget* anchor,
    SocialNotificationsDependencies dependencies)
{
    QWidget* window = context ? context->window() : nullptr;
    if (window && window->width() >= kSocialNotificationsPopoverMinWidth)
        return show(context, anchor, std::move(dependencies));
    if (dependencies.openFullScreen && context)
        dependencies.openFullScreen(context);
    return nullptr;
}

SocialNotificationsPopover::SocialNotificationsPopover(QWidget* window, QWidget* anchor,
    SocialNotificationsDependencies dependencies)
    : QWidget(window)
    , anchor_(anchor)
{
    setObjectName(u"SocialNotificationsPopover"_s);
    setAccessibleName(u"Đóng thông báo Dadu vu"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    frame_ = new QWidget(this);
    frame_->setObjectName(u"notificationsPanelFrame"_s);
    frame_->setAttribute(Qt::WA_StyledBackground);
    const AppThemeData theme = WidgetTheme::of(window);
    frame_->setStyleSheet(u"#notificationsPanelFrame { background: %1; border: 1px solid %2; border-radius: 16px; }"_s
                              .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(1, 1, 1, 6);
    // The panel's pages go on the view that opened the popover.
    QWidget* opener = anchor ? anchor : window;
    panel_ = new SocialNotificationsView(SocialNotificationsView::Mode::panel, std::move(dependencies), frame_);
    column->addWidget(panel_);
    panel_->setOpener(opener);
    connect(panel_, &SocialNotificationsView::closeRequested, this, &SocialNotificationsPopover::close);
    window->installEventFilter(this);
    place();

    auto* fade = new QGraphicsOpacityEffect(frame_);
    frame_->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(this);
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setDuration(160);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    // Grows from 96 % about the top-right corner.
    const QRect end = frame_->geometry();
    QRect start = end;
    start.setWidth(int(end.width() * 0.96));
    start.setHeight(int(end.height() * 0.96));
    start.moveTopRight(end.topRight());
    auto* grow = new QPropertyAnimation(frame_, "geometry", group);
    grow->setDuration(160);
    grow->setStartValue(start);
    grow->setEndValue(end);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    connect(group, &QParallelAnimationGroup::finished, frame_, [this] {
        frame_->setGraphicsEffect(nullptr);
        place();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SocialNotificationsPopover::place()
{
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    QRect anchor;
    if (anchor_ && anchor_->isVisible())
        anchor = QRect(anchor_->mapTo(window, QPoint(0, 0)), anchor_->size());
    placement_ = socialNotificationsPlacement(window->size(), anchor);
    const int height = panel_->contentHeight(placement_.maxHeight - 8) + 8;
    frame_->setGeometry(window->width() - placement_.right - placement_.width, placement_.top, placement_.width,
                        std::min(height, placement_.maxHeight));
}

void SocialNotificationsPopover::close()
{
    if (closing_)
        return;
    closing_ = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit closed();
    deleteLater();
}

bool SocialNotificationsPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !closing_)
        place();
    return QWidget::eventFilter(watched, event);
}

void SocialNotificationsPopover::mousePressEvent(QMouseEvent* event)
{
    if (!frame_->geometry().contains(event->position().toPoint()))
        close();
}

void SocialNotificationsPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SocialNotificationsPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.16)));
}

} // namespace zv
