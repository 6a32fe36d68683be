#include "features/calls/active_call_screen.h"

#include "core/theme/app_colors.h"
#include "features/calls/call_avatar.h"
#include "features/calls/call_button.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_name_label.h"
#include "features/calls/call_page.h"
#include "features/calls/call_texts.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTopBarHeight = 96;
constexpr int kBottomHeight = 250;
constexpr int kSlide = 200;
const QColor kDark = callcolor::page;

// A vertical gradient between two colours behind its children.
class GradientBox : public QWidget
{
public:
    GradientBox(QColor top, QColor bottom, QWidget* parent) : QWidget(parent), top_(top), bottom_(bottom) {}
    void setColors(QColor top, QColor bottom)
    {
        top_ = top;
        bottom_ = bottom;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, top_);
        gradient.setColorAt(1, bottom_);
        painter.fillRect(rect(), gradient);
    }

private:
    QColor top_;
    QColor bottom_;
};

// The self-view: the local picture inside rounded corners and a 2 px white frame.
class PreviewFrame : public QWidget
{
public:
    PreviewFrame(QWidget* view, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(ActiveCallScreen::kPreviewSize);
        setCursor(Qt::OpenHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        if (view) {
            view->setParent(this);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(view);
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
        painter.fillPath(path, Qt::black);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(path);
    }
};

// The voice call's background: the primary colour fading into the dark screen, the peer's avatar and name.
class VoiceBackground : public GradientBox
{
public:
    VoiceBackground(const QString& name, const std::optional<QString>& avatarUrl, QWidget* parent)
        : GradientBox(kDark, kDark, parent)
    {
        setObjectName(u"active_call_voice_background"_s);
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        auto* avatar = new VanuAvatar(140, this);
        avatar->setName(name);
        avatar->setFallback(new CallInitialDisc(callAvatarInitial(name), avatar));
        avatar->setAvatarUrl(avatarUrl && !avatarUrl->isEmpty() ? avatarUrl : std::nullopt);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        column->addSpacing(20);
        column->addWidget(new CallNameLabel(name, 28, 2, this));
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QColor top = AppColors::primaryOf(WidgetTheme::of(window()));
        top.setAlphaF(0.8);
        setColors(top, kDark);
        GradientBox::paintEvent(event);
    }
};

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace

ActiveCallScreen::ActiveCallScreen(CallScreenContext context, QString peerName, std::optional<QString> peerAvatarUrl,
                                   bool isVideo, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , peerName_(std::move(peerName))
    , peerAvatarUrl_(std::move(peerAvatarUrl))
    , isVideo_(isVideo)
    , speakerOn_(isVideo)
    , videoOn_(isVideo)
{
    setObjectName(u"ActiveCallScreen"_s);
    useDarkCallPage(this);

    CallSession* session = context_.session;
    if (isVideo_) {
        remote_ = session ? session->createVideoView(CallVideoSide::remote, CallVideoFit::cover, false, this)
                          : new QWidget(this);
        QWidget* local = session ? session->createVideoView(CallVideoSide::local, CallVideoFit::cover, true, nullptr)
                                 : nullptr;
        preview_ = new PreviewFrame(local, this);
        preview_->setObjectName(u"active_call_preview"_s);
        preview_->installEventFilter(this);
    } else {
        // Voice calls still play the remote stream through a view too small to see.
        remote_ = session ? session->createVideoView(CallVideoSide::remote, CallVideoFit::contain, false, this)
                          : new QWidget(this);
        auto* faint = new QGraphicsOpacityEffect(remote_);
        faint->setOpacity(0.01);
        remote_->setGraphicsEffect(faint);
        background_ = new VoiceBackground(peerName_, peerAvatarUrl_, this);
    }
    remote_->setObjectName(u"active_call_remote"_s);
    remote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    top_ = buildTopBar();
    bottom_ = buildBottomControls();

    if (session) {
        connect(session, &CallSession::changed, this, [this] { refreshControls(); });
        connect(session, &CallSession::stateChanged, this, [this](VanuCallState state) {
            if (state == VanuCallState::ended || state == VanuCallState::rejected || state == VanuCallState::idle)
                CallPage::close(this);
        });
    }
    durationTimer_ = new QTimer(this);
    durationTimer_->setInterval(1000);
    connect(durationTimer_, &QTimer::timeout, this, [this] { tick(); });
    durationTimer_->start();
    restartHideTimer();
    refreshControls();
}

ActiveCallScreen* ActiveCallScreen::open(QWidget* context, CallScreenContext screenContext, QString peerName,
                                         std::optional<QString> peerAvatarUrl, bool isVideo)
{
    auto* screen = new ActiveCallScreen(std::move(screenContext), std::move(peerName), std::move(peerAvatarUrl), isVideo);
    CallPage::push(context, screen);
    return screen;
}

QWidget* ActiveCallScreen::buildTopBar()
{
    auto* bar = new GradientBox(QColor(0, 0, 0, 160), QColor(0, 0, 0, 0), this);
    bar->setObjectName(u"active_call_top_bar"_s);
    auto* fade = new QGraphicsOpacityEffect(bar);
    fade->setOpacity(1);
    bar->setGraphicsEffect(fade);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 12, 8, 12);
    back_ = callBarButton(callglyph::arrowBack, u"active_call_back"_s, u"Quay lại"_s, 26, bar);
    options_ = callBarButton(callglyph::moreVert, u"active_call_options"_s, u"Tùy chọn"_s, 26, bar);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    auto* timeRow = new QHBoxLayout;
    timeRow->addStretch(1);
    auto* dot = new QLabel(bar);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(u"background: #22C55E; border-radius: 4px;"_s);
    duration_ = new QLabel(formatCallDuration(0), bar);
    duration_->setObjectName(u"active_call_duration"_s);
    duration_->setTextFormat(Qt::PlainText);
    duration_->setFont(WidgetTheme::font(QFont::DemiBold, 16));
    duration_->setStyleSheet(u"color: white;"_s);
    timeRow->addWidget(dot);
    timeRow->addSpacing(6);
    timeRow->addWidget(duration_);
    timeRow->addStretch(1);
    middle->addLayout(timeRow);
    topName_ = new QLabel(peerName_, bar);
    topName_->setObjectName(u"active_call_peer"_s);
    topName_->setTextFormat(Qt::PlainText);
    topName_->setAlignment(Qt::AlignCenter);
    topName_->setFont(WidgetTheme::font(QFont::Medium, 14));
    topName_->setStyleSheet(u"color: rgba(255, 255, 255, 210);"_s);
    topName_->setVisible(isVideo_);
    middle->addWidget(topName_);
    row->addWidget(back_);
    row->addLayout(middle, 1);
    row->addWidget(options_);
    connect(back_, &QToolButton::clicked, this, &ActiveCallScreen::leave);
    connect(options_, &QToolButton::clicked, this, [this] { showInfoSheet(); });
    return bar;
}

QWidget* ActiveCallScreen::buildBottomControls()
{
    auto* panel = new GradientBox(QColor(0, 0, 0, 0), QColor(0, 0, 0, 190), this);
    panel->setObjectName(u"active_call_controls"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 24, 16, 28);
    column->setSpacing(18);
    const auto small = [panel](char16_t glyph, const QString& name) {
        auto* button = new CallButton(glyph, 44, 22, panel);
        button->setObjectName(name);
        return button;
    };
    const auto large = [panel](char16_t glyph, const QString& name) {
        auto* button = new CallButton(glyph, 56, 26, panel);
        button->setObjectName(name);
        return button;
    };
    switchCamera_ = small(callglyph::flipCamera, u"active_call_switch_camera"_s);
    switchCamera_->setCaption(u"Đổi cam"_s);
    share_ = small(callglyph::screenShare, u"active_call_share"_s);
    speakerSmall_ = small(callglyph::speaker, u"active_call_speaker"_s);
    microphone_ = large(callglyph::mic, u"active_call_microphone"_s);
    camera_ = large(callglyph::videocam, u"active_call_camera"_s);
    hangUp_ = new CallButton(callglyph::callEnd, 72, 34, panel);
    hangUp_->setObjectName(u"active_call_hang_up"_s);
    hangUp_->setAccessibleName(u"Kết thúc"_s);
    hangUp_->setColors(callcolor::hangUp, Qt::white);
    speakerLarge_ = large(callglyph::volumeUp, u"active_call_speaker_large"_s);
    chat_ = large(callglyph::chat, u"active_call_chat"_s);
    chat_->setCaption(u"Chat"_s);

    const auto row = [column](std::initializer_list<QWidget*> buttons) {
        auto* line = new QHBoxLayout;
        line->addStretch(1);
        for (QWidget* button : buttons) {
            line->addWidget(button, 0, button->objectName() == u"active_call_hang_up"_s ? Qt::AlignVCenter : Qt::AlignTop);
            line->addStretch(1);
        }
        column->addLayout(line);
    };
    if (!isVideo_) {
        for (CallButton* button : {switchCamera_, share_, camera_, chat_})
            button->hide();
        row({speakerSmall_});
        row({microphone_, hangUp_, speakerLarge_});
    } else {
        row({switchCamera_, share_, speakerSmall_});
        row({microphone_, camera_, hangUp_, speakerLarge_, chat_});
    }

    connect(microphone_, &QAbstractButton::clicked, this, [this] {
        if (context_.session)
            context_.session->toggleMute();
        refreshFlags();
    });
    for (CallButton* speaker : {speakerSmall_, speakerLarge_})
        connect(speaker, &QAbstractButton::clicked, this, [this] {
            // Not awaited: the flag flips before the manager's first wait.
            if (context_.session)
                context_.session->toggleSpeaker();
            refreshFlags();
        });
    connect(camera_, &QAbstractButton::clicked, this, [this] {
        if (context_.session)
            context_.session->toggleCamera();
        refreshFlags();
    });
    connect(switchCamera_, &QAbstractButton::clicked, this, [this] {
        if (context_.session)
            context_.session->switchCamera();
    });
    connect(share_, &QAbstractButton::clicked, this, [this] { toggleScreenShare(); });
    connect(hangUp_, &QAbstractButton::clicked, this, [this] { hangUp(); });
    connect(chat_, &QAbstractButton::clicked, this, &ActiveCallScreen::leave);
    return panel;
}

void ActiveCallScreen::refreshFlags()
{
    if (CallSession* session = context_.session) {
        muted_ = session->isMuted();
        speakerOn_ = session->isSpeakerOn();
        videoOn_ = !session->isCameraOff();
    }
    refreshControls();
}

void ActiveCallScreen::refreshControls()
{
    const QColor translucent(255, 255, 255, 46);
    const auto dressSmall = [&](CallButton* button, bool highlighted) {
        button->setColors(highlighted ? callcolor::blue : translucent, Qt::white);
    };
    const auto dressLarge = [&](CallButton* button, bool highlighted) {
        button->setColors(highlighted ? QColor(Qt::white) : translucent, highlighted ? kDark : QColor(Qt::white));
    };
    dressSmall(switchCamera_, false);
    share_->setGlyph(sharing_ ? callglyph::stopScreenShare : callglyph::screenShare);
    share_->setCaption(sharing_ ? u"Dừng"_s : u"Chia sẻ"_s);
    dressSmall(share_, sharing_);
    speakerSmall_->setGlyph(speakerOn_ ? callglyph::speaker : callglyph::headset);
    speakerSmall_->setCaption(speakerOn_ ? u"Loa ngoài"_s : u"Tai nghe"_s);
    dressSmall(speakerSmall_, speakerOn_);
    microphone_->setGlyph(muted_ ? callglyph::micOff : callglyph::mic);
    microphone_->setCaption(muted_ ? u"Bật mic"_s : u"Tắt mic"_s);
    dressLarge(microphone_, muted_);
    camera_->setGlyph(videoOn_ ? callglyph::videocam : callglyph::videocamOff);
    camera_->setCaption(videoOn_ ? u"Tắt cam"_s : u"Bật cam"_s);
    dressLarge(camera_, !videoOn_);
    speakerLarge_->setGlyph(speakerOn_ ? callglyph::volumeUp : callglyph::volumeDown);
    speakerLarge_->setCaption(speakerOn_ ? u"Loa"_s : u"Tai nghe"_s);
    dressLarge(speakerLarge_, speakerOn_);
    dressLarge(chat_, false);
    if (preview_)
        preview_->setVisible(videoOn_ && !sharing_);
    layoutLayers();
}

void ActiveCallScreen::tick(int seconds)
{
    elapsed_ += seconds;
    duration_->setText(formatCallDuration(elapsed_));
}

void ActiveCallScreen::restartHideTimer()
{
    ++hideGeneration_;
    if (!isVideo_)
        return;
    const int generation = hideGeneration_;
    QPointer<ActiveCallScreen> self(this);
    context_.schedule(kHideControlsAfter, this, [self, generation] {
        if (self && generation == self->hideGeneration_ && CallPage::isShown(self))
            self->setControlsVisible(false);
    });
}

void ActiveCallScreen::tapScreen()
{
    if (!isVideo_)
        return;
    setControlsVisible(!controlsVisible_);
    if (controlsVisible_)
        restartHideTimer();
}

void ActiveCallScreen::setControlsVisible(bool visible)
{
    if (controlsVisible_ == visible)
        return;
    controlsVisible_ = visible;
    auto* fade = static_cast<QGraphicsOpacityEffect*>(top_->graphicsEffect());
    auto* opacity = new QPropertyAnimation(fade, "opacity", this);
    opacity->setDuration(200);
    opacity->setEndValue(visible ? 1.0 : 0.0);
    opacity->start(QAbstractAnimation::DeleteWhenStopped);
    top_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    const int restY = height() - kBottomHeight;
    auto* slide = new QPropertyAnimation(bottom_, "pos", this);
    slide->setDuration(200);
    slide->setEndValue(QPoint(0, visible ? restY : restY + kSlide));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QPoint ActiveCallScreen::previewPosition(QPoint offset, QSize area)
{
    const int minTop = 80;
    const int maxTop = std::max(minTop, area.height() - kPreviewSize.height() - 100);
    const int minRight = 16;
    const int maxRight = std::max(minRight, area.width() - kPreviewSize.width() - 16);
    const int top = std::clamp(offset.y(), minTop, maxTop);
    const int right = std::clamp(offset.x(), minRight, maxRight);
    return {area.width() - right - kPreviewSize.width(), top};
}

void ActiveCallScreen::dragPreview(QPoint delta)
{
    // Down adds to the top offset; right takes from the right offset. The stored offset is not clamped.
    previewOffset_ += QPoint(-delta.x(), delta.y());
    layoutLayers();
}

void ActiveCallScreen::layoutLayers()
{
    if (isVideo_)
        remote_->setGeometry(rect());
    else
        remote_->setGeometry(0, 0, 1, 1);
    if (background_)
        background_->setGeometry(rect());
    if (preview_)
        preview_->move(previewPosition(previewOffset_, size()));
    top_->setGeometry(0, 0, width(), kTopBarHeight);
    const int restY = height() - kBottomHeight;
    bottom_->setGeometry(0, controlsVisible_ ? restY : restY + kSlide, width(), kBottomHeight);
    if (background_)
        background_->lower();
    remote_->lower();
    if (preview_)
        preview_->raise();
    top_->raise();
    bottom_->raise();
}

void ActiveCallScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ActiveCallScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kDark);
}

bool ActiveCallScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == preview_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            dragging_ = mouse->button() == Qt::LeftButton;
            dragStart_ = mouse->globalPosition().toPoint();
            return true;
        case QEvent::MouseMove:
            if (dragging_) {
                const QPoint now = mouse->globalPosition().toPoint();
                dragPreview(now - dragStart_);
                dragStart_ = now;
            }
            return true;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ActiveCallScreen::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        tapScreen();
}

QString ActiveCallScreen::securityText(bool roomEncrypted)
{
    return roomEncrypted ? u"Mã hóa đầu-cuối P2P DTLS-SRTP trực tiếp"_s : u"Mã hóa đường truyền DTLS-SRTP"_s;
}

QWidget* ActiveCallScreen::showInfoSheet()
{
    // The application's theme: the call screen itself is always dark.
    const AppThemeData theme = WidgetTheme::of(window());
    auto* sheet = new DraggableSheet(this, DraggableSheetSize{0.4, 0.2, 0.6}, AppColors::surface(theme));
    sheet->setObjectName(u"active_call_info_sheet"_s);
    // The sheet floats over the window; it leaves with the call screen.
    if (CallPage* page = CallPage::of(this))
        connect(page, &CallPage::completed, sheet, &QObject::deleteLater);
    connect(this, &QObject::destroyed, sheet, &QObject::deleteLater);
    auto* content = new QWidget(sheet->content());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(u"Tùy chọn cuộc gọi với "_s + peerName_, content);
    title->setObjectName(u"active_call_info_title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(WidgetTheme::font(QFont::DemiBold, 18));
    title->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    column->addWidget(title);
    const std::optional<QString> room = context_.session ? context_.session->roomId() : std::nullopt;
    const bool encrypted = room && context_.session->isRoomEncrypted(*room);
    const auto infoRow = [&](char16_t glyph, const QString& heading, const QString& text, const QString& name) {
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        auto* icon = new QLabel(content);
        icon->setPixmap(glyphIcon(glyph, AppColors::primaryOf(theme), 24).pixmap(24, 24));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* headingLabel = new QLabel(heading, content);
        headingLabel->setTextFormat(Qt::PlainText);
        headingLabel->setFont(WidgetTheme::font(QFont::DemiBold, 15));
        headingLabel->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
        auto* body = new QLabel(text, content);
        body->setObjectName(name);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFont(WidgetTheme::font(QFont::Normal, 13));
        body->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
        texts->addWidget(headingLabel);
        texts->addWidget(body);
        line->addLayout(texts, 1);
        column->addLayout(line);
    };
    infoRow(callglyph::verifiedUser, u"Bảo mật cuộc gọi"_s, securityText(encrypted), u"active_call_info_security"_s);
    infoRow(callglyph::speed, u"Đường truyền"_s,
            u"Thời gian đàm thoại: "_s + formatCallDuration(elapsed_) + u" • WebRTC P2P"_s, u"active_call_info_link"_s);
    column->addStretch(1);
    sheet->setContent(content);
    return sheet;
}

QCoro::Task<void> ActiveCallScreen::hangUp()
{
    QPointer<ActiveCallScreen> self(this);
    QPointer<CallSession> session = context_.session;
    if (!session)
        co_return;
    try {
        co_await session->hangUp();
    } catch (const std::exception& error) {
        // The screen stays; the state reaction closes it if the call still ends.
        qWarning().noquote() << u"⚠️ [Calls] hang-up failed: "_s + QString::fromUtf8(error.what());
        co_return;
    }
    if (self)
        CallPage::close(self);
}

QCoro::Task<void> ActiveCallScreen::toggleScreenShare()
{
    QPointer<ActiveCallScreen> self(this);
    QPointer<CallSession> session = context_.session;
    if (!session)
        co_return;
    std::exception_ptr failure;
    try {
        co_await session->toggleScreenShare();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (CallPage::isShown(self))
            SnackBarOverlay::show(self, SnackBar{.text = u"Lỗi chia sẻ màn hình: "_s + errorText(failure),
                                                .style = SnackBar::Style::error});
        co_return;
    }
    if (session)
        self->sharing_ = session->isScreenSharing();
    self->refreshControls();
}

void ActiveCallScreen::leave()
{
    CallPage::close(this);
}

} // namespace zv
