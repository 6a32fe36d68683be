#include "features/calls/call_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "features/calls/call_button.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_sample_pictures.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kControlGlyph = 28;
constexpr int kControlDisc = kControlGlyph + 2 * 16;
const QColor kInactiveFill(255, 255, 255, 61); // white at alpha 0.24

// A picture clipped to a circle or a rounded box, with a border.
class FramedPicture : public QWidget
{
public:
    FramedPicture(callsample::Picture picture, qreal radius, QColor border, int borderWidth, QWidget* parent)
        : QWidget(parent), picture_(picture), radius_(radius), border_(border), borderWidth_(borderWidth)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(borderWidth_ / 2.0, borderWidth_ / 2.0, -borderWidth_ / 2.0,
                                                  -borderWidth_ / 2.0);
        const qreal radius = radius_ < 0 ? box.width() / 2 : radius_;
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        painter.fillPath(clip, Qt::black);
        if (image_.size() != size())
            image_ = callsample::picture(picture_, size());
        painter.setClipPath(clip);
        painter.drawImage(box, image_, QRectF(image_.rect()));
        painter.setClipping(false);
        painter.setPen(QPen(border_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(clip);
    }

private:
    callsample::Picture picture_;
    qreal radius_;
    QColor border_;
    int borderWidth_;
    QImage image_;
};

// The control panel: the app background at alpha 0.8 with rounded top corners.
class ControlPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppColors::background(WidgetTheme::of(this));
        fill.setAlphaF(0.8);
        QPainterPath path;
        const QRectF box(rect());
        path.addRoundedRect(box.adjusted(0, 0, 0, 32), 32, 32);
        painter.setClipRect(box);
        painter.fillPath(path, fill);
    }
};

} // namespace

CallScreen::CallScreen(bool videoOn, QString callerName, std::function<void()> close, QWidget* parent)
    : QWidget(parent), videoOn_(videoOn), close_(std::move(close))
{
    setObjectName(u"CallScreen"_s);
    // Set when the state is made: the camera starts on.
    isCameraOff_ = false;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 16, 12, 8);
    down_ = callBarButton(callglyph::arrowDown, u"call_sample_down"_s, u"Thu nhỏ"_s, 28, this);
    addPerson_ = callBarButton(callglyph::personAdd, u"call_sample_add_person"_s, u"Thêm người"_s, 28, this);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = new QLabel(callerName, this);
    name_->setObjectName(u"call_sample_name"_s);
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    time_ = new QLabel(u"00:45"_s, this);
    time_->setObjectName(u"call_sample_time"_s);
    time_->setTextFormat(Qt::PlainText);
    time_->setAlignment(Qt::AlignCenter);
    titles->addWidget(name_);
    titles->addWidget(time_);
    header->addWidget(down_);
    header->addLayout(titles, 1);
    header->addWidget(addPerson_);
    column->addLayout(header);

    column->addStretch(1);
    auto* portrait = new FramedPicture(callsample::Picture::person, -1, QColor(255, 255, 255, 128), 4, this);
    portrait->setObjectName(u"call_sample_portrait"_s);
    portrait->setFixedSize(150, 150);
    column->addWidget(portrait, 0, Qt::AlignHCenter);
    column->addStretch(1);

    panel_ = new ControlPanel(this);
    panel_->setObjectName(u"call_sample_panel"_s);
    auto* controls = new QHBoxLayout(panel_);
    controls->setContentsMargins(24, 28, 24, 36);
    speaker_ = new CallButton(callglyph::volumeUp, kControlDisc, kControlGlyph, panel_);
    speaker_->setObjectName(u"call_sample_speaker"_s);
    camera_ = new CallButton(callglyph::videocam, kControlDisc, kControlGlyph, panel_);
    camera_->setObjectName(u"call_sample_camera"_s);
    microphone_ = new CallButton(callglyph::mic, kControlDisc, kControlGlyph, panel_);
    microphone_->setObjectName(u"call_sample_microphone"_s);
    end_ = new CallButton(callglyph::callEnd, kControlDisc, kControlGlyph, panel_);
    end_->setObjectName(u"call_sample_end"_s);
    end_->setAccessibleName(u"Kết thúc"_s);
    for (CallButton* control : {speaker_, camera_, microphone_, end_}) {
        controls->addStretch(1);
        controls->addWidget(control);
    }
    controls->addStretch(1);
    column->addWidget(panel_);

    preview_ = new FramedPicture(callsample::Picture::preview, 12, Qt::white, 2, this);
    preview_->setObjectName(u"call_sample_preview"_s);
    preview_->setFixedSize(100, 150);

    connect(down_, &QToolButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    connect(end_, &QAbstractButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    connect(speaker_, &QAbstractButton::clicked, this, [this] {
        speakerOn_ = !speakerOn_;
        refreshControls();
    });
    connect(camera_, &QAbstractButton::clicked, this, [this] { setVideoEnabled(!isVideoEnabled()); });
    connect(microphone_, &QAbstractButton::clicked, this, [this] {
        muted_ = !muted_;
        refreshControls();
    });
    applyTheme();
    refreshControls();
}

bool CallScreen::isActive(const CallButton* control)
{
    return control && control->fill() == QColor(Qt::white);
}

void CallScreen::setVideoEnabled(bool enabled)
{
    isCameraOff_ = !enabled;
    refreshControls();
}

void CallScreen::refreshControls()
{
    const auto dress = [](CallButton* control, bool active) {
        control->setColors(active ? QColor(Qt::white) : kInactiveFill, active ? QColor(Qt::black) : QColor(Qt::white));
    };
    speaker_->setGlyph(speakerOn_ ? callglyph::volumeUp : callglyph::volumeOff);
    speaker_->setAccessibleName(speakerOn_ ? u"Loa ngoài"_s : u"Tắt loa"_s);
    dress(speaker_, speakerOn_);
    camera_->setGlyph(isVideoEnabled() ? callglyph::videocam : callglyph::videocamOff);
    camera_->setAccessibleName(isVideoEnabled() ? u"Tắt camera"_s : u"Bật camera"_s);
    dress(camera_, isVideoEnabled());
    microphone_->setGlyph(muted_ ? callglyph::micOff : callglyph::mic);
    microphone_->setAccessibleName(muted_ ? u"Bật mic"_s : u"Tắt mic"_s);
    dress(microphone_, !muted_);
    end_->setColors(callcolor::hangUp, Qt::white);
    preview_->setVisible(isVideoEnabled());
    placePreview();
}

void CallScreen::placePreview()
{
    preview_->move(width() - 16 - preview_->width(), height() - 160 - preview_->height());
    preview_->raise();
}

void CallScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    background_ = QImage();
    placePreview();
}

void CallScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyTheme();
}

void CallScreen::applyTheme()
{
    const AppTextScaler scaler = WidgetTheme::textScaler();
    name_->setFont(AppTypography::headlineMedium().withWeight(700).toFont(scaler));
    name_->setStyleSheet(u"color: white;"_s);
    time_->setFont(AppTypography::bodyMedium().toFont(scaler));
    time_->setStyleSheet(u"color: rgba(255, 255, 255, 179);"_s);
    panel_->update();
}

void CallScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (background_.size() != size() && !size().isEmpty())
        background_ = callsample::blurred(callsample::picture(callsample::Picture::background, size()), 10);
    painter.drawImage(0, 0, background_);
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}

} // namespace zv
