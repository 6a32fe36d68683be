#include "features/calls/incoming_call_screen.h"

#include "core/l10n/l10n.h"
#include "features/calls/active_call_screen.h"
#include "features/calls/call_avatar.h"
#include "features/calls/call_button.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_name_label.h"
#include "features/calls/call_page.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString pick(const L10n* l10n, const QString& vi, const QString& en, const QString& km, const QString& zh)
{
    return l10n ? l10n->pick(vi, en, km, zh) : vi;
}

QPushButton* textAction(char16_t glyph, const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(glyphIcon(glyph, QColor(255, 255, 255, 200), 20), text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::Medium, 14));
    button->setStyleSheet(u"QPushButton { color: rgba(255, 255, 255, 200); background: transparent; border: none;"
                          u" padding: 8px 14px; }"_s);
    return button;
}

} // namespace

IncomingCallScreen::IncomingCallScreen(CallScreenContext context, QString roomId, QString callerUserId,
                                       QString callerName, std::optional<QString> callerAvatarUrl, bool isVideo,
                                       QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , roomId_(std::move(roomId))
    , callerUserId_(std::move(callerUserId))
    , callerName_(std::move(callerName))
    , callerAvatarUrl_(std::move(callerAvatarUrl))
    , isVideo_(isVideo)
{
    setObjectName(u"IncomingCallScreen"_s);
    useDarkCallPage(this);
    const L10n* l10n = context_.l10n;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 48, 24, 40);
    column->setSpacing(14);
    column->addStretch(2);
    avatar_ = new CallAvatar(CallAvatar::Kind::caller, callerAvatarUrl_, callerName_, this);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    auto* name = new CallNameLabel(callerName_, 28, 2, this);
    name->setObjectName(u"incoming_call_name"_s);
    column->addWidget(name);
    kind_ = new QLabel(isVideo_ ? pick(l10n, u"Cuộc gọi video đến"_s, u"Incoming Video Call"_s,
                                       u"ការហៅជាវីដេអូចូល"_s, u"视频来电"_s)
                                : pick(l10n, u"Cuộc gọi thoại đến"_s, u"Incoming Voice Call"_s,
                                       u"ការហៅជាសំឡេងចូល"_s, u"语音来电"_s),
                       this);
    kind_->setObjectName(u"incoming_call_kind"_s);
    kind_->setTextFormat(Qt::PlainText);
    kind_->setAlignment(Qt::AlignCenter);
    kind_->setFont(WidgetTheme::font(QFont::Normal, 17));
    kind_->setStyleSheet(u"color: rgba(255, 255, 255, 200);"_s);
    column->addWidget(kind_);
    column->addStretch(3);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    decline_ = new CallButton(callglyph::callEnd, 72, 34, this);
    decline_->setObjectName(u"incoming_call_decline"_s);
    decline_->setColors(callcolor::hangUp, Qt::white);
    decline_->setCaption(pick(l10n, u"Từ chối"_s, u"Decline"_s, u"បដិសេធ"_s, u"拒绝"_s));
    answer_ = new CallButton(isVideo_ ? callglyph::videocam : callglyph::call, 72, 34, this);
    answer_->setObjectName(u"incoming_call_answer"_s);
    answer_->setColors(QColor(0x22, 0xC5, 0x5E), Qt::white);
    answer_->setCaption(pick(l10n, u"Trả lời"_s, u"Answer"_s, u"ឆ្លើយ"_s, u"接听"_s));
    actions->addWidget(decline_);
    actions->addSpacing(72);
    actions->addWidget(answer_);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addSpacing(12);

    auto* more = new QHBoxLayout;
    more->addStretch(1);
    remind_ = textAction(callglyph::schedule,
                         pick(l10n, u"Nhắc nhở sau"_s, u"Remind Later"_s, u"រំលឹកពេលក្រោយ"_s, u"稍后提醒"_s),
                         u"incoming_call_remind"_s, this);
    message_ = textAction(callglyph::message, pick(l10n, u"Nhắn tin"_s, u"Message"_s, u"ផ្ញើសារ"_s, u"发送消息"_s),
                          u"incoming_call_message"_s, this);
    more->addWidget(remind_);
    more->addSpacing(24);
    more->addWidget(message_);
    more->addStretch(1);
    column->addLayout(more);

    connect(answer_, &QAbstractButton::clicked, this, [this] { answer(); });
    connect(decline_, &QAbstractButton::clicked, this, [this] { decline(); });
    connect(remind_, &QPushButton::clicked, this, &IncomingCallScreen::remindLater);
    connect(message_, &QPushButton::clicked, this, &IncomingCallScreen::openConversation);
    if (context_.session)
        connect(context_.session, &CallSession::stateChanged, this, [this](VanuCallState state) {
            if (state == VanuCallState::ended || state == VanuCallState::rejected || state == VanuCallState::idle)
                CallPage::close(this);
        });
}

QString IncomingCallScreen::conversationLocation(const QString& roomId)
{
    return u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(roomId));
}

QCoro::Task<void> IncomingCallScreen::answer()
{
    QPointer<IncomingCallScreen> self(this);
    QPointer<CallSession> session = context_.session;
    if (!session)
        co_return;
    const bool video = isVideo_;
    std::exception_ptr failure;
    try {
        co_await session->answerCall(video);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !CallPage::isShown(self))
        co_return;
    if (failure) {
        const QString text = session ? session->describeFailure(failure).message : QString();
        SnackBarOverlay::show(self, SnackBar{.text = text, .style = SnackBar::Style::error});
        co_return;
    }
    if (CallPage* page = CallPage::of(self))
        page->pushReplacement(new ActiveCallScreen(self->context_, self->callerName_, self->callerAvatarUrl_, video));
}

QCoro::Task<void> IncomingCallScreen::decline()
{
    QPointer<IncomingCallScreen> self(this);
    QPointer<CallSession> session = context_.session;
    try {
        if (session)
            co_await session->rejectCall();
    } catch (const std::exception& error) {
        qInfo().noquote() << u"☎️ [Calls] the reject did not go out: "_s + QString::fromUtf8(error.what());
    } catch (...) {
        qInfo().noquote() << u"☎️ [Calls] the reject did not go out"_s;
    }
    if (self)
        CallPage::close(self);
}

void IncomingCallScreen::remindLater()
{
    QWidget* window = this->window();
    decline();
    SnackBarOverlay::show(window, u"Đã từ chối và hẹn nhắc lại cuộc gọi từ "_s + callerName_ + u" sau."_s)->raise();
}

void IncomingCallScreen::openConversation()
{
    const QString roomId = roomId_;
    const auto open = context_.openLocation;
    decline();
    if (!roomId.isEmpty() && open)
        open(conversationLocation(roomId));
}

} // namespace zv
