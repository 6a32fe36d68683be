#include "features/calls/incoming_call_presenter.h"

#include "features/calls/active_call_screen.h"
#include "features/calls/call_page.h"
#include "features/calls/call_texts.h"
#include "features/calls/incoming_call_screen.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

IncomingCallPresenter& IncomingCallPresenter::instance()
{
    static IncomingCallPresenter presenter;
    return presenter;
}

void IncomingCallPresenter::present(QWidget* context, const CallScreenContext& screenContext)
{
    if (isPresenting_)
        return;
    CallSession* session = screenContext.session;
    if (!context || !session || session->state() != VanuCallState::incoming)
        return;
    isPresenting_ = true;
    auto* screen = new IncomingCallScreen(screenContext, session->roomId().value_or(QString()),
                                          session->peerUserId().value_or(QString()),
                                          session->peerName().value_or(u"Cuộc gọi đến"_s), session->peerAvatarUrl(),
                                          session->isVideo());
    CallPage* page = CallPage::push(context, screen);
    QObject::connect(page, &CallPage::completed, [] { IncomingCallPresenter::instance().isPresenting_ = false; });
    // Nothing else tells the user on this platform: the window asks for attention.
    QApplication::alert(context->window());
}

ActiveCallBar::ActiveCallBar(QWidget* window, CallScreenContext screenContext)
    : QWidget(window), window_(window), context_(std::move(screenContext))
{
    setObjectName(u"active_call_bar"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Đang trong cuộc gọi · Quay lại"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    text_ = new QLabel(u"Đang trong cuộc gọi · Quay lại"_s, this);
    text_->setObjectName(u"active_call_bar_text"_s);
    time_ = new QLabel(this);
    time_->setObjectName(u"active_call_bar_time"_s);
    for (QLabel* label : {text_, time_}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(WidgetTheme::font(QFont::DemiBold, 14));
        label->setStyleSheet(u"color: white;"_s);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->addWidget(text_, 1);
    row->addWidget(time_);
    tick_ = new QTimer(this);
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, &ActiveCallBar::refresh);
    window_->installEventFilter(this);
    if (context_.session) {
        connect(context_.session, &CallSession::stateChanged, this, [this](VanuCallState state) {
            if (state == VanuCallState::incoming)
                IncomingCallPresenter::instance().present(window_, context_);
            refresh();
        });
        connect(context_.session, &CallSession::changed, this, &ActiveCallBar::refresh);
    }
    hide();
    refresh();
}

bool ActiveCallBar::callScreenOpen() const
{
    for (const CallPage* page : window_->findChildren<CallPage*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!page->isClosing())
            return true;
    }
    return false;
}

void ActiveCallBar::refresh()
{
    CallSession* session = context_.session;
    const VanuCallState state = session ? session->state() : VanuCallState::idle;
    const bool running = state == VanuCallState::connecting || state == VanuCallState::connected
                         || state == VanuCallState::reconnecting;
    const bool shown = running && !callScreenOpen();
    if (shown) {
        const std::optional<QDateTime> since = session->connectedAt();
        time_->setText(since ? formatCallDuration(since->secsTo(QDateTime::currentDateTime())) : QString());
        place();
        raise();
        if (!tick_->isActive())
            tick_->start();
    } else {
        tick_->stop();
    }
    setVisible(shown);
}

bool ActiveCallBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        if (event->type() == QEvent::Resize)
            place();
        // A call page opening or leaving shows or hides the bar.
        if (event->type() == QEvent::ChildPolished) {
            if (auto* page = qobject_cast<CallPage*>(static_cast<QChildEvent*>(event)->child()))
                connect(page, &CallPage::completed, this, &ActiveCallBar::refresh,
                        Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            QTimer::singleShot(0, this, &ActiveCallBar::refresh);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ActiveCallBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        reopen();
}

void ActiveCallBar::place()
{
    // A pill at the top centre, so that it hides as little of the page beneath as it can.
    const int width = std::min(380, window_->width() - 24);
    setGeometry((window_->width() - width) / 2, 8, width, 38);
}

void ActiveCallBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x16, 0xA3, 0x4A));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

void ActiveCallBar::reopen()
{
    CallSession* session = context_.session;
    if (!session || callScreenOpen())
        return;
    ActiveCallScreen* screen = ActiveCallScreen::open(window_, context_, session->peerName().value_or(QString()),
                                                      session->peerAvatarUrl(), session->isVideo());
    // The reopened screen counts on from when the call connected.
    if (const std::optional<QDateTime> since = session->connectedAt())
        screen->tick(int(std::max<qint64>(0, since->secsTo(QDateTime::currentDateTime()))));
    refresh();
}

} // namespace zv
