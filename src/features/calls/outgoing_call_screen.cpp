#include "features/calls/outgoing_call_screen.h"

#include "features/calls/active_call_screen.h"
#include "features/calls/call_avatar.h"
#include "features/calls/call_button.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_name_label.h"
#include "features/calls/call_page.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

OutgoingCallScreen::OutgoingCallScreen(CallScreenContext context, OutgoingCallRequest request, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), request_(std::move(request))
{
    setObjectName(u"OutgoingCallScreen"_s);
    useDarkCallPage(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 48, 24, 56);
    column->setSpacing(16);
    column->addStretch(2);
    avatar_ = new CallAvatar(CallAvatar::Kind::callee, request_.peerAvatarUrl, request_.peerName, this);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    auto* name = new CallNameLabel(request_.peerName, 28, 2, this);
    name->setObjectName(u"outgoing_call_name"_s);
    column->addWidget(name);
    label_ = new QLabel(this);
    label_->setObjectName(u"outgoing_call_state"_s);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(WidgetTheme::font(QFont::Normal, 17));
    label_->setStyleSheet(u"color: rgba(255, 255, 255, 200);"_s);
    auto* fade = new QGraphicsOpacityEffect(label_);
    fade->setOpacity(1);
    label_->setGraphicsEffect(fade);
    column->addWidget(label_);
    column->addStretch(3);
    cancel_ = new CallButton(callglyph::callEnd, 72, 34, this);
    cancel_->setObjectName(u"outgoing_call_cancel"_s);
    cancel_->setColors(callcolor::hangUp, Qt::white);
    cancel_->setCaption(u"Hủy"_s);
    column->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });

    setScreenState(VanuCallState::calling);
    if (context_.session)
        connect(context_.session, &CallSession::stateChanged, this, [this](VanuCallState state) {
            if (CallPage::isShown(this))
                onManagerState(state);
        });
    // The call starts once the screen is on its page, so that an early failure finds it shown.
    QTimer::singleShot(0, this, [this] { start(); });
}

OutgoingCallScreen* OutgoingCallScreen::open(QWidget* context, CallScreenContext screenContext,
                                             OutgoingCallRequest request)
{
    auto* screen = new OutgoingCallScreen(std::move(screenContext), std::move(request));
    CallPage::push(context, screen);
    return screen;
}

void OutgoingCallScreen::setScreenState(VanuCallState state)
{
    state_ = state;
    const QString text = context_.session ? context_.session->stateLabel(state, context_.l10n) : QString();
    // The label changes with a short cross-fade.
    auto* fade = static_cast<QGraphicsOpacityEffect*>(label_->graphicsEffect());
    label_->setText(text);
    auto* animation = new QPropertyAnimation(fade, "opacity", label_);
    animation->setDuration(300);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    avatar_->setRinging(state == VanuCallState::ringing);
    cancel_->setVisible(state == VanuCallState::calling || state == VanuCallState::ringing);
}

QCoro::Task<void> OutgoingCallScreen::start()
{
    QPointer<OutgoingCallScreen> self(this);
    QPointer<CallSession> session = context_.session;
    if (!session)
        co_return;
    std::exception_ptr failure;
    try {
        co_await session->startCall(request_.roomId, request_.peerUserId, request_.isVideo);
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed (or closing, as after "Hủy") meanwhile: nothing more.
    if (!self || !CallPage::isShown(self))
        co_return;
    if (failure) {
        self->showFailure(failure);
        co_return;
    }
    // A call that already ended while it started (no Matrix client, a quick rejection) keeps its end label.
    if (self->state_ != VanuCallState::calling)
        co_return;
    self->setScreenState(VanuCallState::ringing);
    self->context_.schedule(kNoAnswerTimeout, self, [self] {
        if (self && self->state_ == VanuCallState::ringing && CallPage::isShown(self))
            self->noAnswer();
    });
}

void OutgoingCallScreen::showFailure(std::exception_ptr error)
{
    QWidget* window = this->window();
    const CallFailure failure = context_.session ? context_.session->describeFailure(error) : CallFailure{};
    const bool offerVoice = request_.isVideo && failure.cameraPermission && !failure.microphonePermission;
    SnackBar bar;
    bar.text = failure.message;
    bar.style = SnackBar::Style::error;
    bar.duration = offerVoice ? std::chrono::milliseconds(8000) : std::chrono::milliseconds(4000);
    if (offerVoice) {
        bar.actionLabel = u"Gọi thoại"_s;
        QPointer<QWidget> navigator(window);
        OutgoingCallRequest voice = request_;
        voice.isVideo = false;
        const CallScreenContext context = context_;
        bar.action = [navigator, voice, context] {
            if (!navigator)
                return;
            if (SnackBarOverlay* overlay = SnackBarOverlay::current(navigator))
                overlay->hideCurrent();
            OutgoingCallScreen::open(navigator, context, voice);
        };
    }
    CallPage::close(this);
    SnackBarOverlay::show(window, bar)->raise();
}

void OutgoingCallScreen::noAnswer()
{
    // Not the ordinary hang-up: the reason tells both histories that nobody answered (missed on the other side).
    if (context_.session)
        context_.session->hangUpUnanswered();
    setScreenState(VanuCallState::ended);
    closeLater();
}

void OutgoingCallScreen::closeLater()
{
    QPointer<OutgoingCallScreen> self(this);
    context_.schedule(kEndMessageDelay, this, [self] {
        if (self)
            CallPage::close(self);
    });
}

void OutgoingCallScreen::onManagerState(VanuCallState state)
{
    switch (state) {
    case VanuCallState::connected: {
        if (CallPage* page = CallPage::of(this))
            page->pushReplacement(new ActiveCallScreen(context_, request_.peerName, request_.peerAvatarUrl,
                                                       request_.isVideo));
        break;
    }
    case VanuCallState::ended:
    case VanuCallState::rejected:
        setScreenState(state);
        closeLater();
        break;
    default:
        break;
    }
}

QCoro::Task<void> OutgoingCallScreen::cancel()
{
    QPointer<OutgoingCallScreen> self(this);
    QPointer<CallSession> session = context_.session;
    std::exception_ptr failure;
    try {
        if (session)
            co_await session->hangUp();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        CallPage::close(self);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ [Calls] hang-up failed: "_s + QString::fromUtf8(error.what());
        } catch (...) {
            qWarning().noquote() << u"⚠️ [Calls] hang-up failed"_s;
        }
    }
}

} // namespace zv
