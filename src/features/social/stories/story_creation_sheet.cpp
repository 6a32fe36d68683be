#include "features/social/stories/story_creation_sheet.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/app_colors.h"
#include "features/social/stories/story_painting.h"
#include "features/social/stories/story_rules.h"
#include "features/social/video/social_media_address.h"
#include "features/social/video/social_video_player_widget.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr const char* kSystemPrompt =
    "Bạn là trợ lý sáng tạo Tin nhanh 24h trên i-Zentrivo@QVR. Hãy viết 1 câu status thật ngắn gọn (dưới 25 từ), "
    "truyền cảm hứng tích cực, có emoji, không ngoặc kép.";

// A widget that paints through a function.
class Painted final : public QWidget
{
public:
    Painted(QWidget* parent, std::function<void(QPainter&, const QRectF&)> paint) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

// One round palette swatch; the chosen one has a white ring, a glow and a check mark.
class SwatchButton final : public QAbstractButton
{
public:
    SwatchButton(int index, QWidget* parent) : QAbstractButton(parent), index_(index)
    {
        setCheckable(true);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"gradient:%1"_s.arg(index));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& palette = StoryRules::storyGradients()[std::size_t(index_)];
        const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            QColor glow = palette[1];
            glow.setAlpha(90);
            painter.setBrush(glow);
            painter.drawEllipse(QRectF(rect()));
        }
        painter.setPen(isChecked() ? QPen(Qt::white, 2.5) : Qt::NoPen);
        painter.setBrush(storyGradient(circle, palette, true));
        painter.drawEllipse(circle);
        if (isChecked())
            glyphIcon(u"check"_s, Qt::white, 18).paint(&painter, circle.adjusted(7, 7, -7, -7).toRect());
    }

private:
    int index_;
};

// A scroll area as tall as its content wants: the sheet sizes itself to it, the page's height limiting it.
class ContentScrollArea final : public QScrollArea
{
public:
    explicit ContentScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        return widget()->sizeHint();
    }
};

QPushButton* pillButton(const QString& glyph, const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(glyphIcon(glyph, Qt::white, 18), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(600, 13));
    button->setMinimumHeight(40);
    button->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 12px; padding: 0 12px; }"
                          "QPushButton:disabled { background: %2; }"_s
                              .arg(color.name(), color.darker(140).name()));
    return button;
}

} // namespace

StoryCreationSheet* StoryCreationSheet::open(QWidget* context)
{
    return open(context, installedStoryServices());
}

StoryCreationSheet* StoryCreationSheet::open(QWidget* context, std::shared_ptr<StoryServices> services)
{
    if (!context || !services)
        return nullptr;
    const AppThemeData theme = WidgetTheme::of(context);
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{}, AppColors::surface(theme));
    sheet->setMaxPanelWidth(kMaxWidth);
    // The content scrolls when the window is too short for all of it.
    auto* scroll = new ContentScrollArea(sheet->content());
    auto* content = new StoryCreationSheet(sheet, context, std::move(services));
    scroll->setWidget(content);
    sheet->setContent(scroll);
    sheet->fitPanelToContent(DraggableSheet::Handle::shown);
    sheet->show();
    sheet->raise();
    return content;
}

StoryCreationSheet::StoryCreationSheet(DraggableSheet* sheet, QWidget* context, std::shared_ptr<StoryServices> services)
    : QWidget(sheet->content()), sheet_(sheet), context_(context), services_(std::move(services))
{
    build();
    refresh();
}

StoryCreationSheet::~StoryCreationSheet() = default;

void StoryCreationSheet::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 4, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphIcon(u"auto_stories"_s, primary, 26).pixmap(26, 26));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(WidgetTheme::plainLabel(u"Studio Tin nhanh 24h"_s, 700, 17, text, this));
    auto* line = WidgetTheme::plainLabel(u"Chia sẻ khoảnh khắc, video ngắn hoặc thông điệp nhanh tự hủy sau 24 giờ"_s,
                                         400, 12.5, secondary, this);
    line->setWordWrap(true);
    titles->addWidget(line);
    auto* close = new QToolButton(this);
    close->setIcon(glyphIcon(u"close"_s, secondary, 22));
    close->setAutoRaise(true);
    close->setToolTip(u"Đóng"_s);
    close->setAccessibleName(u"Đóng"_s);
    connect(close, &QToolButton::clicked, this, [this] { sheet_->dismiss(); });
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    mediaTab_ = new QPushButton(u"Ảnh / Video / AI"_s, this);
    textTab_ = new QPushButton(u"Tin Chữ Nền Màu"_s, this);
    for (QPushButton* tab : {mediaTab_, textTab_}) {
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(WidgetTheme::font(600, 13));
        tab->setMinimumHeight(38);
        tab->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 10px; }"
                           "QPushButton:checked { color: white; background: %3; border-color: %3; }"_s
                               .arg(text.name(), AppColors::border(theme).name(), primary.name()));
        tabs->addWidget(tab, 1);
    }
    connect(mediaTab_, &QPushButton::clicked, this, [this] { setTextMode(false); });
    connect(textTab_, &QPushButton::clicked, this, [this] { setTextMode(true); });
    column->addLayout(tabs);

    // The text tab: the preview card and the swatches.
    textPanel_ = new QWidget(this);
    auto* textColumn = new QVBoxLayout(textPanel_);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(12);
    textPreview_ = new Painted(textPanel_, [this](QPainter& painter, const QRectF& box) {
        QPainterPath card;
        card.addRoundedRect(box, 18, 18);
        painter.fillPath(card, storyGradient(box, StoryRules::storyGradients()[std::size_t(gradientIndex_)]));
        painter.setPen(Qt::white);
        painter.setFont(WidgetTheme::font(700, 20));
        drawWrappedLines(painter, box.adjusted(22, 18, -22, -18), previewText(), 5, Qt::AlignCenter);
    });
    textPreview_->setFixedHeight(210);
    auto* glow = new QGraphicsDropShadowEffect(textPreview_);
    glow->setBlurRadius(28);
    glow->setOffset(0, 8);
    textPreview_->setGraphicsEffect(glow);
    textColumn->addWidget(textPreview_);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(10);
    swatchRow->addStretch();
    for (int i = 0; i < StoryRules::kPaletteCount; ++i) {
        auto* swatch = new SwatchButton(i, textPanel_);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { setGradientIndex(i); });
        swatchRow->addWidget(swatch);
        swatches_ << swatch;
    }
    swatchRow->addStretch();
    textColumn->addLayout(swatchRow);
    column->addWidget(textPanel_);

    // The media tab: the preview of the media, or the three pickers.
    mediaPanel_ = new QWidget(this);
    auto* mediaColumn = new QVBoxLayout(mediaPanel_);
    mediaColumn->setContentsMargins(0, 0, 0, 0);
    mediaPreview_ = new QWidget(mediaPanel_);
    mediaPreview_->setFixedHeight(220);
    pictureView_ = new Painted(mediaPreview_, [this](QPainter& painter, const QRectF& box) {
        QPainterPath rounded;
        rounded.addRoundedRect(box, 16, 16);
        painter.setClipPath(rounded);
        painter.fillRect(box, QColor::fromRgba(0xFF0F172A));
        if (!picture_.isNull()) {
            const QSizeF size = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                     size.width(), size.height()), picture_);
        }
    });
    dropMedia_ = new QToolButton(mediaPreview_);
    dropMedia_->setIcon(glyphIcon(u"close"_s, Qt::white, 18));
    dropMedia_->setFixedSize(32, 32);
    dropMedia_->setToolTip(u"Bỏ ảnh/video"_s);
    dropMedia_->setAccessibleName(u"Bỏ ảnh/video"_s);
    dropMedia_->setStyleSheet(u"QToolButton { background: rgba(0,0,0,150); border: none; border-radius: 16px; }"_s);
    connect(dropMedia_, &QToolButton::clicked, this, &StoryCreationSheet::dropMedia);
    mediaColumn->addWidget(mediaPreview_);
    pickers_ = new QWidget(mediaPanel_);
    auto* pickerRow = new QHBoxLayout(pickers_);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(8);
    pickImage_ = pillButton(u"image"_s, u"Chọn Ảnh"_s, primary, pickers_);
    pickVideo_ = pillButton(u"movie"_s, u"Chọn Video"_s, QColor::fromRgba(0xFFDC2626), pickers_);
    connect(pickImage_, &QPushButton::clicked, this, [this] { runQuietly(pick(image)); });
    connect(pickVideo_, &QPushButton::clicked, this, [this] { runQuietly(pick(video)); });
    pickerRow->addWidget(pickImage_, 1);
    pickerRow->addWidget(pickVideo_, 1);
    if (services_ && services_->hasCamera()) {
        camera_ = new QToolButton(pickers_);
        camera_->setIcon(glyphIcon(u"photo_camera"_s, Qt::white, 20));
        camera_->setFixedSize(44, 40);
        camera_->setToolTip(u"Chụp ảnh"_s);
        camera_->setAccessibleName(u"Chụp ảnh"_s);
        camera_->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: 12px; }"_s.arg(secondary.name()));
        connect(camera_, &QToolButton::clicked, this, [this] { runQuietly(pick(photo)); });
        pickerRow->addWidget(camera_);
    }
    mediaColumn->addWidget(pickers_);
    column->addWidget(mediaPanel_);

    auto* aiRow = new QHBoxLayout;
    aiRow->setSpacing(8);
    aiCaption_ = pillButton(u"auto_awesome"_s, u"AI Gợi ý câu hay"_s, QColor::fromRgba(0xFF7C3AED), this);
    aiSpinner_ = new BusySpinner(16, Qt::white, aiCaption_);
    aiSpinner_->move(12, 12);
    aiSpinner_->hide();
    connect(aiCaption_, &QPushButton::clicked, this, [this] { runQuietly(suggestCaption()); });
    aiRow->addWidget(aiCaption_, 1);
    if (services_ && services_->offersIllustration()) {
        aiIllustration_ = pillButton(u"palette"_s, u"AI Tạo ảnh Tin 24h"_s, QColor::fromRgba(0xFF2563EB), this);
        connect(aiIllustration_, &QPushButton::clicked, this, [this] { runQuietly(illustrate()); });
        aiRow->addWidget(aiIllustration_, 1);
    }
    column->addLayout(aiRow);

    caption_ = new QPlainTextEdit(this);
    caption_->setFont(WidgetTheme::font(400, 14));
    caption_->setTabChangesFocus(true);
    caption_->setStyleSheet(u"QPlainTextEdit { color: %1; background: transparent; border: 1px solid %2; border-radius: 12px;"
                            " padding: 6px 8px; }"_s.arg(text.name(), AppColors::border(theme).name()));
    connect(caption_, &QPlainTextEdit::textChanged, this, [this] {
        textPreview_->update();
        refresh();
    });
    column->addWidget(caption_);

    publish_ = new QPushButton(glyphIcon(u"send"_s, Qt::white, 18), u"Chia sẻ lên Tin 24h"_s, this);
    publish_->setCursor(Qt::PointingHandCursor);
    publish_->setFont(WidgetTheme::font(700, 14));
    publish_->setMinimumHeight(46);
    publish_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 14px; }"
                            "QPushButton:disabled { background: %2; }"_s.arg(primary.name(), primary.darker(130).name()));
    publishSpinner_ = new BusySpinner(18, Qt::white, publish_);
    publishSpinner_->move(16, 14);
    publishSpinner_->hide();
    connect(publish_, &QPushButton::clicked, this, [this] { runQuietly(publish()); });
    column->addWidget(publish_);
}

QString StoryCreationSheet::previewText() const
{
    const QString text = caption_->toPlainText().trimmed();
    return text.isEmpty() ? u"Nhập nội dung bên dưới để xem trước Tin 24h của bạn ✨"_s : text;
}

void StoryCreationSheet::refresh()
{
    mediaTab_->setChecked(!isTextMode_);
    textTab_->setChecked(isTextMode_);
    textPanel_->setVisible(isTextMode_);
    mediaPanel_->setVisible(!isTextMode_);
    for (int i = 0; i < swatches_.size(); ++i)
        swatches_[i]->setChecked(i == gradientIndex_);
    auto* glow = static_cast<QGraphicsDropShadowEffect*>(textPreview_->graphicsEffect());
    QColor shadow = StoryRules::storyGradients()[std::size_t(gradientIndex_)][0];
    shadow.setAlpha(120);
    glow->setColor(shadow);

    mediaPreview_->setVisible(hasMedia());
    pickers_->setVisible(!hasMedia());
    pictureView_->setGeometry(mediaPreview_->rect());
    pictureView_->setVisible(hasMedia() && !isVideo_);
    if (video_)
        video_->setGeometry(mediaPreview_->rect());
    dropMedia_->move(mediaPreview_->width() - 40, 8);
    dropMedia_->raise();

    aiCaption_->setEnabled(!isAiBusy_);
    aiCaption_->setIcon(isAiBusy_ ? QIcon() : glyphIcon(u"auto_awesome"_s, Qt::white, 18));
    aiSpinner_->setVisible(isAiBusy_);
    if (aiIllustration_)
        aiIllustration_->setEnabled(!isAiBusy_);

    caption_->setPlaceholderText(isTextMode_ ? u"Nhập thông điệp hiển thị giữa thẻ Tin 24h..."_s
                                             : u"Thêm chú thích cho tin 24h của bạn..."_s);
    // From one line up to three (text tab) or two (media tab), scrolling beyond.
    const int maxLines = isTextMode_ ? 3 : 2;
    const int lines = qBound(1, int(caption_->document()->size().height()), maxLines);
    const int lineHeight = QFontMetrics(caption_->font()).lineSpacing();
    caption_->setFixedHeight(lines * lineHeight + 24);

    publish_->setEnabled(!isPublishing_);
    publish_->setText(isPublishing_ ? u"Đang đăng lên Tin 24h..."_s : u"Chia sẻ lên Tin 24h"_s);
    publish_->setIcon(isPublishing_ ? QIcon() : glyphIcon(u"send"_s, Qt::white, 18));
    publishSpinner_->setVisible(isPublishing_);
    if (sheet_ && !sheet_->isDismissed()) {
        // The sheet follows the content's new height: every layout up to the sheet forgets its cached size.
        layout()->activate();
        for (QWidget* w = this; w && w != sheet_; w = w->parentWidget()) {
            w->updateGeometry();
            if (w->layout())
                w->layout()->invalidate();
        }
        sheet_->fitPanelToContent(DraggableSheet::Handle::shown);
    }
}

void StoryCreationSheet::setTextMode(bool textMode)
{
    isTextMode_ = textMode;
    // Media do not survive switching to the text tab.
    if (textMode)
        dropMedia();
    refresh();
}

void StoryCreationSheet::setGradientIndex(int index)
{
    gradientIndex_ = qBound(0, index, StoryRules::kPaletteCount - 1);
    textPreview_->update();
    refresh();
}

void StoryCreationSheet::dropMedia()
{
    pickedFile_.reset();
    pickedBytes_.reset();
    isVideo_ = false;
    picture_ = QImage();
    ++pictureGeneration_;
    delete video_;
    video_ = nullptr;
    refresh();
}

void StoryCreationSheet::setPickedFile(PickedStoryFile file, bool video)
{
    dropMedia();
    pickedFile_ = file;
    isVideo_ = video;
    if (video) {
        SocialVideoPlayerWidget::Config config;
        config.videoUrl = file.path;
        config.autoPlay = true;
        config.showControls = true;
        config.pickedHere = true;
        video_ = new SocialVideoPlayerWidget(services_, config, mediaPreview_);
        video_->show();
        // The picker cannot limit the length: a video longer than two minutes is refused once it is read.
        connect(video_, &SocialVideoPlayerWidget::opened, this, [this](qint64 durationMs) {
            if (durationMs > kMaxVideoMs && isVideo_) {
                dropMedia();
                showSnack(u"Video dài hơn 120 giây. Vui lòng chọn video ngắn hơn."_s, false, true);
            }
        });
    } else {
        const quint64 generation = ++pictureGeneration_;
        auto load = [](QPointer<StoryCreationSheet> self, std::shared_ptr<StoryServices> services, PickedStoryFile file,
                       quint64 generation, QSize box) -> QCoro::Task<void> {
            std::optional<QByteArray> bytes = file.bytes;
            if (!bytes) {
                auto loading = loadSocialMedia(services.get(), SocialMediaAddress::of(file.path, true));
                bytes = co_await std::move(loading);
            }
            if (!bytes)
                co_return;
            auto decoding = decodeSocialPicture(*bytes, box, true);
            QImage image = co_await std::move(decoding);
            if (!self || self->pictureGeneration_ != generation)
                co_return;
            self->picture_ = image;
            self->pictureView_->update();
        };
        runQuietly(load(QPointer<StoryCreationSheet>(this), services_, file, generation,
                        QSize(kMaxWidth, 220) * devicePixelRatioF()));
    }
    refresh();
}

QCoro::Task<void> StoryCreationSheet::pick(int which)
{
    if (!services_)
        co_return;
    QPointer<StoryCreationSheet> self(this);
    std::shared_ptr<StoryServices> services = services_;
    std::optional<PickedStoryFile> file;
    try {
        if (which == video) {
            auto picking = services->pickVideo(this);
            file = co_await std::move(picking);
        } else if (which == photo) {
            auto picking = services->takePhoto(this);
            file = co_await std::move(picking);
        } else {
            auto picking = services->pickImage(this);
            file = co_await std::move(picking);
        }
    } catch (...) {
        // A picker that fails changes nothing.
        co_return;
    }
    if (!self || !file)
        co_return;
    self->setPickedFile(*file, which == video);
}

QCoro::Task<void> StoryCreationSheet::suggestCaption()
{
    if (!services_ || isAiBusy_)
        co_return;
    QPointer<StoryCreationSheet> self(this);
    QPointer<QWidget> context = context_;
    std::shared_ptr<StoryServices> services = services_;
    isAiBusy_ = true;
    refresh();
    const QString typed = caption_->toPlainText().trimmed();
    QString userMessage = u"Viết câu chúc ngày làm việc mới tràn đầy năng lượng tại QVR"_s;
    if (!typed.isEmpty())
        userMessage = u"Viết câu status ngắn về: "_s + typed;
    std::exception_ptr failure;
    QString reply;
    try {
        auto asking = services->suggestCaption(QString::fromUtf8(kSystemPrompt), userMessage);
        reply = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && context) {
        SnackBar bar;
        bar.text = u"Không viết được status bằng AI: "_s + services->formatAiError(failure);
        bar.style = SnackBar::Style::error;
        SnackBarOverlay::show(context->window(), bar);
    }
    if (!self)
        co_return;
    if (!reply.trimmed().isEmpty())
        self->caption_->setPlainText(reply.trimmed());
    self->isAiBusy_ = false;
    self->refresh();
}

QCoro::Task<void> StoryCreationSheet::illustrate()
{
    if (!services_ || isAiBusy_ || !services_->offersIllustration())
        co_return;
    QPointer<StoryCreationSheet> self(this);
    QPointer<QWidget> context = context_;
    std::shared_ptr<StoryServices> services = services_;
    bool confirmed = false;
    {
        auto asking = services->confirmIllustration(context.data());
        confirmed = co_await std::move(asking);
    }
    if (!confirmed || !context || !self)
        co_return;
    self->isAiBusy_ = true;
    self->setTextMode(false);
    QString description = self->caption_->toPlainText().trimmed();
    if (description.isEmpty())
        description = u"Modern team collaboration and innovation at QVR technology company"_s;
    const int palette = self->gradientIndex_;
    try {
        auto drawing = services->generateIllustrationBytes(description, 720, 1280, palette);
        QByteArray bytes = co_await std::move(drawing);
        if (self && !bytes.isEmpty()) {
            self->dropMedia();
            self->pickedBytes_ = bytes;
            const quint64 generation = self->pictureGeneration_;
            auto decoding = decodeSocialPicture(bytes, QSize(kMaxWidth, 220) * self->devicePixelRatioF(), true);
            QImage image = co_await std::move(decoding);
            if (self && self->pictureGeneration_ == generation) {
                self->picture_ = image;
                self->pictureView_->update();
            }
        }
    } catch (...) {
        // The illustration fails silently: the sheet keeps what it had.
    }
    if (!self)
        co_return;
    self->isAiBusy_ = false;
    self->refresh();
}

QCoro::Task<void> StoryCreationSheet::publish()
{
    if (!services_ || isPublishing_)
        co_return;
    const QString text = caption_->toPlainText().trimmed();
    if (!hasMedia() && text.isEmpty()) {
        showSnack(u"Vui lòng chọn ảnh/video hoặc nhập nội dung cho Tin 24h"_s, false, false);
        co_return;
    }
    QPointer<StoryCreationSheet> self(this);
    QPointer<QWidget> context = context_;
    QPointer<DraggableSheet> sheet = sheet_;
    std::shared_ptr<StoryServices> services = services_;
    // What is present now is published, whatever changes meanwhile.
    const std::optional<QByteArray> bytes = pickedBytes_;
    const std::optional<PickedStoryFile> file = pickedFile_;
    const bool video = isVideo_;
    QString reference = StoryRules::gradientReference(gradientIndex_);
    isPublishing_ = true;
    refresh();
    std::exception_ptr failure;
    try {
        if (bytes) {
            const QString name = u"story_ai_"_s + QString::number(services->nowMs()) + u".png"_s;
            auto uploading = services->uploadFile(*bytes, name);
            const QString uri = co_await std::move(uploading);
            reference = services->mxcToHttpUrl(uri);
        } else if (file) {
            std::optional<QByteArray> read = file->bytes;
            if (!read) {
                auto reading = loadSocialMedia(nullptr, SocialMediaAddress{SocialMediaAddress::Kind::localFile, file->path});
                read = co_await std::move(reading);
            }
            if (!read)
                throw std::runtime_error(("Không đọc được tệp " + file->path).toStdString());
            QString name = file->name;
            if (name.isEmpty() && video)
                name = u"story.mp4"_s;
            else if (name.isEmpty())
                name = u"story.jpg"_s;
            auto uploading = services->uploadFile(*read, name);
            const QString uri = co_await std::move(uploading);
            reference = services->mxcToHttpUrl(uri);
            if (video && !reference.contains(u"#video"_s))
                reference += u"#video.mp4"_s;
        }
        std::optional<QString> caption;
        if (!text.isEmpty())
            caption = text;
        auto creating = services->createStory(caption, reference);
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (sheet && !sheet->isDismissed())
            sheet->dismiss();
        if (context) {
            SnackBar bar;
            bar.text = u"✅ Đã chia sẻ lên Tin 24h của bạn!"_s;
            SnackBarLook look;
            look.background = AppColors::primaryOf(WidgetTheme::of(context));
            SnackBarOverlay::show(context->window(), bar, look);
        }
        co_return;
    }
    if (self) {
        self->isPublishing_ = false;
        self->refresh();
    }
    if (context) {
        SnackBar bar;
        bar.text = u"Không thể chia sẻ tin: "_s + storyErrorText(failure);
        bar.style = SnackBar::Style::error;
        SnackBarOverlay::show(context->window(), bar);
    }
}

void StoryCreationSheet::showSnack(const QString& text, bool success, bool failure)
{
    if (!context_)
        return;
    SnackBar bar;
    bar.text = text;
    bar.style = failure ? SnackBar::Style::error : SnackBar::Style::plain;
    SnackBarLook look;
    if (success)
        look.background = AppColors::primaryOf(WidgetTheme::of(context_));
    SnackBarOverlay::show(context_->window(), bar, look);
}

} // namespace zv
