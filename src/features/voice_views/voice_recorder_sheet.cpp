#include "features/voice_views/voice_recorder_sheet.h"

#include "core/matrix/voice/voice_message_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/voice_views/live_waveform_painter.h"
#include "features/voice_views/voice_glyphs.h"
#include "features/voice_views/voice_view_format.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kSheetRed(0xEF4444);
const QColor kSheetAmber(0xF59E0B);
const QColor kSheetSlate(0x64748B);

} // namespace

// The 72 px box of live levels (or the start failure's text).
class VoiceRecorderSheet::WaveformBox : public QWidget
{
public:
    explicit WaveformBox(VoiceRecorderSheet* sheet) : QWidget(sheet), sheet_(sheet)
    {
        setObjectName(u"voice_recorder_waveform"_s);
        setFixedHeight(kWaveformHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        const bool recording = sheet_->recorderState_ == VoiceRecordingState::recording;
        QColor fill = theme.isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8);
        QColor border = recording ? QColor(0xEF, 0x44, 0x44, 110) : theme.border;
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(frame, 14, 14);
        if (sheet_->startFailed_) {
            painter.setPen(theme.mutedText);
            painter.setFont(WidgetTheme::font(400, 13));
            painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                u"Vui lòng cấp quyền truy cập micro để ghi âm."_s);
            return;
        }
        const std::vector<double>& values = sheet_->review_ ? sheet_->review_->waveform : sheet_->samples_;
        const bool dimmed = !recording && !sheet_->review_;
        const qreal phase = sheet_->pulse_ ? sheet_->pulse_->currentValue().toReal() : 0;
        LiveWaveformPainter::paint(painter, QRectF(rect()).adjusted(12, 0, -12, 0), values, sheet_->accentColor(),
            dimmed, phase);
    }

private:
    VoiceRecorderSheet* sheet_;
};

// An icon in a circle with its label underneath; filled ones on a solid disc with a white icon.
class VoiceRecorderSheet::CircleButton : public QAbstractButton
{
public:
    CircleButton(char16_t glyph, const QString& label, QColor color, bool filled, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph), color_(color), filled_(filled)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(72, 78);
    }

    void setGlyph(char16_t glyph, const QString& label)
    {
        glyph_ = glyph;
        setText(label);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4);
        const QRectF circle((width() - 52) / 2.0, 2, 52, 52);
        QColor disc = color_;
        if (!filled_)
            disc.setAlphaF(0.14f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(circle);
        drawIconGlyph(painter, circle, glyph_, filled_ ? QColor(Qt::white) : color_, 22);
        painter.setPen(WidgetTheme::of(this).text);
        painter.setFont(WidgetTheme::font(500, 11));
        painter.drawText(QRectF(0, circle.bottom() + 4, width(), 18), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    char16_t glyph_;
    QColor color_;
    bool filled_;
};

VoiceRecorderSheet::VoiceRecorderSheet(SendCallback onSend, std::function<void()> onPickFile, bool showPickFile,
    QWidget* parent, VoiceMessageService* service)
    : QWidget(parent)
    , onSend_(std::move(onSend))
    , onPickFile_(std::move(onPickFile))
    , showPickFile_(showPickFile)
    , service_(service ? service : &VoiceMessageService::instance())
{
    setObjectName(u"voice_recorder_sheet"_s);
    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(2200);
    pulse_->setKeyValueAt(0, 0.0);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setKeyValueAt(1, 0.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] {
        if (dot_)
            dot_->update();
        if (waveform_ && samples_.empty() && !review_)
            waveform_->update();
    });
    pulse_->start();

    connect(service_, &VoiceMessageService::stateChanged, this, [this](VoiceRecordingState state) {
        if (!isShown())
            return;
        recorderState_ = state;
        refresh();
    });
    connect(service_, &VoiceMessageService::durationChanged, this, [this](qint64 elapsed) {
        if (!isShown())
            return;
        elapsedMs_ = elapsed;
        refresh();
    });
    connect(service_, &VoiceMessageService::amplitudeChanged, this, [this](double level) {
        if (!isShown())
            return;
        samples_.push_back(level);
        if (samples_.size() > size_t(kLiveSamples))
            samples_.erase(samples_.begin(), samples_.end() - kLiveSamples);
        refresh();
    });
    connect(service_, &VoiceMessageService::autoStoppedRecording, this, [this](const VoiceMessageInfo& info) {
        if (!isShown() || sending_ || finishing_)
            return;
        gate_.invalidate();
        review_ = info;
        finishing_ = false;
        refresh();
        showMessage(u"Đã đạt giới hạn 5 phút. Bạn có thể nghe lại hoặc gửi bản ghi."_s);
    });
    build();
    refresh();
}

VoiceRecorderSheet::~VoiceRecorderSheet()
{
    closed_ = true;
    gate_.invalidate();
    const VoiceRecordingState state = service_->state();
    if (generation_ && (state == VoiceRecordingState::recording || state == VoiceRecordingState::paused))
        runVoiceViewAction(service_->cancelRecording(generation_), u"VoiceRecorderSheet"_s);
    service_->invalidatePendingRecordingResult();
    pulse_->stop();
    disconnect(service_, nullptr, this, nullptr);
}

VoiceRecorderSheet* VoiceRecorderSheet::show(QWidget* page, SendCallback onSend, std::function<void()> onPickFile,
    bool showPickFile, VoiceMessageService* service)
{
    auto* sheet = new DraggableSheet(page, DraggableSheetSize{}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(u"voice_recorder_bottom_sheet"_s);
    auto* content = new VoiceRecorderSheet(std::move(onSend), std::move(onPickFile), showPickFile, sheet->content(),
        service);
    content->host_ = sheet;
    QPointer<VoiceRecorderSheet> weak(content);
    sheet->setDismissGuard([weak] { return !weak || weak->mayDismiss(); });
    sheet->setContent(content);
    sheet->fitPanelToContent();
    QPointer<DraggableSheet> host(sheet);
    new ThemeChangeWatcher(content, [host, content] {
        if (host)
            host->setPanelColor(AppColors::surface(WidgetTheme::of(content)));
        content->refresh();
    });
    // Dismissed by the user: the panel goes with its sheet, and its closing steps run in its destructor.
    connect(sheet, &DraggableSheet::closed, content, [content] {
        if (!content->closed_) {
            content->closed_ = true;
            emit content->finished();
        }
    });
    return content;
}

QColor VoiceRecorderSheet::primary() const
{
    return AppColors::primaryOf(WidgetTheme::of(this));
}

QColor VoiceRecorderSheet::accentColor() const
{
    return recorderState_ == VoiceRecordingState::recording ? kSheetRed : primary();
}

QString VoiceRecorderSheet::titleText() const
{
    if (startFailed_)
        return u"Chưa cấp quyền micro"_s;
    if (sending_)
        return u"Đang gửi tin nhắn thoại..."_s;
    if (finishing_)
        return u"Đang chuẩn bị gửi — vẫn có thể hủy"_s;
    if (!review_ && recorderState_ == VoiceRecordingState::paused)
        return u"Đang tạm dừng"_s;
    if (!review_ && recorderState_ == VoiceRecordingState::recording)
        return u"Đang ghi âm..."_s;
    if (!review_)
        return u"Tin nhắn thoại"_s;
    return u"Đã ghi âm xong — sẵn sàng gửi"_s;
}

QString VoiceRecorderSheet::timerText() const
{
    return formatVoiceClock(review_ ? review_->durationMs : elapsedMs_);
}

void VoiceRecorderSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);

    // The small drag handle on top of the panel.
    handle_ = new QWidget(this);
    handle_->setObjectName(u"voice_recorder_handle"_s);
    handle_->setFixedSize(40, 4);
    column->addWidget(handle_, 0, Qt::AlignHCenter);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    dot_ = new QWidget(this);
    dot_->setFixedSize(10, 10);
    titleRow->addStretch(1);
    titleRow->addWidget(dot_);
    title_ = new QLabel(this);
    title_->setObjectName(u"voice_recorder_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(600, 16));
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    timer_ = new QLabel(this);
    timer_->setObjectName(u"voice_recorder_timer"_s);
    timer_->setAlignment(Qt::AlignCenter);
    QFont timerFont = WidgetTheme::font(700, 34);
    timer_->setFont(timerFont);
    column->addWidget(timer_);

    waveform_ = new WaveformBox(this);
    column->addWidget(waveform_);

    auto* actionsHost = new QWidget(this);
    actions_ = new QStackedLayout(actionsHost);

    failedActions_ = new QWidget(actionsHost);
    auto* failedRow = new QHBoxLayout(failedActions_);
    retry_ = new QPushButton(glyphIcon(voiceglyph::mic, Qt::white, 20), u"Thử cấp quyền & ghi âm lại"_s,
        failedActions_);
    retry_->setObjectName(u"voice_recorder_retry"_s);
    failedRow->addStretch(1);
    failedRow->addWidget(retry_);
    failedRow->addStretch(1);
    actions_->addWidget(failedActions_);

    recordingActions_ = new QWidget(actionsHost);
    auto* recordingRow = new QHBoxLayout(recordingActions_);
    recordingRow->setSpacing(12);
    cancel_ = new CircleButton(voiceglyph::deleteIcon, u"Hủy"_s, kSheetSlate, false, recordingActions_);
    cancel_->setObjectName(u"voice_recorder_cancel"_s);
    pause_ = new CircleButton(voiceglyph::pause, u"Tạm dừng"_s, kSheetAmber, false, recordingActions_);
    pause_->setObjectName(u"voice_recorder_pause"_s);
    stop_ = new CircleButton(voiceglyph::stop, u"Dừng"_s, kSheetRed, false, recordingActions_);
    stop_->setObjectName(u"voice_recorder_stop"_s);
    sendAtOnce_ = new CircleButton(voiceglyph::send, u"Gửi ngay"_s, primary(), true, recordingActions_);
    sendAtOnce_->setObjectName(u"voice_recorder_send_now"_s);
    recordingRow->addStretch(1);
    for (QWidget* button : {static_cast<QWidget*>(cancel_), static_cast<QWidget*>(pause_),
             static_cast<QWidget*>(stop_), static_cast<QWidget*>(sendAtOnce_)})
        recordingRow->addWidget(button);
    recordingRow->addStretch(1);
    actions_->addWidget(recordingActions_);

    reviewActions_ = new QWidget(actionsHost);
    auto* reviewRow = new QHBoxLayout(reviewActions_);
    reviewRow->setSpacing(12);
    rerecord_ = new QPushButton(u"Ghi lại"_s, reviewActions_);
    rerecord_->setObjectName(u"voice_recorder_rerecord"_s);
    rerecord_->setFlat(true);
    sendReview_ = new QPushButton(u"Gửi tin nhắn thoại"_s, reviewActions_);
    sendReview_->setObjectName(u"voice_recorder_send"_s);
    reviewRow->addWidget(rerecord_, 1);
    reviewRow->addWidget(sendReview_, 1);
    actions_->addWidget(reviewActions_);
    column->addWidget(actionsHost);

    if (showPickFile_) {
        divider_ = new QWidget(this);
        divider_->setObjectName(u"voice_recorder_divider"_s);
        divider_->setFixedHeight(1);
        column->addWidget(divider_);
        pickFile_ = new QPushButton(u"Chọn tệp âm thanh có sẵn từ máy"_s, this);
        pickFile_->setObjectName(u"voice_recorder_pick_file"_s);
        pickFile_->setFlat(true);
        column->addWidget(pickFile_);
    }

    bindAction(retry_, &VoiceRecorderSheet::beginRecording);
    bindAction(cancel_, &VoiceRecorderSheet::cancelAndClose);
    bindAction(pause_, &VoiceRecorderSheet::togglePause);
    bindAction(stop_, &VoiceRecorderSheet::stopAndReview);
    bindAction(sendAtOnce_, &VoiceRecorderSheet::sendNow);
    bindAction(rerecord_, &VoiceRecorderSheet::beginRecording);
    bindAction(sendReview_, &VoiceRecorderSheet::sendNow);
    if (pickFile_)
        bindAction(pickFile_, &VoiceRecorderSheet::pickFile);
}

void VoiceRecorderSheet::bindAction(QAbstractButton* button, QCoro::Task<void> (VoiceRecorderSheet::*action)())
{
    connect(button, &QAbstractButton::clicked, this,
        [this, action] { runVoiceViewAction((this->*action)(), u"VoiceRecorderSheet"_s); });
}

void VoiceRecorderSheet::refresh()
{
    const QColor accent = accentColor();
    const AppThemeData theme = WidgetTheme::of(this);
    title_->setText(titleText());
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, theme.text);
    title_->setPalette(titlePalette);
    timer_->setText(timerText());
    QPalette timerPalette = timer_->palette();
    timerPalette.setColor(QPalette::WindowText, accent);
    timer_->setPalette(timerPalette);

    const bool busy = isBusy();
    if (startFailed_)
        actions_->setCurrentWidget(failedActions_);
    else if (review_)
        actions_->setCurrentWidget(reviewActions_);
    else
        actions_->setCurrentWidget(recordingActions_);
    cancel_->setEnabled(!sending_);
    const bool paused = recorderState_ == VoiceRecordingState::paused;
    pause_->setGlyph(paused ? voiceglyph::play : voiceglyph::pause, paused ? u"Tiếp tục"_s : u"Tạm dừng"_s);
    pause_->setEnabled(!busy);
    stop_->setEnabled(!busy);
    sendAtOnce_->setEnabled(!busy);
    rerecord_->setEnabled(!busy);
    rerecord_->setIcon(glyphIcon(voiceglyph::refresh, primary(), 20));
    sendReview_->setEnabled(!busy);
    sendReview_->setText(sending_ ? u"Đang gửi..."_s : u"Gửi tin nhắn thoại"_s);
    sendReview_->setIcon(glyphIcon(voiceglyph::send, Qt::white, 20));
    const QString filled = u"QPushButton{background:%1;color:white;border:none;border-radius:12px;padding:10px 16px;"
                           "font-weight:600;}QPushButton:disabled{background:%2;}"_s
                               .arg(primary().name(), QColor(primary().red(), primary().green(), primary().blue(), 110)
                                                          .name(QColor::HexArgb));
    sendReview_->setStyleSheet(filled);
    retry_->setStyleSheet(filled);
    const QString plain = u"QPushButton{color:%1;border:1px solid %2;border-radius:12px;padding:10px 16px;"
                          "font-weight:600;background:transparent;}QPushButton:disabled{color:%3;}"_s
                              .arg(primary().name(), theme.border.name(), theme.mutedText.name());
    rerecord_->setStyleSheet(plain);
    if (pickFile_) {
        pickFile_->setEnabled(!busy);
        pickFile_->setIcon(glyphIcon(voiceglyph::folderOpen, primary(), 20));
        pickFile_->setStyleSheet(u"QPushButton{color:%1;border:none;padding:8px;font-weight:500;background:transparent;}"
                                 "QPushButton:disabled{color:%2;}"_s.arg(primary().name(), theme.mutedText.name()));
    }
    handle_->setStyleSheet(u"background:%1;border-radius:2px;"_s.arg(theme.mutedText.name()));
    if (divider_)
        divider_->setStyleSheet(u"background:%1;"_s.arg(theme.border.name()));
    waveform_->update();
    dot_->update();
    update();
}

void VoiceRecorderSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    // Recording starts once the panel has been drawn for the first time.
    QTimer::singleShot(0, this, [this] { runVoiceViewAction(beginRecording(), u"VoiceRecorderSheet"_s); });
}

void VoiceRecorderSheet::paintEvent(QPaintEvent*)
{
    // The title dot: red and pulsing while recording, amber while paused, else the theme's primary colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = primary();
    if (recorderState_ == VoiceRecordingState::recording) {
        color = kSheetRed;
        color.setAlphaF(float(0.4 + 0.6 * pulse_->currentValue().toReal()));
    } else if (recorderState_ == VoiceRecordingState::paused) {
        color = kSheetAmber;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(dot_->geometry()));
}

void VoiceRecorderSheet::showMessage(const QString& text)
{
    QWidget* page = host_ && host_->parentWidget() ? host_->parentWidget() : window();
    SnackBarOverlay::show(page, text, kMessageBarMs);
}

void VoiceRecorderSheet::closeSheet()
{
    if (closed_)
        return;
    closed_ = true;
    emit finished();
    if (host_)
        host_->dismiss();
    else
        close();
}

QCoro::Task<void> VoiceRecorderSheet::beginRecording()
{
    if (!isShown() || isBusy())
        co_return;
    QPointer<VoiceRecorderSheet> self(this);
    VoiceMessageService* service = service_;
    const qint64 ticket = gate_.begin();
    startFailed_ = false;
    review_.reset();
    samples_.clear();
    elapsedMs_ = 0;
    refresh();
    std::optional<qint64> generation = co_await service->startRecording();
    if (self && self->gate_.isCurrent(ticket) && self->isShown()) {
        if (!generation)
            self->startFailed_ = true;
        else
            self->generation_ = generation;
        self->refresh();
    } else if (generation) {
        co_await service->cancelRecording(generation);
    }
}

QCoro::Task<void> VoiceRecorderSheet::togglePause()
{
    if (isBusy())
        co_return;
    if (recorderState_ == VoiceRecordingState::recording)
        co_await service_->pauseRecording();
    else if (recorderState_ == VoiceRecordingState::paused)
        co_await service_->resumeRecording();
}

QCoro::Task<void> VoiceRecorderSheet::stopAndReview()
{
    if (isBusy())
        co_return;
    QPointer<VoiceRecorderSheet> self(this);
    const qint64 ticket = gate_.begin();
    finishing_ = true;
    refresh();
    std::optional<VoiceMessageInfo> recording = co_await service_->stopRecording();
    if (!self || !self->gate_.isCurrent(ticket) || !self->isShown())
        co_return;
    self->finishing_ = false;
    if (!recording) {
        self->refresh();
        self->showMessage(u"Không ghi nhận được dữ liệu âm thanh."_s);
        co_return;
    }
    self->review_ = std::move(recording);
    self->refresh();
}

QCoro::Task<void> VoiceRecorderSheet::sendNow()
{
    if (isBusy())
        co_return;
    QPointer<VoiceRecorderSheet> self(this);
    const qint64 ticket = gate_.begin();
    std::optional<VoiceMessageInfo> recording = review_;
    if (!recording) {
        finishing_ = true;
        refresh();
        recording = co_await service_->stopRecording();
    }
    if (!self || !self->gate_.isCurrent(ticket) || !self->isShown())
        co_return;
    if (!recording || recording->bytes.isEmpty()) {
        self->finishing_ = false;
        self->refresh();
        self->showMessage(u"Bản ghi âm rỗng, vui lòng thử lại."_s);
        co_return;
    }
    self->finishing_ = false;
    self->sending_ = true;
    self->refresh();
    SendCallback send = self->onSend_;
    std::exception_ptr failure;
    try {
        if (send)
            co_await send(*recording);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isShown())
        co_return;
    if (failure) {
        // A failed send keeps the clip: the panel stays in review with it, and Send tries the same clip again.
        self->sending_ = false;
        self->review_ = std::move(recording);
        self->refresh();
        co_return;
    }
    self->closeSheet();
}

QCoro::Task<void> VoiceRecorderSheet::cancelAndClose()
{
    QPointer<VoiceRecorderSheet> self(this);
    gate_.invalidate();
    co_await service_->cancelRecording(generation_);
    if (self && self->isShown())
        self->closeSheet();
}

QCoro::Task<void> VoiceRecorderSheet::pickFile()
{
    QPointer<VoiceRecorderSheet> self(this);
    gate_.invalidate();
    co_await service_->cancelRecording(generation_);
    if (!self || !self->isShown())
        co_return;
    std::function<void()> pick = self->onPickFile_;
    self->closeSheet();
    if (pick)
        pick();
}

} // namespace zv
