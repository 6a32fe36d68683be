#include "features/right_pane/pane_pinned_view.h"

#include "core/matrix/rooms/message_kinds.h"
#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/right_pane/right_pane_glyphs.h"
#include "features/right_pane/right_pane_room_access.h"
#include "features/thread_view/thread_view_access.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A card: a click anywhere but the cross jumps to the message.
class PinnedCard final : public QFrame
{
public:
    PinnedCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap))
    {
        setObjectName(u"pinned_card"_s);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

std::vector<TimelineMessage> PanePinnedView::pinnedMessages(const QStringList& pinnedIds,
    const std::vector<TimelineMessage>& cached, const std::vector<TimelineMessage>& timeline,
    const std::function<std::optional<TimelineMessage>(const QString&)>& byId)
{
    QHash<QString, TimelineMessage> known;
    for (const TimelineMessage& message : cached)
        known.insert(message.eventId, message);
    for (const TimelineMessage& message : timeline)
        known.insert(message.eventId, message);
    std::vector<TimelineMessage> shown;
    for (const QString& id : pinnedIds) {
        std::optional<TimelineMessage> message;
        if (auto it = known.constFind(id); it != known.cend())
            message = *it;
        else if (byId)
            message = byId(id);
        if (!message || message->isRedacted || message->type == MessageType::redacted)
            continue;
        shown.push_back(*message);
    }
    return shown;
}

QString PanePinnedView::senderLabel(const TimelineMessage& message)
{
    if (DisplayNameSanitizer::isRawOrInvalid(message.senderName))
        return DisplayNameSanitizer::cleanMatrixId(message.senderId, u"Thành viên"_s);
    return message.senderName;
}

PanePinnedView::PanePinnedView(Sources sources, QString roomId, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), roomId_(std::move(roomId))
{
    setObjectName(u"pane_pinned_view"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);
    const AppThemeData theme = WidgetTheme::of(this);

    auto* headerRow = new QHBoxLayout;
    pinIcon_ = new QLabel(page);
    headerRow->addWidget(pinIcon_);
    header_ = WidgetTheme::plainLabel(QString(), 600, 13, AppColors::textPrimary(theme), page);
    header_->setObjectName(u"pinned_header"_s);
    headerRow->addWidget(header_, 1);
    subtitle_ = WidgetTheme::plainLabel(u"Nhấn để xem tin gốc"_s, 400, 11, AppColors::textSecondary(theme), page);
    headerRow->addWidget(subtitle_);
    column_->addLayout(headerRow);

    emptyBox_ = new QWidget(page);
    auto* emptyColumn = new QVBoxLayout(emptyBox_);
    emptyIcon_ = new QLabel(emptyBox_);
    emptyColumn->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    empty_ = WidgetTheme::plainLabel(u"Chưa có tin nhắn nào được ghim"_s, 400, 13, AppColors::textSecondary(theme), emptyBox_);
    empty_->setObjectName(u"pinned_empty"_s);
    emptyColumn->addWidget(empty_, 0, Qt::AlignHCenter);
    column_->addWidget(emptyBox_);

    older_ = WidgetTheme::plainLabel(QString(), 400, 12, AppColors::textSecondary(theme), page);
    older_->setObjectName(u"pinned_older"_s);
    older_->setAlignment(Qt::AlignCenter);
    column_->addWidget(older_);
    column_->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    if (sources_.room)
        connect(sources_.room.get(), &RightPaneRoomAccess::pinnedChanged, this, [this](const QString& roomId) {
            if (roomId == roomId_)
                refresh();
        });
    if (sources_.threads)
        connect(sources_.threads.get(), &ThreadViewAccess::timelineChanged, this, [this](const QString& roomId) {
            if (roomId == roomId_)
                refresh();
        });
    new ThemeChangeWatcher(this, [this] {
        applyTheme();
        refresh();
    });
    applyTheme();
    refresh();
}

PanePinnedView::~PanePinnedView()
{
    *alive_ = false;
}

void PanePinnedView::refresh()
{
    QStringList ids;
    std::vector<TimelineMessage> cached;
    std::vector<TimelineMessage> timeline;
    if (sources_.room) {
        ids = sources_.room->pinnedEventIds(roomId_);
        cached = sources_.room->knownMessages(roomId_);
    }
    if (sources_.threads && sources_.threads->roomServiceExists())
        timeline = sources_.threads->timelineState(roomId_).messages;
    std::shared_ptr<RightPaneRoomAccess> room = sources_.room;
    const QString roomId = roomId_;
    shown_ = pinnedMessages(ids, cached, timeline, [room, roomId](const QString& id) -> std::optional<TimelineMessage> {
        return room ? room->messageById(roomId, id) : std::nullopt;
    });

    for (QWidget* card : cards_)
        card->deleteLater();
    cards_.clear();
    header_->setText(u"Tin nhắn đã ghim ("_s + QString::number(ids.size()) + u")"_s);
    emptyBox_->setVisible(ids.isEmpty());
    int at = column_->indexOf(older_);
    for (const TimelineMessage& message : shown_) {
        QWidget* card = buildCard(message);
        column_->insertWidget(at++, card);
        cards_.push_back(card);
    }
    const qsizetype missing = ids.size() - qsizetype(shown_.size());
    older_->setVisible(!ids.isEmpty() && missing > 0);
    older_->setText(u"+ "_s + QString::number(missing) + u" tin nhắn ghim cũ hơn"_s);
}

void PanePinnedView::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const auto recolour = [](QLabel* label, const QColor& color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    recolour(header_, AppColors::textPrimary(theme));
    recolour(subtitle_, AppColors::textSecondary(theme));
    recolour(empty_, AppColors::textSecondary(theme));
    recolour(older_, AppColors::textSecondary(theme));
    pinIcon_->setPixmap(glyphIcon(panegl::pin, AppColors::primaryOf(theme), 16).pixmap(16, 16));
    emptyIcon_->setPixmap(glyphIcon(panegl::pin, AppColors::textSecondary(theme), 40).pixmap(40, 40));
}

void PanePinnedView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && header_) {
        applyTheme();
        refresh();
    }
}

QWidget* PanePinnedView::buildCard(const TimelineMessage& message)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QString eventId = message.eventId;
    QPointer<PanePinnedView> self(this);
    auto* card = new PinnedCard([self, eventId] {
        if (self && self->sources_.jumpTo)
            self->sources_.jumpTo(eventId);
    }, this);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"QFrame#pinned_card { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 6, 10);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    const QString name = senderLabel(message);
    auto* avatar = new VanuAvatar(24, card);
    avatar->setName(name);
    avatar->setAvatarUrl(message.senderAvatar);
    top->addWidget(avatar);
    top->addWidget(WidgetTheme::plainLabel(name, 600, 12, AppColors::textPrimary(theme), card), 1);
    const qint64 nowMs = sources_.nowMs ? sources_.nowMs() : QDateTime::currentMSecsSinceEpoch();
    top->addWidget(WidgetTheme::plainLabel(formatRelativeTime(message.timestamp.toMSecsSinceEpoch(), nowMs, RelativeTimeStyle::viShort),
        400, 11, AppColors::textSecondary(theme), card));
    auto* unpinButton = new GlyphButton(panegl::close, u"Bỏ ghim"_s, card, 14, 24);
    unpinButton->setObjectName(u"pinned_unpin"_s);
    connect(unpinButton, &QAbstractButton::clicked, this, [this, eventId] { unpin(eventId); });
    top->addWidget(unpinButton);
    column->addLayout(top);
    auto* body = WidgetTheme::plainLabel(message.body.isEmpty() ? u"[Tệp đính kèm]"_s : message.body, 400, 13,
        AppColors::textPrimary(theme), card);
    body->setObjectName(u"pinned_body"_s);
    body->setWordWrap(true);
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * 3 + 2);
    column->addWidget(body);
    return card;
}

// A refused unpin keeps the card and says why, in the room service's own words.
QCoro::Task<void> PanePinnedView::unpin(QString eventId)
{
    std::shared_ptr<RightPaneRoomAccess> room = sources_.room;
    if (!room)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    QPointer<PanePinnedView> self(this);
    const QString roomId = roomId_;
    QString failure;
    try {
        co_await room->unpinMessage(roomId, eventId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        qWarning().noquote() << u"Unpin failed in "_s + roomId + u": "_s + failure;
    }
    if (!failure.isEmpty() && *alive && self)
        VanuToast::show(self, failure);
}

} // namespace zv
