#include "features/social/stories/story_viewer.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "features/social/stories/story_painting.h"
#include "features/social/stories/story_rules.h"
#include "features/social/stories/story_services.h"
#include "features/social/video/social_media_address.h"
#include "features/social/video/social_video_player_widget.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kZoneTop = 76;
constexpr int kZoneBottom = 110;

QToolButton* headerButton(const QString& glyph, const QColor& color, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph, color, 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(36, 36);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(u"QToolButton { border: none; border-radius: 18px; background: transparent; }"
                          "QToolButton:hover { background: rgba(255,255,255,30); }"_s);
    return button;
}

// Paints a widget through a function of its owner.
class PaintedLayer final : public QWidget
{
public:
    PaintedLayer(QWidget* parent, std::function<void(QPainter&)> paint, std::function<void(const QPointF&)> tap = {})
        : QWidget(parent), paint_(std::move(paint)), tap_(std::move(tap))
    {
        if (!tap_)
            setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && tap_)
            tap_(event->position());
    }

private:
    std::function<void(QPainter&)> paint_;
    std::function<void(const QPointF&)> tap_;
};

} // namespace

StoryViewer* StoryViewer::open(QWidget* context, const QList<StoryItem>& shownGroup, std::shared_ptr<StoryServices> services)
{
    // A copy: the marks below may change the list the caller's reference points into.
    const QList<StoryItem> group = shownGroup;
    if (group.isEmpty() || !context)
        return nullptr;
    // The whole group counts as viewed as soon as the viewer opens.
    for (const StoryItem& story : group)
        if (services)
            runQuietly(services->markStoryAsViewed(story.id));
    auto* viewer = new StoryViewer(context->window(), group, 0, std::move(services));
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    return viewer;
}

StoryViewer::StoryViewer(QWidget* window, QList<StoryItem> stories, int initialIndex,
                         std::shared_ptr<StoryServices> services)
    : QWidget(window), services_(std::move(services)), items_(std::move(stories))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    currentIndex_ = items_.isEmpty() ? 0 : qBound(0, initialIndex, int(items_.size()) - 1);
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &StoryViewer::tick);
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    build();
    showStory();
    startProgressTimer();
}

StoryViewer::~StoryViewer()
{
    *alive_ = false;
    ticker_.stop();
}

void StoryViewer::build()
{
    frame_ = new PaintedLayer(this, [this](QPainter& p) { paintMedia(p); });
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    overlay_ = new PaintedLayer(frame_, [this](QPainter& p) { paintOverlay(p); },
                                [this](const QPointF& point) { tapAt(point); });

    header_ = new QWidget(frame_);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(8);
    avatar_ = new VanuAvatar(38, header_);
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->installEventFilter(this);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    name_ = WidgetTheme::plainLabel(QString(), 600, 14, Qt::white, header_);
    name_->setCursor(Qt::PointingHandCursor);
    name_->installEventFilter(this);
    age_ = WidgetTheme::plainLabel(QString(), 400, 12, QColor(255, 255, 255, 200), header_);
    names->addWidget(name_);
    names->addWidget(age_);
    row->addWidget(avatar_);
    row->addLayout(names, 1);
    pause_ = headerButton(u"pause"_s, Qt::white, u"Tạm dừng"_s, header_);
    connect(pause_, &QToolButton::clicked, this, &StoryViewer::togglePause);
    delete_ = headerButton(u"delete"_s, QColor::fromRgba(0xFFEF4444), u"Xóa tin 24h này"_s, header_);
    connect(delete_, &QToolButton::clicked, this, [this] { runQuietly(deleteCurrent()); });
    close_ = headerButton(u"close"_s, Qt::white, u"Đóng"_s, header_);
    connect(close_, &QToolButton::clicked, this, &StoryViewer::close);
    row->addWidget(pause_);
    row->addWidget(delete_);
    row->addWidget(close_);

    replyBar_ = new QWidget(frame_);
    auto* column = new QVBoxLayout(replyBar_);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(10);
    auto* reactions = new QHBoxLayout;
    reactions->setSpacing(6);
    for (const QString& emoji : StoryRules::reactions()) {
        auto* button = new QPushButton(emoji, replyBar_);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(emoji);
        button->setFont(WidgetTheme::font(400, 20));
        button->setStyleSheet(u"QPushButton { color: white; background: rgba(255,255,255,36); border: none; border-radius: 14px;"
                              " padding: 4px 10px; }"
                              "QPushButton:hover { background: rgba(255,255,255,70); }"_s);
        connect(button, &QPushButton::clicked, this, [this, emoji] { triggerReaction(emoji); });
        reactions->addWidget(button, 1);
        reactionButtons_ << button;
    }
    column->addLayout(reactions);
    auto* replyRow = new QHBoxLayout;
    replyRow->setSpacing(8);
    reply_ = new QLineEdit(replyBar_);
    reply_->setFont(WidgetTheme::font(400, 14));
    reply_->setStyleSheet(u"QLineEdit { color: white; background: rgba(255,255,255,30); border: 1px solid "
                          "rgba(255,255,255,70); border-radius: 16px; padding: 7px 14px; }"_s);
    reply_->installEventFilter(this);
    send_ = new QToolButton(replyBar_);
    send_->setFixedSize(40, 40);
    send_->setIconSize(QSize(20, 20));
    send_->setToolTip(u"Gửi"_s);
    send_->setAccessibleName(u"Gửi"_s);
    send_->setCursor(Qt::PointingHandCursor);
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    send_->setIcon(glyphIcon(u"send"_s, Qt::white, 20));
    send_->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: 20px; }"_s.arg(primary.name()));
    connect(send_, &QToolButton::clicked, this, [this] { runQuietly(submitReply()); });
    sendSpinner_ = new BusySpinner(18, Qt::white, send_);
    sendSpinner_->move(11, 11);
    sendSpinner_->hide();
    replyRow->addWidget(reply_, 1);
    replyRow->addWidget(send_);
    column->addLayout(replyRow);

    burstGrowth_ = new QVariantAnimation(this);
    burstGrowth_->setStartValue(0.6);
    burstGrowth_->setEndValue(1.5);
    burstGrowth_->setDuration(500);
    connect(burstGrowth_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        burstScale_ = value.toDouble();
        overlay_->update();
    });
}

void StoryViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool StoryViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == reply_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Focus in the reply field pauses; leaving it resumes, whatever the pause button said.
        isPaused_ = event->type() == QEvent::FocusIn;
        showStory();
    } else if (watched == reply_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // One reply at a time: Enter while a reply is being sent does nothing.
            if (!isSendingReply_)
                runQuietly(submitReply());
            return true;
        }
    } else if ((watched == avatar_ || watched == name_) && event->type() == QEvent::MouseButtonRelease) {
        openAuthor();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StoryViewer::place()
{
    // At most 430 × 740, keeping 10 to the window's left and right edges and 16 to its top and bottom.
    const int w = qMin(kMaxWidth, width() - 20);
    const int h = qMin(kMaxHeight, height() - 32);
    frame_->setGeometry((width() - w) / 2, (height() - h) / 2, qMax(0, w), qMax(0, h));
    overlay_->setGeometry(frame_->rect());
    if (video_)
        video_->setGeometry(frame_->rect());
    header_->setGeometry(0, 22, frame_->width(), 44);
    replyBar_->adjustSize();
    const int barHeight = replyBar_->sizeHint().height();
    replyBar_->setGeometry(0, frame_->height() - barHeight, frame_->width(), barHeight);
    overlay_->raise();
    header_->raise();
    replyBar_->raise();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(frame_->rect()), 18, 18);
    frame_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

QString StoryViewer::headerLine() const
{
    if (items_.isEmpty())
        return {};
    const StoryItem& story = items_[currentIndex_];
    const qint64 createdMs = story.createdAt.microsecondsSinceEpoch() / 1000;
    const qint64 now = services_ ? services_->nowMs() : createdMs;
    return formatRelativeTime(createdMs, now, RelativeTimeStyle::vi) + u" • Tin "_s
           + QString::number(currentIndex_ + 1) + u'/' + QString::number(items_.size());
}

void StoryViewer::showStory()
{
    if (items_.isEmpty())
        return;
    const StoryItem& story = items_[currentIndex_];
    const QString viewer = services_ ? services_->viewerId() : QString();
    const bool own = StoryRules::isOwnStory(story, viewer);
    const bool ai = StoryRules::isAiStory(story);
    avatar_->setAvatarUrl(story.authorAvatar);
    avatar_->setName(story.authorName);
    name_->setText(story.authorName);
    age_->setText(headerLine());
    pause_->setIcon(glyphIcon(isPaused_ ? u"play_arrow"_s : u"pause"_s, Qt::white, 22));
    pause_->setToolTip(isPaused_ ? u"Tiếp tục phát"_s : u"Tạm dừng"_s);
    pause_->setAccessibleName(pause_->toolTip());
    delete_->setVisible(own);
    replyBar_->setVisible(!own && !ai);
    reply_->setPlaceholderText(u"Gửi tin nhắn trả lời "_s + story.authorName + u"..."_s);
    send_->setEnabled(!isSendingReply_);
    send_->setIcon(isSendingReply_ ? QIcon() : glyphIcon(u"send"_s, Qt::white, 20));
    sendSpinner_->setVisible(isSendingReply_);

    // Every story gets a fresh player: the previous one is released when the story changes.
    const bool video = StoryRules::kindOf(story) == StoryRules::Kind::video;
    const QString playing = video ? story.id : QString();
    if (video_ && video_->property("storyId").toString() != playing) {
        delete video_;
        video_ = nullptr;
    }
    if (video && !video_) {
        SocialVideoPlayerWidget::Config config;
        config.videoUrl = story.mediaUrl.value_or(QString());
        config.autoPlay = true;
        config.showControls = false;
        video_ = new SocialVideoPlayerWidget(services_, config, frame_);
        video_->setProperty("storyId", story.id);
        video_->show();
    }
    if (StoryRules::kindOf(story) == StoryRules::Kind::picture)
        loadPicture();
    place();
    frame_->update();
    overlay_->update();
}

void StoryViewer::loadPicture()
{
    const StoryItem& story = items_[currentIndex_];
    const QString reference = story.mediaUrl.value_or(QString());
    if (pictureFor_ == reference)
        return;
    pictureFor_ = reference;
    picture_ = QImage();
    pictureFailed_ = false;
    const SocialMediaAddress address = SocialMediaAddress::of(reference, false);
    if (address.kind == SocialMediaAddress::Kind::refused) {
        pictureFailed_ = true;
        return;
    }
    const QSize box = QSize(kMaxWidth, kMaxHeight) * devicePixelRatioF();
    auto load = [](QPointer<StoryViewer> self, std::shared_ptr<StoryServices> services, SocialMediaAddress address,
                   QString reference, QSize box) -> QCoro::Task<void> {
        auto loading = loadSocialMedia(services.get(), address);
        std::optional<QByteArray> bytes = co_await std::move(loading);
        QImage image;
        if (bytes) {
            auto decoding = decodeSocialPicture(*bytes, box, false);
            image = co_await std::move(decoding);
        }
        if (!self || self->pictureFor_ != reference)
            co_return;
        self->picture_ = image;
        self->pictureFailed_ = image.isNull();
        self->frame_->update();
    };
    runQuietly(load(QPointer<StoryViewer>(this), services_, address, reference, box));
}

void StoryViewer::startProgressTimer()
{
    ticker_.stop();
    tickerRunning_ = false;
    progress_ = 0;
    if (items_.isEmpty())
        return;
    tickerRunning_ = true;
    if (!manualTicks_)
        ticker_.start();
}

void StoryViewer::setManualTicks(bool manual)
{
    manualTicks_ = manual;
    if (manual)
        ticker_.stop();
    else if (tickerRunning_)
        ticker_.start();
}

void StoryViewer::tick()
{
    if (closing_ || !isVisible()) {
        ticker_.stop();
        tickerRunning_ = false;
        return;
    }
    if (!tickerRunning_ || isPaused_ || isSendingReply_ || items_.isEmpty())
        return;
    progress_ += double(kTickMs) / double(StoryRules::durationMsOf(items_[currentIndex_]));
    overlay_->update();
    // A small tolerance: 120 steps of 50/6000 add up to a hair under 1.
    if (progress_ >= 1.0 - 1e-9)
        nextStory();
}

void StoryViewer::nextStory()
{
    if (currentIndex_ < items_.size() - 1) {
        ++currentIndex_;
        progress_ = 0;
        showStory();
        startProgressTimer();
        return;
    }
    ticker_.stop();
    tickerRunning_ = false;
    close();
}

void StoryViewer::prevStory()
{
    if (currentIndex_ == 0) {
        // The first story starts over; the running ticker goes on.
        progress_ = 0;
        overlay_->update();
        return;
    }
    --currentIndex_;
    progress_ = 0;
    showStory();
    startProgressTimer();
}

void StoryViewer::togglePause()
{
    isPaused_ = !isPaused_;
    showStory();
}

void StoryViewer::tapAt(const QPointF& point)
{
    const int h = overlay_->height();
    if (point.y() < kZoneTop || point.y() > h - kZoneBottom)
        return;
    if (point.x() < overlay_->width() * 0.3)
        prevStory();
    else
        nextStory();
}

QCoro::Task<void> StoryViewer::submitReply()
{
    if (items_.isEmpty() || !services_)
        co_return;
    const StoryItem story = items_[currentIndex_];
    const QString text = reply_->text().trimmed();
    if (text.isEmpty())
        co_return;
    isSendingReply_ = true;
    showStory();
    QPointer<StoryViewer> self(this);
    std::shared_ptr<StoryServices> services = services_;
    std::exception_ptr failure;
    try {
        auto replying = services->replyToStory(story, text);
        co_await std::move(replying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closing_)
        co_return;
    if (!failure) {
        self->reply_->clear();
        self->reply_->clearFocus();
        self->isPaused_ = false;
        SnackBar bar;
        bar.text = u"💬 Đã gửi tin nhắn phản hồi tới "_s + story.authorName + u"!"_s;
        SnackBarLook look;
        look.background = AppColors::primaryOf(WidgetTheme::of(self));
        SnackBarOverlay::show(self, bar, look);
    } else {
        SnackBar bar;
        bar.text = u"Không thể gửi phản hồi: "_s + storyErrorText(failure);
        bar.style = SnackBar::Style::error;
        SnackBarOverlay::show(self, bar);
    }
    self->isSendingReply_ = false;
    self->showStory();
}

void StoryViewer::triggerReaction(const QString& emoji)
{
    if (items_.isEmpty())
        return;
    burstEmoji_ = emoji;
    const quint64 burst = ++burst_;
    burstGrowth_->stop();
    burstGrowth_->start();
    if (services_)
        runQuietly(services_->reactToStory(items_[currentIndex_], emoji));
    // The newest tap's delay removes the burst.
    QTimer::singleShot(kBurstMs, this, [this, burst] { clearBurst(burst); });
    overlay_->update();
}

void StoryViewer::clearBurst(quint64 burst)
{
    Q_UNUSED(burst);
    // Every tap's delay clears whatever burst is shown, as a later tap within 900 ms leaves the earlier delay
    // running.
    burstEmoji_.reset();
    overlay_->update();
}

QCoro::Task<void> StoryViewer::deleteCurrent()
{
    if (items_.isEmpty() || !services_)
        co_return;
    const QString id = items_[currentIndex_].id;
    QPointer<StoryViewer> self(this);
    std::shared_ptr<StoryServices> services = services_;
    try {
        auto deleting = services->deleteStory(id);
        co_await std::move(deleting);
    } catch (...) {
        // The viewer keeps the story and goes on; the feed holder put it back.
        co_return;
    }
    if (!self || self->closing_)
        co_return;
    self->items_.removeIf([&id](const StoryItem& s) { return s.id == id; });
    if (self->items_.isEmpty()) {
        self->close();
        co_return;
    }
    if (self->currentIndex_ >= self->items_.size())
        self->currentIndex_ = int(self->items_.size()) - 1;
    self->showStory();
    self->startProgressTimer();
}

void StoryViewer::openAuthor()
{
    if (items_.isEmpty())
        return;
    const StoryItem story = items_[currentIndex_];
    if (StoryRules::isAiStory(story) || story.authorId.isEmpty())
        return;
    QWidget* context = parentWidget();
    std::shared_ptr<StoryServices> services = services_;
    close();
    if (services)
        services->openProfile(context, story.authorId);
}

void StoryViewer::close()
{
    if (closing_)
        return;
    closing_ = true;
    ticker_.stop();
    tickerRunning_ = false;
    delete video_;
    video_ = nullptr;
    hide();
    emit closed();
    deleteLater();
}

void StoryViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 217));
}

void StoryViewer::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap on the backdrop closes the viewer.
    if (event->button() == Qt::LeftButton && !frame_->geometry().contains(event->position().toPoint()))
        close();
}

void StoryViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StoryViewer::paintMedia(QPainter& painter)
{
    const QRectF box = frame_->rect();
    painter.fillRect(box, QColor::fromRgba(0xFF0F172A));
    if (items_.isEmpty())
        return;
    const StoryItem& story = items_[currentIndex_];
    switch (StoryRules::kindOf(story)) {
    case StoryRules::Kind::video:
        return;
    case StoryRules::Kind::text: {
        const auto& palette = StoryRules::resolveStoryGradient(story.mediaUrl, StoryRules::isAiStory(story));
        painter.fillRect(box, storyGradient(box, palette));
        QString caption = story.caption.value_or(QString()).trimmed();
        if (caption.isEmpty())
            caption = u"✨ Đang hoạt động trên i-Zentrivo@QVR"_s;
        painter.setPen(Qt::white);
        painter.setFont(WidgetTheme::font(700, 26));
        painter.drawText(box.adjusted(28, 90, -28, -130), Qt::AlignCenter | Qt::TextWordWrap, caption);
        return;
    }
    case StoryRules::Kind::picture: {
        if (pictureFailed_) {
            painter.fillRect(box, storyGradient(box, StoryRules::storyGradients()[0], true));
        } else if (!picture_.isNull()) {
            // Shown whole inside the frame.
            const QSizeF size = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture_);
        }
        return;
    }
    }
}

void StoryViewer::paintOverlay(QPainter& painter)
{
    const QRectF box = overlay_->rect();
    if (items_.isEmpty())
        return;
    const StoryItem& story = items_[currentIndex_];
    // Black at 65 % at the top, clear from 22 % to 72 % of the height, black at 85 % at the bottom.
    fillStoryShade(painter, box, 166, 0.22, 0.72, 217);

    // One segment per story: full before the current one, its progress for it, empty after it.
    const qreal gap = 4;
    const int count = int(items_.size());
    const qreal segment = (box.width() - 24 - gap * (count - 1)) / count;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QRectF bar(12 + i * (segment + gap), 10, segment, 3);
        painter.setBrush(QColor(255, 255, 255, 77));
        painter.drawRoundedRect(bar, 1.5, 1.5);
        const double filled = i < currentIndex_ ? 1.0 : (i == currentIndex_ ? qBound(0.0, progress_, 1.0) : 0.0);
        if (filled > 0) {
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * filled, bar.height()), 1.5, 1.5);
        }
    }

    if (burstEmoji_) {
        const qreal size = 96 * burstScale_;
        const QRectF disc(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(disc);
        painter.setPen(Qt::white);
        painter.setFont(WidgetTheme::font(400, 44 * burstScale_));
        painter.drawText(disc, Qt::AlignCenter, *burstEmoji_);
    }

    const QString caption = story.caption.value_or(QString()).trimmed();
    if (StoryRules::kindOf(story) != StoryRules::Kind::text && !caption.isEmpty()) {
        const bool own = StoryRules::isOwnStory(story, services_ ? services_->viewerId() : QString());
        painter.setFont(WidgetTheme::font(500, 14));
        const QRectF width(16, 0, box.width() - 32, 0);
        const QRectF measured = painter.boundingRect(width.adjusted(12, 0, -12, 1000), Qt::AlignHCenter | Qt::TextWordWrap, caption);
        const qreal height = measured.height() + 16;
        const qreal bottom = box.height() - (own ? 28 : 112);
        const QRectF frame(16, bottom - height, box.width() - 32, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 158));
        painter.drawRoundedRect(frame, 12, 12);
        painter.setPen(Qt::white);
        painter.drawText(frame.adjusted(12, 8, -12, -8), Qt::AlignCenter | Qt::TextWordWrap, caption);
    }
}

} // namespace zv
