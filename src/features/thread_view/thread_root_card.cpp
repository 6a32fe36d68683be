#include "features/thread_view/thread_root_card.h"

#include "core/notifications/media_caption_extractor.h"
#include "core/theme/app_colors.h"
#include "features/media_image/matrix_image_widget.h"
#include "platform/json/qt_json.h"
#include "shared/widgets/sender_account_status_badge.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_mention_text.h"
#include "shared/widgets/widget_theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

QString ThreadRootCard::formatTime(const QDateTime& time, const QDateTime& now)
{
    const qint64 minutes = time.msecsTo(now) / 60'000;
    if (minutes < 1)
        return u"Vừa xong"_s;
    if (minutes < 60)
        return u"%1 phút trước"_s.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return u"%1 giờ trước"_s.arg(hours);
    const QDateTime local = time.toLocalTime();
    return u"%1/%2/%3 %4"_s.arg(local.date().day())
        .arg(local.date().month())
        .arg(local.date().year())
        .arg(local.time().toString(u"HH:mm"_s));
}

QString ThreadRootCard::chipText(const QString& emoji, int count)
{
    return count > 1 ? u"%1 %2"_s.arg(emoji).arg(count) : emoji + u" "_s;
}

ThreadRootCard::ThreadRootCard(QString roomId, Handlers handlers, QWidget* parent)
    : QFrame(parent)
    , roomId_(std::move(roomId))
    , handlers_(std::move(handlers))
{
    setObjectName(u"thread_root_card"_s);
    const AppThemeData theme = WidgetTheme::of(parent ? parent : this);
    setStyleSheet(u"QFrame#thread_root_card { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        AppColors::surface(theme).name(QColor::HexArgb), AppColors::border(theme).name(QColor::HexArgb)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    avatar_ = new VanuAvatar(kAvatarSize, this);
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->installEventFilter(this);
    header->addWidget(avatar_);

    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(WidgetTheme::font(700, 14));
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(name_, 1);
    badge_ = new SenderAccountStatusBadge(std::nullopt, this);
    nameRow->addWidget(badge_);
    who->addLayout(nameRow);
    time_ = new QLabel(this);
    time_->setTextFormat(Qt::PlainText);
    time_->setFont(WidgetTheme::font(400, 12));
    time_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    who->addWidget(time_);
    header->addLayout(who, 1);

    auto* label = new QLabel(u"Khởi tạo luồng"_s, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(600, 11));
    label->setStyleSheet(u"color: %1; background: %2; border-radius: 8px; padding: 2px 8px;"_s.arg(
        AppColors::primaryOf(theme).name(), [&] {
            QColor fill = AppColors::primaryOf(theme);
            fill.setAlphaF(0.14);
            return fill.name(QColor::HexArgb);
        }()));
    header->addWidget(label, 0, Qt::AlignTop);
    column->addLayout(header);

    content_ = new QWidget(this);
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(6);
    column->addWidget(content_);

    chipRow_ = new QWidget(this);
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    column->addWidget(chipRow_);
    chipRow_->hide();

    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (handlers_.onLongPress)
            handlers_.onLongPress();
    });
}

void ThreadRootCard::setRoot(const TimelineMessage& root, const std::optional<QString>& senderStatus)
{
    const bool contentChanged = !root_ || root_->eventId != root.eventId || root_->body != root.body
        || root_->type != root.type || root_->mediaUrl != root.mediaUrl || root_->isRedacted != root.isRedacted;
    root_ = root;
    const QString name = root.senderName.isEmpty() ? root.senderId : root.senderName;
    avatar_->setAvatarUrl(root.senderAvatar);
    avatar_->setName(name);
    name_->setText(name);
    name_->setToolTip(name);
    badge_->setText(senderStatus);
    time_->setText(formatTime(root.timestamp, QDateTime::currentDateTime()));
    if (contentChanged)
        rebuildContent();

    auto* chipLayout = static_cast<QHBoxLayout*>(chipRow_->layout());
    while (QLayoutItem* item = chipLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    chips_.clear();
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor brand = AppColors::primaryOf(theme);
    for (auto it = root.reactions.cbegin(); it != root.reactions.cend(); ++it) {
        auto* chip = new QToolButton(chipRow_);
        chip->setText(chipText(it.key(), it.value()));
        chip->setCheckable(true);
        chip->setChecked(root.myReactions.contains(it.key()));
        QColor selected = brand;
        selected.setAlphaF(0.18);
        chip->setStyleSheet(u"QToolButton { border: 1px solid %1; border-radius: 12px; padding: 2px 8px; }"
                            "QToolButton:checked { background: %2; border-color: %3; }"_s.arg(
                                AppColors::border(theme).name(QColor::HexArgb), selected.name(QColor::HexArgb),
                                brand.name()));
        const QString emoji = it.key();
        connect(chip, &QToolButton::clicked, this, [this, emoji] {
            if (handlers_.onReact)
                handlers_.onReact(emoji);
        });
        chipLayout->addWidget(chip);
        chips_.push_back(chip);
    }
    chipLayout->addStretch();
    chipRow_->setVisible(!chips_.empty());
}

void ThreadRootCard::rebuildContent()
{
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const TimelineMessage& root = *root_;
    if (root.type == MessageType::image && root.mediaUrl) {
        auto* picture = new MatrixImageWidget(roomId_, root, {.maxWidth = 300.0, .maxHeight = 240.0}, std::nullopt,
            content_);
        column->addWidget(picture, 0, Qt::AlignLeft);
        nlohmann::json caption = {{"body", platform::json::toStdString(root.body)}};
        if (root.filename)
            caption["filename"] = platform::json::toStdString(*root.filename);
        if (const auto text = MediaCaptionExtractor::extract(caption); text && !text->isEmpty()) {
            auto* label = new QLabel(*text, content_);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            column->addWidget(label);
        }
        return;
    }
    auto* body = new VanuMentionText(root.body, roomId_, root.isMe, content_);
    column->addWidget(body);
}

bool ThreadRootCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease && root_) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && handlers_.onOpenProfile) {
            handlers_.onOpenProfile(*root_);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ThreadRootCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        longPress_->start();
    QFrame::mousePressEvent(event);
}

void ThreadRootCard::mouseReleaseEvent(QMouseEvent* event)
{
    longPress_->stop();
    QFrame::mouseReleaseEvent(event);
}

// A right click is the desktop's long press.
void ThreadRootCard::contextMenuEvent(QContextMenuEvent* event)
{
    longPress_->stop();
    if (handlers_.onLongPress)
        handlers_.onLongPress();
    event->accept();
}

} // namespace zv
