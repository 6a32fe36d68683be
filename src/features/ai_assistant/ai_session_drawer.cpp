#include "features/ai_assistant/ai_session_drawer.h"

#include "features/ai_assistant/ai_assistant_colours.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

void AISessionListModel::setSessions(std::vector<AIChatSession> sessions, std::optional<QString> currentId)
{
    beginResetModel();
    sessions_ = std::move(sessions);
    currentId_ = std::move(currentId);
    endResetModel();
}

int AISessionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(sessions_.size());
}

QVariant AISessionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return sessions_[size_t(index.row())].title;
}

AISessionDelegate::AISessionDelegate(QWidget* owner, AISessionListModel* model,
                                     std::function<QString(const QDateTime&)> formatTime)
    : QStyledItemDelegate(owner)
    , owner_(owner)
    , model_(model)
    , formatTime_(std::move(formatTime))
{
}

QRect AISessionDelegate::moreButton(const QRect& row) const
{
    return QRect(row.right() - 8 - 32, row.center().y() - 16, 32, 32);
}

void AISessionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    const AppThemeData theme = WidgetTheme::of(owner_->window());
    const AIChatSession& session = model_->sessionAt(index.row());
    const bool current = model_->isCurrent(index.row());
    const QColor primary = AppColors::primaryOf(theme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(8, 3, -8, -3);
    if (current) {
        QColor tint = primary;
        tint.setAlphaF(0.1);
        painter->setBrush(tint);
        painter->setPen(QPen(primary, 1));
        painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setBrush(AppColors::background(theme));
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(card, 10, 10);
    }
    const QColor muted = AppColors::textSecondary(theme);
    glyphIcon(u"chat_bubble_outline"_s, current ? primary : muted, 20)
        .paint(painter, QRect(card.left() + 10, card.center().y() - 10, 20, 20));
    const QRect more = moreButton(option.rect);
    const QRect text(card.left() + 40, card.top() + 8, more.left() - card.left() - 44, card.height() - 16);
    QFont titleFont = WidgetTheme::font(current ? 700 : 500, 14);
    painter->setFont(titleFont);
    painter->setPen(current ? primary : AppColors::textPrimary(theme));
    const QRect titleRect(text.left(), text.top(), text.width(), text.height() / 2 + 2);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(session.title, Qt::ElideRight, titleRect.width()));
    const QFont subtitleFont = WidgetTheme::font(400, 12);
    painter->setFont(subtitleFont);
    painter->setPen(muted);
    const QString subtitle = QString::number(session.messages.size()) + u" tin nhắn • "_s + formatTime_(session.updatedAt);
    const QRect subtitleRect(text.left(), titleRect.bottom() + 1, text.width(), text.bottom() - titleRect.bottom());
    painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, subtitleRect.width()));
    glyphIcon(u"more_vert"_s, muted, 20).paint(painter, more.adjusted(6, 6, -6, -6));
    painter->restore();
}

QSize AISessionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    return QSize(option.rect.width(), kRowHeight);
}

bool AISessionDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    Q_UNUSED(model);
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (moreButton(option.rect).contains(mouse->position().toPoint()))
        emit moreClicked(index.row(), mouse->globalPosition().toPoint());
    else
        emit opened(index.row());
    return true;
}

AISessionDrawer::AISessionDrawer(QWidget* screen, std::function<QString(const QDateTime&)> formatTime,
                                 Actions actions)
    : QWidget(screen)
    , actions_(std::move(actions))
{
    setObjectName(u"ai_session_drawer"_s);
    hide();
    screen->installEventFilter(this);

    panel_ = new QWidget(this);
    panel_->setObjectName(u"ai_session_drawer_panel"_s);
    panel_->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    head->setSpacing(10);
    badge_ = new QLabel(panel_);
    badge_->setFixedSize(36, 36);
    badge_->setAlignment(Qt::AlignCenter);
    head->addWidget(badge_);
    title_ = new QLabel(u"QVR AI Sessions"_s, panel_);
    title_->setObjectName(u"ai_session_drawer_title"_s);
    title_->setFont(WidgetTheme::font(700, 17));
    head->addWidget(title_, 1);
    column->addLayout(head);

    newChat_ = new QPushButton(u"Cuộc trò chuyện mới"_s, panel_);
    newChat_->setObjectName(u"ai_drawer_new_chat"_s);
    newChat_->setCursor(Qt::PointingHandCursor);
    newChat_->setMinimumHeight(42);
    auto* newRow = new QHBoxLayout;
    newRow->setContentsMargins(16, 0, 16, 0);
    newRow->addWidget(newChat_);
    column->addLayout(newRow);
    connect(newChat_, &QPushButton::clicked, this, [this] {
        close();
        if (actions_.newChat)
            actions_.newChat();
    });

    body_ = new QStackedWidget(panel_);
    empty_ = new QLabel(u"Chưa có cuộc trò chuyện nào"_s, body_);
    empty_->setObjectName(u"ai_drawer_empty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(WidgetTheme::font(400, 14));
    body_->addWidget(empty_);
    list_ = new QListView(body_);
    list_->setObjectName(u"ai_drawer_sessions"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    model_ = new AISessionListModel(list_);
    delegate_ = new AISessionDelegate(list_, model_, std::move(formatTime));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    connect(delegate_, &AISessionDelegate::opened, this, [this](int row) {
        const QString id = model_->sessionAt(row).id;
        close();
        if (actions_.open)
            actions_.open(id);
    });
    connect(delegate_, &AISessionDelegate::moreClicked, this, [this](int row, QPoint at) {
        // The drawer stays open for the rename and the delete.
        if (actions_.more)
            actions_.more(model_->sessionAt(row).id, at);
    });
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    divider_ = new QWidget(panel_);
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground, true);
    column->addWidget(divider_);
    settings_ = new QPushButton(u"Cấu hình AI && API Key"_s, panel_);
    settings_->setObjectName(u"ai_drawer_settings"_s);
    clearAll_ = new QPushButton(u"Xóa tất cả phiên chat"_s, panel_);
    clearAll_->setObjectName(u"ai_drawer_clear_all"_s);
    for (QPushButton* button : {settings_, clearAll_}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 0, 8, 0);
        row->addWidget(button);
        column->addLayout(row);
    }
    connect(settings_, &QPushButton::clicked, this, [this] {
        close();
        if (actions_.settings)
            actions_.settings();
    });
    connect(clearAll_, &QPushButton::clicked, this, [this] {
        close();
        if (actions_.clearAll)
            actions_.clearAll();
    });
    applyTheme();
}

void AISessionDrawer::setSessions(std::vector<AIChatSession> sessions, std::optional<QString> currentId)
{
    const bool none = sessions.empty();
    model_->setSessions(std::move(sessions), std::move(currentId));
    body_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : list_);
}

bool AISessionDrawer::showsEmptyText() const
{
    return body_->currentWidget() == empty_;
}

void AISessionDrawer::open()
{
    place();
    show();
    raise();
}

void AISessionDrawer::close()
{
    hide();
}

void AISessionDrawer::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(parentWidget());
    const QColor primary = AppColors::primaryOf(theme);
    panel_->setStyleSheet(u"#ai_session_drawer_panel { background: %1; border-right: 1px solid %2; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::border(theme).name()));
    badge_->setStyleSheet(u"background: %1; border-radius: 18px;"_s.arg(primary.name()));
    badge_->setPixmap(glyphIcon(u"auto_awesome"_s, Qt::white, 20).pixmap(20, 20));
    title_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    newChat_->setIcon(glyphIcon(u"add"_s, Qt::white, 20));
    newChat_->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                            u" font-weight: 600; font-size: 14px; }"_s.arg(primary.name()));
    empty_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    divider_->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
    settings_->setIcon(glyphIcon(u"settings"_s, AppColors::textSecondary(theme), 20));
    settings_->setStyleSheet(u"QPushButton { text-align: left; padding-left: 10px; color: %1; border: none;"
                             u" background: transparent; font-size: 14px; }"_s.arg(AppColors::textPrimary(theme).name()));
    clearAll_->setIcon(glyphIcon(u"delete_sweep"_s, ai_colours::red, 20));
    clearAll_->setStyleSheet(u"QPushButton { text-align: left; padding-left: 10px; color: %1; border: none;"
                             u" background: transparent; font-size: 14px; }"_s.arg(ai_colours::red.name()));
    list_->viewport()->update();
}

void AISessionDrawer::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    panel_->setGeometry(0, 0, std::min(kWidth, width() - 40), height());
}

bool AISessionDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void AISessionDrawer::mousePressEvent(QMouseEvent* event)
{
    // A tap on the barrier beside the panel closes the drawer.
    if (!panel_->geometry().contains(event->position().toPoint()))
        close();
}

void AISessionDrawer::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace zv
