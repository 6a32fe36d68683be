#include "features/chat_room/chat_room_header.h"

#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/chat_room/chat_room_glyphs.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/popup_placement.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kLockGreen(0x10, 0xB9, 0x81);
const QColor kOnlineGreen(0x10, 0xB9, 0x81);
const QColor kUnavailableLight(0xB9, 0x1C, 0x1C);
const QColor kUnavailableDark(0xFE, 0xCA, 0xCA);
const QColor kEmbeddedRule(0xE0, 0xE4, 0xE8);
constexpr int kAvatarSize = 38;
constexpr double kUnavailableCallOpacity = 0.35;

} // namespace

// One line of plain text cut with an ellipsis at the width it is given.
class HeaderText : public QWidget
{
public:
    explicit HeaderText(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setText(const QString& text)
    {
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }
    const QColor& color() const { return color_; }
    void setTextFont(const QFont& font)
    {
        setFont(font);
        setFixedHeight(QFontMetrics(font).height());
    }
    // The width the whole text needs.
    int naturalWidth() const { return QFontMetrics(font()).horizontalAdvance(text_) + 1; }
    QSize sizeHint() const override { return {naturalWidth(), QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(color_);
        painter.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString text_;
    QColor color_;
};

namespace {

// The unread count over a button's corner.
class CountBadge : public QWidget
{
public:
    explicit CountBadge(QWidget* button) : QWidget(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void setCount(int count)
    {
        count_ = count;
        setVisible(count > 0);
        const QString text = QString::number(count);
        QFont font = WidgetTheme::font(700, 9.5);
        setFont(font);
        const int width = qMax(16, QFontMetrics(font).horizontalAdvance(text) + 8);
        setFixedSize(width, 16);
        move(parentWidget()->width() - width, 0);
        raise();
        update();
    }
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryOf(WidgetTheme::of(this)));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(count_));
    }

private:
    int count_ = 0;
};

CountBadge* badgeOf(const QWidget* button)
{
    return button ? button->findChild<CountBadge*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

HeaderSubtitle headerSubtitle(const ChatHeaderFacts& facts, const QDateTime& now)
{
    if (facts.isGroup)
        return {facts.presentation.mobileSubtitle(), HeaderSubtitleTone::mutedMedium};
    if (facts.peerUnavailable)
        return {u"Không hoạt động"_s, HeaderSubtitleTone::unavailable};
    if (!facts.presence)
        return {u"Không rõ trạng thái"_s, HeaderSubtitleTone::muted};
    const PresenceFormattedValue value = PresenceFormatter::format(*facts.presence, now);
    const bool online = facts.presence->kind == PresenceKind::online;
    return {value.label, online ? HeaderSubtitleTone::online : HeaderSubtitleTone::muted};
}

ChatRoomHeader::ChatRoomHeader(bool embedded, ChatHeaderActions actions, QWidget* parent)
    : QWidget(parent), embedded_(embedded), actions_(std::move(actions))
{
    setObjectName(u"chat_room_header"_s);
    build();
    applyFacts();
}

GlyphButton* ChatRoomHeader::addButton(QHBoxLayout* row, Button which, char16_t glyph,
                                       const std::function<void()>& action)
{
    auto* button = new GlyphButton(glyph, QString(), this, 22, 40);
    button->setObjectName(u"chat_header_button_"_s + QString::number(int(which)));
    button->setEnabled(bool(action));
    if (action)
        connect(button, &QAbstractButton::clicked, this, [action] { action(); });
    new CountBadge(button);
    row->addWidget(button);
    buttons_.insert(int(which), button);
    return button;
}

void ChatRoomHeader::build()
{
    // The buttons' fixed widths would make the row's minimum the header's, so that a conversation could not
    // narrow past its buttons at their widest; fitButtons narrows and folds them to the width given instead.
    setMinimumWidth(240);
    auto* row = new QHBoxLayout(this);
    // The full-screen bar's colour reaches up into the status area; the pane starts a little below its top.
    row->setContentsMargins(embedded_ ? 12 : 4, embedded_ ? 12 : 8, 8, embedded_ ? 8 : 6);
    row->setSpacing(2);

    if (!embedded_)
        addButton(row, Button::back, chatglyph::arrowBack, actions_.back);

    avatar_ = new VanuAvatar(kAvatarSize, this);
    avatar_->setCursor(Qt::PointingHandCursor);
    row->addWidget(avatar_);
    row->addSpacing(10);

    titleBlock_ = new QWidget(this);
    titleBlock_->setObjectName(u"chat_header_title_block"_s);
    titleBlock_->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(titleBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(4);
    title_ = new HeaderText(titleBlock_);
    title_->setObjectName(u"chat_header_title"_s);
    title_->setTextFont(WidgetTheme::font(700, 15.5));
    firstLine->addWidget(title_, 1);
    lock_ = new QLabel(titleBlock_);
    lock_->setObjectName(u"chat_header_lock"_s);
    lock_->setToolTip(u"Đã mã hóa đầu cuối"_s);
    lock_->setPixmap(glyphIcon(chatglyph::lock, kLockGreen, 14).pixmap(14, 14));
    firstLine->addWidget(lock_);
    badge_ = new PeerAvailabilityBadge(PeerAvailabilityStatus::active, titleBlock_);
    firstLine->addWidget(badge_);
    firstLine->addStretch(0);
    column->addLayout(firstLine);
    subtitleLabel_ = new HeaderText(titleBlock_);
    subtitleLabel_->setObjectName(u"chat_header_subtitle"_s);
    column->addWidget(subtitleLabel_);
    row->addWidget(titleBlock_, 1);

    if (embedded_) {
        addButton(row, Button::aiTools, chatglyph::smartToy, actions_.aiTools);
        addButton(row, Button::socialWall, chatglyph::article, actions_.socialWall);
        addButton(row, Button::callHistory, chatglyph::history, actions_.callHistory);
    }
    addButton(row, Button::voiceCall, chatglyph::call, actions_.voiceCall);
    addButton(row, Button::videoCall, chatglyph::videocam, actions_.videoCall);
    if (embedded_) {
        addButton(row, Button::tasks, chatglyph::eventNote, actions_.tasks);
        addButton(row, Button::pinned, chatglyph::pushPin, actions_.pinned);
        addButton(row, Button::threads, chatglyph::forum, actions_.threads);
        addButton(row, Button::search, chatglyph::search, actions_.search);
        addButton(row, Button::roomInfo, chatglyph::info, actions_.roomInfo);
        // The buttons a narrow header has no room for, in a menu.
        overflow_ = new GlyphButton(chatglyph::moreVert, u"Thêm"_s, this, 22, 40);
        overflow_->setObjectName(u"chat_header_more"_s);
        overflow_->setAccessibleName(u"Thêm"_s);
        overflow_->hide();
        connect(overflow_, &QAbstractButton::clicked, this, &ChatRoomHeader::openOverflowMenu);
        row->addWidget(overflow_);
    } else {
        addButton(row, Button::menu, chatglyph::moreVert, actions_.menu);
    }
}

GlyphButton* ChatRoomHeader::button(Button which) const
{
    return buttons_.value(int(which), nullptr);
}

void ChatRoomHeader::setFacts(const ChatHeaderFacts& facts, const QDateTime& now)
{
    facts_ = facts;
    now_ = now;
    applyFacts();
}

void ChatRoomHeader::applyFacts()
{
    subtitle_ = headerSubtitle(facts_, now_.isValid() ? now_ : QDateTime::currentDateTime());
    title_->setText(facts_.title);
    subtitleLabel_->setText(subtitle_.text);
    subtitleLabel_->setTextFont(WidgetTheme::font(subtitle_.tone == HeaderSubtitleTone::muted ? 400
                                                  : subtitle_.tone == HeaderSubtitleTone::mutedMedium ? 500
                                                                                                     : 600,
                                                  11));
    lock_->setVisible(facts_.isEncrypted);
    badge_->setStatus(facts_.availability);
    badge_->setVisible(facts_.peerUnavailable);

    avatar_->setAvatarUrl(facts_.avatarUrl);
    avatar_->setName(facts_.title);
    avatar_->setPresence(facts_.presence);
    avatar_->setShowPresence(!facts_.isGroup && !facts_.peerUnavailable && facts_.presence.has_value());
    avatar_->setUnavailable(facts_.peerUnavailable);
    avatar_->setAvailabilityStatus(facts_.availability);

    const auto tip = [this](Button which, const QString& text) {
        if (GlyphButton* b = button(which)) {
            b->setToolTip(text);
            b->setAccessibleName(text);
        }
    };
    tip(Button::back, u"Quay lại"_s);
    tip(Button::aiTools, u"Trợ lý Vanu AI"_s);
    if (GlyphButton* wall = button(Button::socialWall)) {
        offered_[int(Button::socialWall)] = !facts_.isSelfChat;
        wall->setGlyph(facts_.isGroup ? chatglyph::dynamicFeed : chatglyph::article);
        tip(Button::socialWall, facts_.isGroup ? u"Dadu vu & Tường nhóm"_s : u"Xem Trang Dadu vu cá nhân"_s);
    }
    if (button(Button::callHistory)) {
        offered_[int(Button::callHistory)] = !facts_.isGroup;
        tip(Button::callHistory, u"Lịch sử cuộc gọi"_s);
    }
    tip(Button::voiceCall, facts_.peerUnavailable ? u"Không hoạt động"_s : u"Gọi thoại"_s);
    tip(Button::videoCall, facts_.peerUnavailable ? u"Không hoạt động"_s : u"Gọi video"_s);
    tip(Button::tasks, u"Nhiệm vụ & Lịch của phòng"_s);
    tip(Button::pinned, u"Tin nhắn đã ghim"_s);
    const int unread = facts_.unreadThreadCount;
    tip(Button::threads, unread >= 1 ? u"Luồng trò chuyện (%1 mới)"_s.arg(unread) : u"Luồng trò chuyện (Threads)"_s);
    tip(Button::search, u"Tìm kiếm trong phòng"_s);
    tip(Button::roomInfo, u"Thông tin phòng & Thành viên"_s);
    tip(Button::menu, u"Tùy chọn & Thông tin phòng"_s);
    if (CountBadge* count = badgeOf(button(embedded_ ? Button::threads : Button::menu)))
        count->setCount(unread >= 1 ? unread : 0);
    applyColors();
    fitButtons();
}

void ChatRoomHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitButtons();
}

// A narrow conversation (the workspace's right pane open beside it) keeps room for the room's name: the icon
// buttons narrow from 40 px down to 30 px, then (embedded) the less used ones move into the "Thêm" menu, before
// the title gives way, for a name of up to kLongestTitleRoom px.
void ChatRoomHeader::fitButtons()
{
    constexpr int kFullSlot = 40;
    constexpr int kNarrowestSlot = 30;
    constexpr int kShortestTitleRoom = 150;
    constexpr int kLongestTitleRoom = 240;
    // The order the buttons move into the menu, the least used first.
    static constexpr Button kFoldOrder[] = {Button::socialWall, Button::callHistory, Button::aiTools, Button::tasks,
                                            Button::pinned};
    const int titleRoom = std::clamp(title_->naturalWidth() + (lock_->isHidden() ? 0 : 18)
                                         + (badge_->isHidden() ? 0 : badge_->sizeHint().width() + 4),
                                     kShortestTitleRoom, kLongestTitleRoom);
    auto* row = qobject_cast<QHBoxLayout*>(layout());
    if (!row)
        return;
    QList<Button> shown;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        if (offered_.value(it.key(), true))
            shown.append(Button(it.key()));
    }
    std::sort(shown.begin(), shown.end());
    folded_.clear();
    const QMargins margins = row->contentsMargins();
    const auto slotFor = [&] {
        const int count = int(shown.size()) + (folded_.isEmpty() ? 0 : 1);
        const int around = margins.left() + margins.right() + avatar_->width() + 10 + row->spacing() * (count + 2);
        return count == 0 ? kFullSlot : (width() - around - titleRoom) / count;
    };
    for (const Button next : kFoldOrder) {
        if (!overflow_ || slotFor() >= kNarrowestSlot)
            break;
        if (shown.removeOne(next))
            folded_.append(next);
    }
    const int slot = std::clamp(slotFor(), kNarrowestSlot, kFullSlot);
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        it.value()->setVisible(shown.contains(Button(it.key())));
        it.value()->setFixedWidth(slot);
    }
    if (overflow_) {
        overflow_->setVisible(!folded_.isEmpty());
        overflow_->setFixedWidth(slot);
    }
}

void ChatRoomHeader::openOverflowMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(u"chat_header_more_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Button which : std::as_const(folded_)) {
        GlyphButton* folded = button(which);
        QAction* action = menu->addAction(folded->toolTip());
        action->setEnabled(folded->isEnabled());
        connect(action, &QAction::triggered, folded, &QAbstractButton::click);
    }
    const QPoint under = overflow_->mapToGlobal(QPoint(overflow_->width(), overflow_->height()));
    const QSize size = menu->sizeHint();
    menu->popup(popupRectInside(this, size, under - QPoint(size.width(), 0)).topLeft());
}

void ChatRoomHeader::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = WidgetTheme::isDark(this);
    QColor text;
    QColor muted;
    if (embedded_) {
        text = dark ? QColor(Qt::white) : AppColors::textPrimary(theme);
        muted = dark ? withAlpha(QColor(Qt::white), 0.7) : AppColors::textSecondary(theme);
    } else {
        text = Qt::white;
        muted = withAlpha(QColor(Qt::white), 0.75);
    }
    title_->setColor(text);
    switch (subtitle_.tone) {
    case HeaderSubtitleTone::online:
        subtitleLabel_->setColor(kOnlineGreen);
        break;
    case HeaderSubtitleTone::unavailable:
        subtitleLabel_->setColor(dark ? kUnavailableDark : kUnavailableLight);
        break;
    default:
        subtitleLabel_->setColor(muted);
        break;
    }
    for (GlyphButton* b : std::as_const(buttons_)) {
        const bool call = b == button(Button::voiceCall) || b == button(Button::videoCall);
        b->setColor(call && facts_.peerUnavailable ? withAlpha(text, kUnavailableCallOpacity) : text);
    }
    update();
}

QString ChatRoomHeader::titleText() const
{
    return title_->text();
}

QString ChatRoomHeader::subtitleText() const
{
    return subtitleLabel_->text();
}

QColor ChatRoomHeader::subtitleColor() const
{
    return subtitleLabel_->color();
}

bool ChatRoomHeader::showsLock() const
{
    return !lock_->isHidden();
}

bool ChatRoomHeader::showsAvailabilityBadge() const
{
    return !badge_->isHidden();
}

int ChatRoomHeader::badgeCount() const
{
    const CountBadge* count = badgeOf(button(embedded_ ? Button::threads : Button::menu));
    return count && !count->isHidden() ? count->count() : 0;
}

void ChatRoomHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = WidgetTheme::isDark(this);
    painter.fillRect(rect(), embedded_ ? AppColors::surface(theme) : AppColors::appBar(theme));
    if (embedded_ && !dark)
        painter.fillRect(QRect(0, height() - 1, width(), 1), kEmbeddedRule);
}

void ChatRoomHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
}

void ChatRoomHeader::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ChatRoomHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // The avatar and the title block share one tap.
    const QPoint at = event->position().toPoint();
    const bool onAvatar = avatar_->geometry().contains(at);
    const bool onTitle = titleBlock_->geometry().contains(at);
    if (event->button() == Qt::LeftButton && (onAvatar || onTitle) && actions_.titleTapped)
        actions_.titleTapped();
    QWidget::mouseReleaseEvent(event);
}

} // namespace zv
