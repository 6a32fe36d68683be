#include "features/face_liveness/face_liveness_sandbox_screen.h"

#include "core/media/image_decoding.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/face_liveness/face_liveness_result_dialog.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/router/router.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {
constexpr char16_t kCameraOffGlyph = 0xe04c; // videocam_off
constexpr char16_t kImageGlyph = 0xe3f4;     // image
constexpr char16_t kRetryGlyph = 0xe5d5;     // refresh
constexpr char16_t kTuneGlyph = 0xe429;      // tune
constexpr char16_t kCheckedGlyph = 0xe86c;   // check_circle
constexpr char16_t kUncheckedGlyph = 0xe836; // radio_button_unchecked
constexpr QRgb kBlueAccent = 0xFF448AFF;

QColor whiteAt(double opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(opacity);
    return colour;
}

bool isWhiteAt(const QColor& colour, double opacity)
{
    return colour.red() == 255 && colour.green() == 255 && colour.blue() == 255
           && std::abs(colour.alphaF() - opacity) < 0.01;
}

void logLine(const QString& line)
{
    AppLogService::debug(line, u"FACE"_s);
}

} // namespace

QColor fillLightColor(FillLightLevel level)
{
    switch (level) {
    case FillLightLevel::medium: {
        QColor warm = QColor::fromRgba(0xFFFFFBEB);
        warm.setAlphaF(0.88);
        return warm;
    }
    case FillLightLevel::high:
        return QColor(Qt::white);
    case FillLightLevel::off:
        break;
    }
    QColor black(Qt::black);
    black.setAlphaF(0.72);
    return black;
}

// The camera preview (cropped to cover, mirrored) with the face oval over it: the fill light around the
// oval, its outline in the status colour thickened by the pulse, and the progress arc around it.
class LivenessCameraStage final : public QWidget
{
public:
    explicit LivenessCameraStage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    QImage frame;
    bool showFrame = false;
    QColor colour = whiteAt(0.7);
    double progress = 0;
    double pulse = 0;
    QColor fill = fillLightColor(FillLightLevel::off);

    // The oval for a canvas of this size: width min(0.78 W, 330), height 1.36 × that, centred at (W/2, 0.38 H).
    static QRectF ovalFor(const QSizeF& size)
    {
        const double width = std::min(0.78 * size.width(), 330.0);
        const double height = 1.36 * width;
        return QRectF(size.width() / 2 - width / 2, 0.38 * size.height() - height / 2, width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::black);
        if (showFrame && !frame.isNull()) {
            const QSizeF scaled = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                                scaled.height());
            painter.save();
            painter.translate(width(), 0);
            painter.scale(-1, 1);
            painter.drawImage(target, frame);
            painter.restore();
        }
        if (!showFrame)
            return;
        const QRectF oval = ovalFor(size());
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath hole;
        hole.addEllipse(oval);
        painter.fillPath(outside.subtracted(hole), fill);
        painter.setPen(QPen(colour, 3.5 + pulse));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(oval);
        if (progress > 0) {
            painter.setPen(QPen(QColor(kLivenessGreen), 5, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(oval.adjusted(-6, -6, 6, 6), 90 * 16, -static_cast<int>(progress * 360 * 16));
        }
    }
};

FaceLivenessSandboxScreen::FaceLivenessSandboxScreen(platform::router::Router* router, Dependencies dependencies,
                                                     QWidget* parent)
    : QWidget(parent), router_(router), deps_(std::move(dependencies))
{
    setObjectName(u"faceLivenessSandboxScreen"_s);
    if (!deps_.now)
        deps_.now = [] { return MicroDateTime::nowLocal(); };
    if (!deps_.location)
        deps_.location = AttendanceLocationService::platformDefault();
    if (!deps_.copyText)
        deps_.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    statusColor_ = whiteAt(0.7);
    instruction_ = u"Đang khởi động camera an toàn..."_s;
    session_ = newSession(mode_);
    build();

    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(2400);
    pulse_->setStartValue(0.0);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setEndValue(0.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        stage_->pulse = value.toDouble();
        stage_->update();
    });
    pulse_->start();

    frameTimer_ = new QTimer(this);
    frameTimer_->setInterval(kFrameIntervalMs);
    connect(frameTimer_, &QTimer::timeout, this, &FaceLivenessSandboxScreen::captureAndProcessFrame);
    QTimer::singleShot(0, this, &FaceLivenessSandboxScreen::startCamera);
}

FaceLivenessSandboxScreen::~FaceLivenessSandboxScreen()
{
    frameTimer_->stop();
    pulse_->stop();
    camera_.reset();
}

LivenessChallengeSession FaceLivenessSandboxScreen::newSession(LivenessMode mode) const
{
    bool turnLeft = false;
    if (deps_.drawTurnLeft)
        turnLeft = deps_.drawTurnLeft();
    else
        turnLeft = QRandomGenerator::global()->bounded(2) == 1;
    return LivenessChallengeSession::create(mode, turnLeft, deps_.now());
}

FaceLivenessResultDialog* FaceLivenessSandboxScreen::resultDialog() const
{
    return dialog_.data();
}

QString FaceLivenessSandboxScreen::badgeText() const
{
    if (mode_ == LivenessMode::passiveOnly)
        return u"CHẾ ĐỘ THỤ ĐỘNG"_s;
    const int count = static_cast<int>(session_.actions.size());
    const int step = std::min(std::max(session_.currentIndex + 1, 1), count);
    return u"BƯỚC %1 / %2"_s.arg(step).arg(count);
}

void FaceLivenessSandboxScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    modeButton_ = new QToolButton(this);
    modeButton_->setObjectName(u"modeMenu"_s);
    modeButton_->setToolTip(u"Chọn chế độ kiểm tra"_s);
    modeButton_->setPopupMode(QToolButton::InstantPopup);
    modeButton_->setAutoRaise(true);
    auto* menu = new QMenu(modeButton_);
    for (const LivenessMode mode : {LivenessMode::hybrid, LivenessMode::passiveOnly, LivenessMode::activeOnly}) {
        auto* action = new QWidgetAction(menu);
        auto* item = new QPushButton(menu);
        item->setObjectName(u"mode_"_s + toString(mode));
        item->setFlat(true);
        item->setCursor(Qt::PointingHandCursor);
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(12, 8, 12, 8);
        itemLayout->setSpacing(2);
        auto* name = new QLabel(livenessModeName(mode), item);
        name->setTextFormat(Qt::PlainText);
        name->setFont(WidgetTheme::font(700, 14));
        auto* description = new QLabel(livenessModeDescription(mode), item);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setFont(WidgetTheme::font(400, 12));
        description->setFixedWidth(300);
        itemLayout->addWidget(name);
        itemLayout->addWidget(description);
        item->setMinimumHeight(itemLayout->sizeHint().height());
        action->setDefaultWidget(item);
        connect(item, &QPushButton::clicked, this, [this, mode, menu] {
            menu->close();
            restartSession(mode);
        });
        menu->addAction(action);
    }
    modeButton_->setMenu(menu);

    auto* bar = new VanuAppBar(u"Xác thực Sinh trắc học (Liveness)"_s, {modeButton_}, this);
    bar->setCanGoBack(true);
    connect(bar, &VanuAppBar::backRequested, this, [this] {
        if (!router_)
            return;
        if (router_->canPop())
            router_->pop();
        else
            router_->go(u"/ai"_s);
    });
    layout->addWidget(bar);

    stage_ = new LivenessCameraStage(this);
    stage_->setObjectName(u"livenessStage"_s);
    layout->addWidget(stage_, 1);
    auto* stageLayout = new QVBoxLayout(stage_);
    stageLayout->setContentsMargins(16, 16, 16, 16);

    notReady_ = new QWidget(stage_);
    notReady_->setObjectName(u"cameraNotReady"_s);
    auto* notReadyLayout = new QVBoxLayout(notReady_);
    notReadyLayout->setSpacing(12);
    auto* cameraIcon = new QLabel(notReady_);
    cameraIcon->setPixmap(glyphIcon(kCameraOffGlyph, whiteAt(0.6), 56).pixmap(56, 56));
    cameraIcon->setAlignment(Qt::AlignCenter);
    notReadyLayout->addWidget(cameraIcon);
    notReadyText_ = WidgetTheme::plainLabel(u"Đang tải camera..."_s, 500, 14, whiteAt(0.85), notReady_);
    notReadyText_->setObjectName(u"cameraErrorText"_s);
    notReadyText_->setAlignment(Qt::AlignCenter);
    notReadyText_->setWordWrap(true);
    // A fixed width lets the wrapped text take the height it needs inside the centred pane.
    notReadyText_->setFixedWidth(440);
    notReadyLayout->addWidget(notReadyText_, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* reopen = new QPushButton(glyphIcon(kRetryGlyph, Qt::white, 18), u"Thử mở lại camera"_s, notReady_);
    reopen->setObjectName(u"reopenCamera"_s);
    connect(reopen, &QPushButton::clicked, this, &FaceLivenessSandboxScreen::startCamera);
    auto* still = new QPushButton(glyphIcon(kImageGlyph, Qt::white, 18), u"Kiểm tra bằng tệp ảnh"_s, notReady_);
    still->setObjectName(u"testWithImage"_s);
    connect(still, &QPushButton::clicked, this, &FaceLivenessSandboxScreen::testWithImageFile);
    for (QPushButton* button : {reopen, still}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(600, 13));
        buttons->addWidget(button);
    }
    still->setProperty("primary", true);
    stillButton_ = still;
    reopenButton_ = reopen;
    notReadyLayout->addLayout(buttons);
    stageLayout->addStretch(1);
    stageLayout->addWidget(notReady_, 0, Qt::AlignHCenter);
    stageLayout->addStretch(1);

    panel_ = buildBottomPanel();
    stageLayout->addWidget(panel_, 0, Qt::AlignHCenter | Qt::AlignBottom);

    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
    refresh();
}

QWidget* FaceLivenessSandboxScreen::buildBottomPanel()
{
    auto* panel = new QWidget(stage_);
    panel->setObjectName(u"livenessPanel"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMaximumWidth(480);
    panel->setMinimumWidth(std::min(480, 320));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    badge_ = WidgetTheme::plainLabel(QString(), 800, 11, Qt::white, panel);
    badge_->setObjectName(u"stepBadge"_s);
    modeName_ = WidgetTheme::plainLabel(QString(), 600, 12, whiteAt(0.7), panel);
    top->addWidget(badge_);
    top->addStretch();
    top->addWidget(modeName_);
    column->addLayout(top);
    instructionLabel_ = WidgetTheme::plainLabel(QString(), 700, 18, Qt::white, panel);
    instructionLabel_->setObjectName(u"instruction"_s);
    instructionLabel_->setWordWrap(true);
    instructionLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(instructionLabel_);
    progress_ = new QProgressBar(panel);
    progress_->setObjectName(u"stepProgress"_s);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    column->addWidget(progress_);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(6);
    for (const QString& name : {u"Khuôn mặt"_s, u"Đúng tâm"_s, u"Khoảng cách"_s, u"Ánh sáng"_s}) {
        auto* check = WidgetTheme::plainLabel(name, 600, 12, whiteAt(0.6), panel);
        check->setObjectName(u"check"_s);
        checks_.append(check);
        checks->addWidget(check);
    }
    checks->addStretch();
    column->addLayout(checks);
    auto* fillRow = new QHBoxLayout;
    fillRow->setSpacing(6);
    fillRow->addWidget(WidgetTheme::plainLabel(u"Trợ sáng: "_s, 600, 12, whiteAt(0.8), panel));
    const QList<std::pair<FillLightLevel, QString>> levels{
        {FillLightLevel::off, u"Tắt"_s}, {FillLightLevel::medium, u"Vừa"_s}, {FillLightLevel::high, u"Cao"_s}};
    for (const auto& [level, text] : levels) {
        auto* button = new QPushButton(text, panel);
        button->setObjectName(u"fill_"_s + text);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(600, 12));
        const FillLightLevel chosen = level;
        connect(button, &QPushButton::clicked, this, [this, chosen] { setFillLight(chosen); });
        fillButtons_.append(button);
        fillRow->addWidget(button);
    }
    fillRow->addStretch();
    column->addLayout(fillRow);
    return panel;
}

void FaceLivenessSandboxScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QString primary = AppColors::primaryOf(theme).name();
    notReady_->setStyleSheet(u"QPushButton { color: white; background: rgba(255,255,255,0.12); border: 1px solid "
                             u"rgba(255,255,255,0.35); border-radius: 8px; padding: 9px 14px; }"
                             u"QPushButton[primary=\"true\"] { background: %1; border: none; }"
                             u"QPushButton:disabled { color: rgba(255,255,255,0.4); background: rgba(255,255,255,0.06); }"_s.arg(primary));
    modeButton_->setIcon(glyphIcon(kTuneGlyph, AppColors::textPrimary(theme), 22));
    theme_->markApplied();
    refresh();
}

void FaceLivenessSandboxScreen::refresh()
{
    stage_->showFrame = cameraReady_;
    stage_->colour = statusColor_;
    stage_->progress = session_.overallProgress();
    stage_->fill = fillLightColor(fillLight_);
    stage_->update();
    notReady_->setVisible(!cameraReady_);
    if (cameraError_)
        notReadyText_->setText(*cameraError_);
    else
        notReadyText_->setText(u"Đang tải camera..."_s);
    notReadyText_->setFixedHeight(notReadyText_->heightForWidth(notReadyText_->width()));
    stillButton_->setEnabled(!engineUnavailable_);
    reopenButton_->setEnabled(!engineUnavailable_);

    badge_->setText(badgeText());
    modeName_->setText(livenessModeName(mode_));
    instructionLabel_->setText(instruction_);
    double shown = session_.overallProgress();
    if (stepProgress_ > 0)
        shown = stepProgress_;
    progress_->setValue(static_cast<int>(std::lround(shown * 1000)));
    QColor bar = statusColor_;
    if (isWhiteAt(statusColor_, 0.6))
        bar = QColor(kBlueAccent);
    progress_->setStyleSheet(u"QProgressBar { background: rgba(255,255,255,0.15); border: none; border-radius: 3px; }"
                             u"QProgressBar::chunk { background: %1; border-radius: 3px; }"_s.arg(bar.name(QColor::HexArgb)));
    panel_->setStyleSheet(u"#livenessPanel { background: rgba(17,24,39,0.86); border: 1px solid %1; border-radius: 16px; }"_s.arg(
        statusColor_.name(QColor::HexArgb)));
    const QList<bool> met{lastQuality_ && lastQuality_->hasFace && !lastQuality_->multipleFaces,
                          lastQuality_ && lastQuality_->centered, lastQuality_ && lastQuality_->distanceOk,
                          lastQuality_ && lastQuality_->lightingOk};
    static const QStringList names{u"Khuôn mặt"_s, u"Đúng tâm"_s, u"Khoảng cách"_s, u"Ánh sáng"_s};
    for (int i = 0; i < checks_.size(); ++i) {
        const QColor colour = met[i] ? QColor(kLivenessGreen) : whiteAt(0.55);
        const QChar mark = met[i] ? QChar(kCheckedGlyph) : QChar(kUncheckedGlyph);
        checks_[i]->setTextFormat(Qt::RichText);
        // The check's own fixed name after a mark of the icon font: no outside text goes into this label.
        checks_[i]->setText(u"<span style=\"font-family:'%1'; font-size:14px;\">%2</span> %3"_s.arg(
            iconGlyphFont(14).family(), QString(mark), names[i]));
        checks_[i]->setProperty("met", met[i]);
        QPalette palette = checks_[i]->palette();
        palette.setColor(QPalette::WindowText, colour);
        checks_[i]->setPalette(palette);
    }
    for (int i = 0; i < fillButtons_.size(); ++i) {
        const bool chosen = static_cast<int>(fillLight_) == i;
        fillButtons_[i]->setChecked(chosen);
        fillButtons_[i]->setStyleSheet(chosen ? u"QPushButton { color: #111827; background: white; border: none; "
                                                u"border-radius: 12px; padding: 4px 12px; }"_s
                                              : u"QPushButton { color: white; background: rgba(255,255,255,0.12); "
                                                u"border: none; border-radius: 12px; padding: 4px 12px; }"_s);
    }
}

void FaceLivenessSandboxScreen::setFillLight(FillLightLevel level)
{
    fillLight_ = level;
    refresh();
}

void FaceLivenessSandboxScreen::startCamera()
{
    frameTimer_->stop();
    camera_.reset();
    cameraReady_ = false;
    cameraError_.reset();
    finished_ = false;
    instruction_ = u"Đang kết nối camera..."_s;
    refresh();
    // Without a usable engine no frame can be judged: say why instead of opening the camera.
    std::shared_ptr<FaceLivenessIdentity> identity;
    if (deps_.identity)
        identity = deps_.identity();
    if (identity) {
        const FaceEngineAvailability availability = identity->engine().availability();
        if (!availability.available) {
            engineUnavailable_ = faceEngineUnavailableText(availability);
            cameraError_ = engineUnavailable_;
            instruction_ = u"Camera không khả dụng"_s;
            refresh();
            return;
        }
    }
    engineUnavailable_.reset();
    std::shared_ptr<platform::CameraCaptureService> camera;
    if (deps_.camera)
        camera = deps_.camera();
    QString failure;
    if (!camera || !camera->isAvailable())
        failure = u"camera service unavailable"_s;
    else if (!camera->hasCamera())
        failure = u"no camera on this machine"_s;
    if (failure.isEmpty()) {
        QPointer<FaceLivenessSandboxScreen> self(this);
        platform::CameraCallbacks callbacks;
        callbacks.frame = [self](const QImage& frame) {
            if (!self)
                return;
            self->latestFrame_ = frame;
            self->stage_->frame = frame;
            self->stage_->update();
        };
        callbacks.failed = [self](const QString& error) {
            if (self)
                self->stopCamera(error);
        };
        camera_ = camera->open(std::move(callbacks));
        if (!camera_)
            failure = u"the camera could not be opened"_s;
    }
    if (!failure.isEmpty()) {
        stopCamera(failure);
        return;
    }
    cameraReady_ = true;
    instruction_ = livenessInstruction(session_.currentAction());
    refresh();
    speakInstruction(instruction_);
    frameTimer_->start();
}

void FaceLivenessSandboxScreen::stopCamera(const std::optional<QString>& error)
{
    frameTimer_->stop();
    camera_.reset();
    latestFrame_ = QImage();
    stage_->frame = QImage();
    cameraReady_ = false;
    if (error) {
        logLine(u"⚠️ Không thể mở camera trực tiếp: "_s + *error);
        cameraError_ = u"Không thể mở camera trên thiết bị hoặc trình duyệt chưa cấp quyền.\nBạn có thể bấm "
                       u"\"Kiểm tra bằng tệp ảnh\" để thử nghiệm thuật toán."_s;
        instruction_ = u"Camera không khả dụng"_s;
    }
    refresh();
}

void FaceLivenessSandboxScreen::captureAndProcessFrame()
{
    if (busy_ || !cameraReady_ || finished_ || latestFrame_.isNull())
        return;
    busy_ = true;
    // Each camera frame is judged once: a tick without a new frame waits for the next one.
    QImage frame = latestFrame_;
    latestFrame_ = QImage();
    if (std::max(frame.width(), frame.height()) > kFrameLongestEdge)
        frame = frame.scaled(kFrameLongestEdge, kFrameLongestEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    processFrame(std::move(frame));
}

QCoro::Task<void> FaceLivenessSandboxScreen::processFrame(QImage frame)
{
    QPointer<FaceLivenessSandboxScreen> self(this);
    try {
        co_await analyzeFrame(std::move(frame));
    } catch (const std::exception& error) {
        logLine(u"Liveness frame error: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    busy_ = false;
    emit frameProcessed();
}

void FaceLivenessSandboxScreen::showQuality(const FrameQuality& quality)
{
    lastQuality_ = quality;
}

QCoro::Task<void> FaceLivenessSandboxScreen::analyzeFrame(QImage frame)
{
    std::shared_ptr<FaceLivenessIdentity> identity;
    if (deps_.identity)
        identity = deps_.identity();
    if (!identity)
        co_return;
    QPointer<FaceLivenessSandboxScreen> self(this);
    FaceEngine& engine = identity->engine();
    QImage picture = frame;
    const QList<DetectedFace> faces = co_await engine.detect(std::move(picture));
    if (!self)
        co_return;
    FaceRoiQuality brightness;
    if (!faces.isEmpty()) {
        QImage crop = frame;
        DetectedFace first = faces.first();
        brightness = co_await engine.faceBrightness(std::move(crop), std::move(first));
        if (!self)
            co_return;
    }
    const FrameQuality quality = FrameQuality::evaluate(faces, frame.width(), frame.height(), brightness.tooDark,
                                                        brightness.tooBright, brightness.backlit);
    if (!quality.isValid()) {
        showQuality(quality);
        if (quality.multipleFaces)
            statusColor_ = QColor(kLivenessRed);
        else
            statusColor_ = whiteAt(0.6);
        instruction_ = quality.message.value_or(u"Căn chỉnh mặt vào khung"_s);
        session_.updateFrame(FacePose::fromLandmarks(faces.value(0).landmarks), quality);
        stepProgress_ = session_.stepProgress();
        refresh();
        co_return;
    }
    const bool completedStep = session_.updateFrame(FacePose::fromLandmarks(faces.first().landmarks), quality);
    showQuality(quality);
    statusColor_ = QColor(kBlueAccent);
    if (!completedStep) {
        instruction_ = livenessInstruction(session_.currentAction());
        stepProgress_ = session_.stepProgress();
        refresh();
        co_return;
    }
    if (!session_.isComplete()) {
        instruction_ = livenessInstruction(session_.currentAction());
        stepProgress_ = session_.stepProgress();
        refresh();
        speakInstruction(instruction_);
        co_return;
    }
    instruction_ = u"Đang kiểm tra PAD và so khớp danh tính..."_s;
    stepProgress_ = 0;
    refresh();
    co_await finalizeVerification(frame, faces.first(), true);
}

QCoro::Task<void> FaceLivenessSandboxScreen::finalizeVerification(QImage picture, DetectedFace face, bool camera)
{
    std::shared_ptr<FaceLivenessIdentity> identity;
    if (deps_.identity)
        identity = deps_.identity();
    if (!identity)
        co_return;
    QPointer<FaceLivenessSandboxScreen> self(this);
    FaceEngine& engine = identity->engine();
    IdentityMatch match;
    try {
        QImage forEmbedding = picture;
        DetectedFace one = face;
        const std::vector<float> embedding = co_await engine.embed(std::move(forEmbedding), std::move(one));
        const QList<std::vector<float>> templates = co_await identity->getMyTemplates();
        match = matchIdentity(embedding, templates);
    } catch (const std::exception& error) {
        match = IdentityMatch{IdentityMatchStatus::error, std::nullopt,
                              u"Lỗi trích xuất vector khuôn mặt: "_s + QString::fromUtf8(error.what())};
    }
    if (!self)
        co_return;
    PadEvaluationResult pad;
    if (camera) {
        try {
            QImage forPad = picture;
            DetectedFace one = face;
            pad = co_await engine.evaluatePad(std::move(forPad), std::move(one));
        } catch (const std::exception& error) {
            logLine(u"ℹ️ PAD check error: "_s + QString::fromUtf8(error.what()));
            pad = PadEvaluationResult::notEvaluated();
        }
        if (!self)
            co_return;
        if (pad.status == PadStatus::failed)
            match.message = u"Phát hiện nghi vấn giả mạo khuôn mặt qua mô hình PAD (MiniFASNet)."_s;
    }
    const MicroDateTime now = deps_.now();
    LivenessVerificationVerdict verdict;
    verdict.verificationId = session_.id;
    verdict.mode = session_.mode;
    verdict.challengePassed = camera && session_.isComplete();
    verdict.padStatus = pad.status;
    verdict.padScore = pad.score;
    verdict.identityStatus = match.status;
    verdict.similarity = match.similarity;
    verdict.userId = identity->userId();
    if (camera)
        verdict.completedChallenges = session_.completedActions;
    verdict.duration = now - session_.createdAt;
    verdict.message = match.message;
    verdict.timestamp = now;
    verdict.clientSessionNonce = u"nonce_"_s + QString::number(now.microsecondsSinceEpoch() / 1000);
    verdict.isLiveCamera = camera;

    finished_ = verdict.isVerified();
    statusColor_ = livenessVerdictColor(verdict);
    if (verdict.isVerified())
        instruction_ = u"Xác thực thành công!"_s;
    else
        instruction_ = verdict.message.value_or(overallStatusTitle(verdict));
    refresh();
    showResultDialog(verdict);
}

void FaceLivenessSandboxScreen::showResultDialog(const LivenessVerificationVerdict& verdict)
{
    if (dialog_)
        dialog_->deleteLater();
    QPointer<FaceLivenessSandboxScreen> self(this);
    FaceLivenessResultDialog::Hooks hooks;
    hooks.retry = [self] {
        if (self)
            self->restartSession(self->mode_);
    };
    hooks.submit = [self](bool verified) {
        if (!self)
            return;
        SnackBarLook look;
        if (verified) {
            look.background = QColor(kLivenessGreen);
            SnackBarOverlay::show(self, u"✨ Gửi kết quả xác thực hợp lệ tới HRMS (Giả lập thành công)!"_s, 3000, look);
        } else {
            look.background = QColor(kLivenessRed);
            SnackBarOverlay::show(self, u"⚠️ Kết quả xác thực KHÔNG ĐẠT, HRMS từ chối chấm công / duyệt đơn."_s, 3000, look);
        }
    };
    hooks.fetchLocation = [self] {
        if (self)
            self->fetchLocationQuick();
    };
    hooks.snapshotChanged = [self](const std::optional<AttendanceLocationSnapshot>& snapshot) {
        if (self)
            self->locationSnapshot_ = snapshot;
    };
    hooks.copyText = deps_.copyText;
    dialog_ = new FaceLivenessResultDialog(verdict, deps_.location, sessionToken_, locationSnapshot_, std::move(hooks), this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->open();
    emit verdictShown();
}

void FaceLivenessSandboxScreen::testWithImageFile()
{
    if (engineUnavailable_)
        return;
    runStillTest();
}

QCoro::Task<void> FaceLivenessSandboxScreen::runStillTest()
{
    if (!deps_.pickImage)
        co_return;
    QPointer<FaceLivenessSandboxScreen> self(this);
    try {
        const std::optional<QByteArray> bytes = co_await deps_.pickImage(this);
        if (!self || !bytes || bytes->isEmpty())
            co_return;
        QByteArray data = *bytes;
        QImage picture = co_await decodeImageBounded(std::move(data), kFrameLongestEdge);
        if (!self)
            co_return;
        std::shared_ptr<FaceLivenessIdentity> identity;
        if (deps_.identity)
            identity = deps_.identity();
        if (!identity)
            co_return;
        QImage forDetection = picture;
        const QList<DetectedFace> faces = co_await identity->engine().detect(std::move(forDetection));
        if (!self)
            co_return;
        if (faces.isEmpty()) {
            SnackBarLook look;
            look.background = QColor(kLivenessOrange);
            SnackBarOverlay::show(this, u"Không tìm thấy khuôn mặt trong ảnh."_s, 4000, look);
            co_return;
        }
        co_await finalizeVerification(picture, faces.first(), false);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        SnackBarLook look;
        look.background = QColor(kLivenessRed);
        SnackBarOverlay::show(this, u"Lỗi phân tích ảnh: "_s + QString::fromUtf8(error.what()), 4000, look);
    }
}

void FaceLivenessSandboxScreen::restartSession(LivenessMode mode)
{
    mode_ = mode;
    session_ = newSession(mode);
    finished_ = false;
    lastQuality_.reset();
    stepProgress_ = 0;
    statusColor_ = whiteAt(0.7);
    instruction_ = livenessInstruction(session_.currentAction());
    locationSnapshot_.reset();
    ++sessionToken_;
    refresh();
    speakInstruction(instruction_);
}

void FaceLivenessSandboxScreen::speakInstruction(const QString& text)
{
    if (!deps_.speak)
        return;
    [](std::function<QCoro::Task<MessageSpeechResult>(QString)> speak, QString line) -> QCoro::Task<void> {
        try {
            co_await speak(std::move(line));
        } catch (...) {
            // Reading aloud is a help, never a reason to stop the check.
        }
    }(deps_.speak, text);
}

QCoro::Task<void> FaceLivenessSandboxScreen::fetchLocationQuick()
{
    if (locating_)
        co_return;
    QPointer<FaceLivenessSandboxScreen> self(this);
    locating_ = true;
    if (dialog_)
        dialog_->setLocating(true);
    std::shared_ptr<AttendanceLocationService> location = deps_.location;
    std::optional<AttendanceLocationSnapshot> snapshot;
    QString failure;
    try {
        snapshot = co_await location->capture();
    } catch (const AttendanceLocationException& error) {
        if (error.failure() == AttendanceLocationFailure::denied)
            failure = u"Bạn chưa cho phép truy cập vị trí"_s;
        else
            failure = u"Không lấy được vị trí GPS: "_s + toString(error.failure());
    } catch (const std::exception& error) {
        failure = u"Lỗi lấy vị trí: "_s + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    locating_ = false;
    if (snapshot)
        locationSnapshot_ = snapshot;
    if (dialog_) {
        dialog_->setLocating(false);
        dialog_->setSnapshot(locationSnapshot_);
    }
    if (!failure.isEmpty()) {
        QWidget* over = this;
        if (dialog_)
            over = dialog_;
        SnackBarOverlay::show(over, failure, 2000);
    }
}

} // namespace zv
