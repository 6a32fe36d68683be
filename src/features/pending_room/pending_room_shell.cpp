#include "features/pending_room/pending_room_shell.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTitle = u"Cuộc trò chuyện"_s;
const QString kWaiting = u"Đang chuẩn bị cuộc trò chuyện…"_s;
const QString kSlow = u"Đang đồng bộ lần đầu, có thể mất một lúc…"_s;
const QString kFailed = u"Chưa tải xong cuộc trò chuyện."_s;

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

PendingRoomShell::PendingRoomShell(QString roomId, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), roomId_(std::move(roomId)), dependencies_(std::move(dependencies))
{
    if (!dependencies_.clock)
        dependencies_.clock = std::make_shared<SystemRoomServiceClock>();
    setObjectName(u"PendingRoomShell"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new VanuAppBar(kTitle, {}, this);
    bar_->setCanGoBack(bool(dependencies_.goBack));
    connect(bar_, &VanuAppBar::backRequested, this, [this] {
        if (dependencies_.goBack)
            dependencies_.goBack();
    });
    column->addWidget(bar_);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(32, 24, 32, 24);
    body->setSpacing(16);
    body->addStretch(1);
    spinner_ = new BusySpinner(32, this);
    body->addWidget(spinner_, 0, Qt::AlignHCenter);
    failedIcon_ = new QLabel(u"cloud_off"_s, this);
    QFont iconFont(AppFonts::iconFontFamily());
    iconFont.setPixelSize(56);
    failedIcon_->setFont(iconFont);
    failedIcon_->setAlignment(Qt::AlignCenter);
    body->addWidget(failedIcon_, 0, Qt::AlignHCenter);
    text_ = new QLabel(this);
    text_->setObjectName(u"pending_room_phase_text"_s);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    text_->setFont(WidgetTheme::font(400, 15));
    body->addWidget(text_);
    auto* retry = new VanuButton(u"Thử lại"_s, [this] { start(); }, VanuButtonVariant::primary);
    retry->setObjectName(u"pending_room_retry"_s);
    retry->setFixedWidth(retry->sizeHint().width() + 48);
    retry_ = retry;
    body->addWidget(retry, 0, Qt::AlignHCenter);
    body->addStretch(2);
    column->addLayout(body, 1);
    applyColors();
    setPhase(PendingOpenPhase::waiting);
}

void PendingRoomShell::applyColors()
{
    const QColor secondary = AppColors::textSecondary(WidgetTheme::of(this));
    setTextColor(failedIcon_, secondary);
    setTextColor(text_, secondary);
}

void PendingRoomShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background(WidgetTheme::of(this)));
}

void PendingRoomShell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && text_)
        applyColors();
}

PendingRoomShell::~PendingRoomShell()
{
    active_ = false;
    cancelTimers();
}

QString PendingRoomShell::phaseText() const
{
    switch (phase_) {
    case PendingOpenPhase::waiting:
        return kWaiting;
    case PendingOpenPhase::slow:
        return kSlow;
    case PendingOpenPhase::failed:
        return kFailed;
    }
    return kWaiting;
}

void PendingRoomShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    generation_ = dependencies_.source->sessionGeneration();
    std::shared_ptr<PendingRoomSource> source = dependencies_.source;
    coordinator_ = std::make_unique<RoomHydrationCoordinator>(
        [source](qint64 generation) { return source->sessionGeneration() == generation; });
    start();
}

void PendingRoomShell::start()
{
    cancelTimers();
    setPhase(PendingOpenPhase::waiting);
    slowTimer_ = dependencies_.clock->startTimer(kSlowAfter, [this] {
        if (active_ && phase_ == PendingOpenPhase::waiting)
            setPhase(PendingOpenPhase::slow);
    });
    failedTimer_ = dependencies_.clock->startTimer(kFailedAfter, [this] {
        if (active_ && phase_ != PendingOpenPhase::failed)
            setPhase(PendingOpenPhase::failed);
    });
    prepare();
}

void PendingRoomShell::setPhase(PendingOpenPhase phase)
{
    const bool changed = phase != phase_;
    phase_ = phase;
    const bool failed = phase == PendingOpenPhase::failed;
    spinner_->setVisible(!failed);
    failedIcon_->setVisible(failed);
    retry_->setVisible(failed);
    text_->setText(phaseText());
    if (changed)
        emit phaseChanged(phase);
}

void PendingRoomShell::cancelTimers()
{
    slowTimer_.reset();
    failedTimer_.reset();
}

QCoro::Task<void> PendingRoomShell::prepare()
{
    QPointer<PendingRoomShell> self(this);
    std::shared_ptr<PendingRoomSource> source = dependencies_.source;
    std::shared_ptr<RoomServiceClock> clock = dependencies_.clock;
    const QString roomId = roomId_;
    const qint64 generation = generation_;
    RoomHydrationCoordinator::Operation timeline = [source, roomId] { return ensureTimeline(source, roomId); };
    RoomHydrationCoordinator::Operation wait = [self, source, clock, roomId] {
        return waitForRoom(self, source, clock, roomId);
    };
    bool failed = false;
    std::optional<RoomHydrationResult> result;
    try {
        result = co_await coordinator_->hydrate(roomId, std::move(timeline), generation, std::move(wait));
    } catch (const PendingRoomCancelledException&) {
        co_return;
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || !self->active_)
        co_return;
    if (failed) {
        setPhase(PendingOpenPhase::failed);
        co_return;
    }
    // The account changed meanwhile: nothing to open; the failed timer still decides what the user sees.
    if (!result)
        co_return;
    cancelTimers();
    if (dependencies_.replaceWith)
        dependencies_.replaceWith(u"/chats/"_s + roomId);
}

QCoro::Task<void> PendingRoomShell::waitForRoom(QPointer<PendingRoomShell> shell,
                                                std::shared_ptr<PendingRoomSource> source,
                                                std::shared_ptr<RoomServiceClock> clock, QString roomId)
{
    while (shell && shell->active_) {
        if (source->isLoggedIn() && source->clientHoldsRoom(roomId))
            break;
        co_await ClockDelay{*clock, kPollInterval};
    }
    if (!shell || !shell->active_)
        throw PendingRoomCancelledException();
    if (!source->isLoggedIn() || !source->clientHoldsRoom(roomId))
        throw std::logic_error("room no longer available");
}

QCoro::Task<void> PendingRoomShell::ensureTimeline(std::shared_ptr<PendingRoomSource> source, QString roomId)
{
    const bool opened = co_await source->ensureTimeline(roomId);
    if (!opened)
        throw std::logic_error("timeline unavailable");
}

} // namespace zv
