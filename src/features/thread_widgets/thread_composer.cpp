#include "features/thread_widgets/thread_composer.h"

#include "features/thread_widgets/thread_glyphs.h"

#include "core/matrix/rooms/message_send_exception.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/preferences/chat_preferences_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "features/chat_room/bubbles/message_preview_text.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QBuffer>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The upload journal seals a staged file with AES-256-GCM, whose tag adds 16 bytes to what the queue counts.
constexpr qint64 kSealOverhead = 16;
constexpr int kAttachmentTile = 50;
constexpr int kBannerThumbnail = 34;

QLabel* plainLabel(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The text on one line cut with an ellipsis at the label's width.
void setElided(QLabel* label, const QString& text)
{
    const QString oneLine = QString(text).replace(u'\n', u' ');
    label->setText(label->fontMetrics().elidedText(oneLine, Qt::ElideRight, qMax(0, label->width())));
    label->setAccessibleName(oneLine);
}

char16_t kindGlyph(MediaUploadKind kind)
{
    switch (kind) {
    case MediaUploadKind::image:
        return threadglyph::image;
    case MediaUploadKind::video:
        return threadglyph::videocam;
    case MediaUploadKind::audio:
        return threadglyph::audiotrack;
    default:
        return threadglyph::description;
    }
}


} // namespace

// -- the reply banner --

class ThreadComposer::ReplyBanner final : public QWidget
{
public:
    ReplyBanner(ThreadComposer& composer) : QWidget(&composer)
    {
        setObjectName(u"thread_reply_banner"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 6, 6);
        row->setSpacing(8);
        icon_ = new QWidget(this);
        icon_->setFixedSize(18, 18);
        row->addWidget(icon_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        name_ = plainLabel(this, WidgetTheme::font(700, 12.5));
        name_->setObjectName(u"thread_reply_banner_name"_s);
        quote_ = plainLabel(this, WidgetTheme::font(400, 12));
        quote_->setObjectName(u"thread_reply_banner_quote"_s);
        texts->addWidget(name_);
        texts->addWidget(quote_);
        row->addLayout(texts, 1);
        thumbnailSlot_ = new QHBoxLayout;
        thumbnailSlot_->setContentsMargins(0, 0, 0, 0);
        row->addLayout(thumbnailSlot_);
        auto* close = new GlyphButton(threadglyph::close, u"Hủy trích dẫn (Esc)"_s, this, 18);
        close->setObjectName(u"thread_reply_banner_close"_s);
        connect(close, &QAbstractButton::clicked, this, [&composer] {
            if (composer.onCancelReply_)
                composer.onCancelReply_();
        });
        row->addWidget(close);
        hide();
    }

    ReplyMediaThumbnail* thumbnail() const { return thumbnail_; }

    void setSource(std::shared_ptr<ReplyThumbnailSource> source)
    {
        delete thumbnail_;
        thumbnail_ = nullptr;
        if (!source)
            return;
        thumbnail_ = new ReplyMediaThumbnail(std::move(source), kBannerThumbnail, this);
        thumbnail_->setObjectName(u"thread_reply_banner_thumbnail"_s);
        thumbnail_->hide();
        thumbnailSlot_->addWidget(thumbnail_);
    }

    void setMessage(const std::optional<TimelineMessage>& message, const QString& roomId)
    {
        if (!message) {
            if (thumbnail_) {
                thumbnail_->clear();
                thumbnail_->hide();
            }
            hide();
            return;
        }
        name_->setText(message->senderName);
        nameText_ = message->senderName;
        quoteText_ = ThreadComposer::formatReplyQuoteText(*message);
        if (thumbnail_) {
            const bool media = MessageBubbleRules::isMediaMessage(*message);
            thumbnail_->setVisible(media);
            if (media)
                thumbnail_->setMessage(roomId, *message);
            else
                thumbnail_->clear();
        }
        show();
        elide();
    }

    void applyTheme()
    {
        const AppThemeData theme = WidgetTheme::of(this);
        setLabelColor(name_, AppColors::primaryOf(theme));
        setLabelColor(quote_, theme.mutedText);
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        elide();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        const QColor primary = AppColors::primaryOf(theme);
        QColor fill = primary;
        fill.setAlphaF(theme.isDark() ? 0.14 : 0.07);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, fill);
        painter.fillRect(QRectF(0, 6, 3, height() - 12), primary);
        drawIconGlyph(painter, QRectF(icon_->geometry()), threadglyph::reply, primary, 18);
    }

private:
    void elide()
    {
        setElided(name_, nameText_);
        setElided(quote_, quoteText_);
    }

    QWidget* icon_;
    QLabel* name_;
    QLabel* quote_;
    QHBoxLayout* thumbnailSlot_;
    ReplyMediaThumbnail* thumbnail_ = nullptr;
    QString nameText_;
    QString quoteText_;
};

// -- the attachment row --

class ThreadComposer::AttachmentRow final : public QWidget
{
public:
    AttachmentRow(ThreadComposer& composer) : QWidget(&composer)
    {
        setObjectName(u"thread_attachment_preview"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 6, 6);
        row->setSpacing(10);
        tile_ = new QWidget(this);
        tile_->setFixedSize(kAttachmentTile, kAttachmentTile);
        row->addWidget(tile_);
        name_ = plainLabel(this, WidgetTheme::font(500, 13));
        name_->setObjectName(u"thread_attachment_name"_s);
        row->addWidget(name_, 1);
        auto* remove = new GlyphButton(threadglyph::close, u"Xóa tệp đính kèm"_s, this, 18);
        remove->setObjectName(u"thread_attachment_remove"_s);
        connect(remove, &QAbstractButton::clicked, this, [&composer] { composer.setAttachment(std::nullopt); });
        row->addWidget(remove);
        hide();
    }

    bool showsPicture() const { return !picture_.isNull(); }

    void setAttachment(const std::optional<ThreadMediaAttachment>& attachment)
    {
        if (!attachment) {
            picture_ = {};
            hide();
            return;
        }
        kind_ = attachment->kind();
        // Decoded twice the tile's side, drawn cropped to fill it.
        picture_ = attachment->isImage() ? decodeReplyThumbnail(attachment->bytes, kAttachmentTile) : QImage();
        nameText_ = attachment->fileName;
        show();
        setElided(name_, nameText_);
        update();
    }

    void applyTheme() { setLabelColor(name_, WidgetTheme::of(this).text); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        setElided(name_, nameText_);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const AppThemeData theme = WidgetTheme::of(this);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(QPen(theme.border, 1));
        painter.setBrush(theme.isDark() ? QColor(255, 255, 255, 10) : QColor(0xF8FAFC));
        painter.drawPath(frame);
        const QRectF box(tile_->geometry());
        if (!picture_.isNull()) {
            paintReplyThumbnail(painter, box, ReplyThumbnailFace{.picture = picture_}, theme.isDark());
            return;
        }
        QPainterPath tile;
        tile.addRoundedRect(box, 8, 8);
        QColor ground = AppColors::primaryOf(theme);
        ground.setAlphaF(0.14);
        painter.fillPath(tile, ground);
        drawIconGlyph(painter, box, kindGlyph(kind_), AppColors::primaryOf(theme), 24);
    }

private:
    QWidget* tile_;
    QLabel* name_;
    QImage picture_;
    MediaUploadKind kind_ = MediaUploadKind::file;
    QString nameText_;
};

// -- the composer --

const QStringList& ThreadComposer::quickEmoji()
{
    static const QStringList emoji{u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s, u"🔥"_s, u"✨"_s,
        u"🎉"_s, u"👏"_s, u"🤝"_s, u"💯"_s, u"😊"_s, u"😍"_s, u"😎"_s, u"🤩"_s};
    return emoji;
}

QString ThreadComposer::formatReplyQuoteText(const TimelineMessage& message)
{
    // A file whose name is known but empty keeps the symbol with nothing after it; the conversation's quote
    // reads "Tệp đính kèm" for both.
    if (message.type == MessageType::file && !MessageBubbleRules::isRecalled(message) && message.filename
        && message.filename->isEmpty())
        return u"📎 "_s;
    switch (message.type) {
    case MessageType::image:
    case MessageType::video:
    case MessageType::audio:
    case MessageType::file:
    case MessageType::location:
    case MessageType::poll:
        return MessagePreviewText::formatReplyQuoteText(message);
    default:
        break;
    }
    if (MessageBubbleRules::isRecalled(message))
        return MessagePreviewText::formatReplyQuoteText(message);
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    const QString text = message.body.trimmed().replace(whiteSpace, u" "_s);
    return text.isEmpty() ? u"Tin nhắn"_s : text;
}

qint64 ThreadComposer::maxAttachmentBytes()
{
    return MediaUploadLimits::kDefaultMaxQueueBytes - kSealOverhead;
}

ThreadAttachmentPickers ThreadAttachmentPickers::system()
{
    ThreadAttachmentPickers pickers;
    pickers.pickImage = [](QWidget* parent) -> QCoro::Task<std::optional<Picked>> {
        const QString path = QFileDialog::getOpenFileName(parent, u"Hình ảnh"_s, QString(),
            u"Hình ảnh (*.png *.jpg *.jpeg *.webp *.gif *.heic *.bmp)"_s);
        if (path.isEmpty())
            co_return std::nullopt;
        co_return Picked{path, QFileInfo(path).fileName()};
    };
    pickers.pickFile = [](QWidget*) -> QCoro::Task<std::optional<Picked>> {
        auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
        if (!picker || !picker->isAvailable())
            throw std::runtime_error("file picker unavailable");
        auto promise = std::make_shared<QPromise<QList<platform::PickedFile>>>();
        QFuture<QList<platform::PickedFile>> future = promise->future();
        promise->start();
        // Only the path and size: the composer checks the size before it reads the file.
        picker->pickFiles({.type = platform::PickedFileType::any, .withData = false},
            [promise](QList<platform::PickedFile> files) {
                promise->addResult(std::move(files));
                promise->finish();
            });
        const QList<platform::PickedFile> files = co_await future;
        if (files.isEmpty())
            co_return std::nullopt;
        co_return Picked{files.first().path, files.first().name};
    };
    return pickers;
}

ThreadComposer::ThreadComposer(ComposerTextController* controller, SendCallback onSend, QWidget* parent)
    : QWidget(parent), controller_(controller), onSend_(std::move(onSend)), pickers_(ThreadAttachmentPickers::system())
{
    setObjectName(u"thread_composer"_s);
    ctrlEnterToSend_ = [] { return ChatPreferencesService::instance().current().ctrlEnterToSend; };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    banner_ = new ReplyBanner(*this);
    column->addWidget(banner_);
    attachmentRow_ = new AttachmentRow(*this);
    column->addWidget(attachmentRow_);

    inputRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(inputRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* attach = new GlyphButton(threadglyph::attachFile, u"Đính kèm tệp / hình ảnh"_s, inputRow_, 22);
    attach->setObjectName(u"thread_attach_button"_s);
    connect(attach, &QAbstractButton::clicked, this, &ThreadComposer::showAttachmentMenu);
    attachButton_ = attach;
    auto* emoji = new GlyphButton(threadglyph::emoji, u"Biểu tượng cảm xúc"_s, inputRow_, 22);
    emoji->setObjectName(u"thread_emoji_button"_s);
    connect(emoji, &QAbstractButton::clicked, this, &ThreadComposer::showEmojiPicker);
    emojiButton_ = emoji;
    row->addWidget(attach, 0, Qt::AlignBottom);
    row->addWidget(emoji, 0, Qt::AlignBottom);
    column->addWidget(inputRow_);
    auto* send = new GlyphButton(threadglyph::send, u"Gửi"_s, inputRow_, 22);
    send->setObjectName(u"thread_send_button"_s);
    connect(send, &QAbstractButton::clicked, this, [this] { handleSend(); });
    sendButton_ = send;
    sendSpinner_ = new BusySpinner(18, inputRow_);
    sendSpinner_->setObjectName(u"thread_send_progress"_s);
    sendSpinner_->setFixedSize(40, 40);
    sendSpinner_->hide();
    buildField();
    row->addWidget(send, 0, Qt::AlignBottom);
    row->addWidget(sendSpinner_, 0, Qt::AlignBottom);
    applyTheme();
    refreshButtons();
}

ThreadComposer::~ThreadComposer()
{
    *alive_ = false;
    disconnect(controllerConnection_);
}

void ThreadComposer::buildField()
{
    ComposerKeyActions keys;
    keys.isSending = [this] { return sending_; };
    keys.ctrlEnterToSend = [this] { return ctrlEnterToSend_ && ctrlEnterToSend_(); };
    keys.send = [this] { handleSend(); };
    keys.hasAttachment = [this] { return attachment_.has_value(); };
    keys.escape = [this] { return handleEscape(); };
    auto* row = static_cast<QHBoxLayout*>(inputRow_->layout());
    int at = 2;
    if (field_) {
        at = row->indexOf(field_);
        delete field_;
        field_ = nullptr;
    }
    disconnect(controllerConnection_);
    if (!controller_)
        return;
    field_ = new ComposerTextField(*controller_, std::move(keys), inputRow_);
        field_->setLineRange(1, 4);
    field_->setPlaceholderText(hint_);
    field_->setFont(WidgetTheme::font(400, 14));
    row->insertWidget(at, field_, 1);
    lastEditingValue_ = controller_->value();
    controllerConnection_ = connect(controller_, &ComposerTextController::changed, this,
        &ThreadComposer::trackEditing);
}

void ThreadComposer::trackEditing()
{
    if (!controller_)
        return;
    const ComposerValue& value = controller_->value();
    if (value.text != lastEditingValue_.text || value.composingStart != lastEditingValue_.composingStart
        || value.composingEnd != lastEditingValue_.composingEnd)
        ++editGeneration_;
    lastEditingValue_ = value;
}

void ThreadComposer::setOnSend(SendCallback onSend)
{
    onSend_ = std::move(onSend);
}

void ThreadComposer::setHintText(const QString& hint)
{
    hint_ = hint;
    if (field_)
        field_->setPlaceholderText(hint);
}

QString ThreadComposer::hintText() const
{
    return hint_;
}

void ThreadComposer::setController(ComposerTextController* controller)
{
    if (controller == controller_)
        return;
    controller_ = controller;
    ++editGeneration_;
    buildField();
}

void ThreadComposer::setReplyTo(const std::optional<TimelineMessage>& message)
{
    replyTo_ = message;
    banner_->setMessage(message, roomId_);
    banner_->applyTheme();
}

void ThreadComposer::setOnCancelReply(std::function<void()> onCancelReply)
{
    onCancelReply_ = std::move(onCancelReply);
}

void ThreadComposer::setRoomId(const QString& roomId)
{
    roomId_ = roomId;
}

void ThreadComposer::setThumbnailSource(std::shared_ptr<ReplyThumbnailSource> source)
{
    thumbnailSource_ = source;
    banner_->setSource(std::move(source));
    banner_->setMessage(replyTo_, roomId_);
}

void ThreadComposer::setPickers(ThreadAttachmentPickers pickers)
{
    pickers_ = std::move(pickers);
}

void ThreadComposer::setCtrlEnterToSend(std::function<bool()> ctrlEnterToSend)
{
    ctrlEnterToSend_ = std::move(ctrlEnterToSend);
}

void ThreadComposer::setAttachment(std::optional<ThreadMediaAttachment> attachment)
{
    attachment_ = std::move(attachment);
    ++attachmentId_;
    attachmentRow_->setAttachment(attachment_);
    attachmentRow_->applyTheme();
}

void ThreadComposer::appendEmoji(const QString& emoji)
{
    if (!controller_)
        return;
    controller_->setText(controller_->text() + emoji);
    if (field_)
        field_->setFocus();
}

bool ThreadComposer::handleEscape()
{
    if (replyTo_) {
        if (onCancelReply_)
            onCancelReply_();
        return true;
    }
    if (attachment_) {
        setAttachment(std::nullopt);
        return true;
    }
    return false;
}

QCoro::Task<void> ThreadComposer::handleSend()
{
    if (!controller_ || controller_->value().isComposing())
        co_return;
    const int generation = editGeneration_;
    QPointer<ComposerTextController> controller = controller_;
    const QString raw = controller_->text();
    const QString trimmed = raw.trimmed();
    const std::optional<ThreadMediaAttachment> attachment = attachment_;
    const quint64 attachmentId = attachmentId_;
    if ((trimmed.isEmpty() && !attachment) || sending_ || !onSend_)
        co_return;
    sending_ = true;
    refreshButtons();
    const std::shared_ptr<bool> alive = alive_;
    bool succeeded = false;
    QString failure;
    try {
        co_await onSend_(trimmed, attachment);
        succeeded = true;
    } catch (const MessageSendException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!*alive)
        co_return;
    if (succeeded) {
        if (controller && controller == controller_ && generation == editGeneration_ && controller->text() == raw)
            controller->clear();
        if (attachment_ && attachmentId_ == attachmentId)
            setAttachment(std::nullopt);
    } else {
        showFailure(u"Lỗi gửi phản hồi: "_s + failure);
    }
    sending_ = false;
    refreshButtons();
    emit sendFinished(succeeded);
}

QCoro::Task<std::optional<QByteArray>> ThreadComposer::readPicked(QString path)
{
    auto future = QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    });
    co_return co_await future;
}

QCoro::Task<void> ThreadComposer::pickImage()
{
    if (!pickers_.pickImage)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    try {
        const std::optional<ThreadAttachmentPickers::Picked> picked = co_await pickers_.pickImage(this);
        if (!*alive || !picked)
            co_return;
        if (QFileInfo(picked->path).size() > maxAttachmentBytes()) {
            showFailure(u"Tệp quá lớn so với giới hạn cho phép"_s);
            co_return;
        }
        const std::optional<QByteArray> bytes = co_await readPicked(picked->path);
        if (!*alive)
            co_return;
        if (!bytes)
            throw std::runtime_error("cannot read the picture");
        QImage image;
        if (!image.loadFromData(*bytes))
            throw std::runtime_error("not a picture");
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 85))
            throw std::runtime_error("cannot encode the picture");
        const QString base = QFileInfo(picked->name).completeBaseName();
        const QString name = base.isEmpty()
            ? u"thread_image_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".jpg"_s
            : base + u".jpg"_s;
        setAttachment(ThreadMediaAttachment{jpeg, name, u"image/jpeg"_s});
    } catch (const std::exception& error) {
        if (*alive)
            showFailure(u"Lỗi chọn hình: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ThreadComposer::pickFile()
{
    if (!pickers_.pickFile)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    std::optional<ThreadAttachmentPickers::Picked> picked;
    try {
        picked = co_await pickers_.pickFile(this);
    } catch (const std::exception&) {
        if (*alive)
            showFailure(u"Không chọn được tệp"_s);
        co_return;
    }
    if (!*alive || !picked || picked->path.isEmpty())
        co_return;
    // The size on disk decides before anything is read: a file over the queue's ceiling would only fill memory.
    const QFileInfo info(picked->path);
    if (info.size() > maxAttachmentBytes()) {
        showFailure(u"Tệp quá lớn so với giới hạn cho phép"_s);
        co_return;
    }
    const std::optional<QByteArray> bytes = co_await readPicked(picked->path);
    if (!*alive)
        co_return;
    if (!bytes) {
        showFailure(u"Không đọc được nội dung tệp"_s);
        co_return;
    }
    const QString name = picked->name.isEmpty() ? info.fileName() : picked->name;
    setAttachment(ThreadMediaAttachment{*bytes, name, std::nullopt});
}

void ThreadComposer::showFailure(const QString& text)
{
    QWidget* page = window();
    SnackBarOverlay::show(page, SnackBar{.text = text, .style = SnackBar::Style::error});
    emit failureShown(text);
}

void ThreadComposer::showEmojiPicker()
{
    auto* dialog = new QDialog(window(), Qt::Popup | Qt::FramelessWindowHint);
    dialog->setObjectName(u"thread_emoji_picker"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const AppThemeData theme = WidgetTheme::of(this);
    dialog->setStyleSheet(u"QDialog#thread_emoji_picker { background: %1; border: 1px solid %2; border-radius: 14px; }"
                          u" QToolButton { border: none; border-radius: 8px; padding: 4px; }"
                          u" QToolButton:hover { background: %3; }"_s
                              .arg(theme.surface.name(), theme.border.name(),
                                  AppColors::primaryOf(theme).lighter(theme.isDark() ? 60 : 180).name()));
    auto* grid = new QGridLayout(dialog);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(4);
    const QFont emojiFont = ReactionChips::emojiFont(29);
    const QStringList& emoji = quickEmoji();
    for (int i = 0; i < emoji.size(); ++i) {
        auto* button = new QToolButton(dialog);
        button->setObjectName(u"thread_quick_emoji_"_s + QString::number(i));
        button->setText(emoji[i]);
        button->setFont(emojiFont);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, dialog, [this, dialog, pick = emoji[i]] {
            dialog->close();
            appendEmoji(pick);
        });
        grid->addWidget(button, i / 8, i % 8);
    }
    dialog->adjustSize();
    const QWidget* host = window();
    const QPoint centre = host->mapToGlobal(host->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

void ThreadComposer::showAttachmentMenu()
{
    auto* sheet = new QDialog(window(), Qt::Popup | Qt::FramelessWindowHint);
    sheet->setObjectName(u"thread_attachment_menu"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const AppThemeData theme = WidgetTheme::of(this);
    sheet->setStyleSheet(u"QDialog#thread_attachment_menu { background: %1; border: 1px solid %2;"
                         u" border-top-left-radius: 16px; border-top-right-radius: 16px; }"
                         u" QPushButton { text-align: left; border: none; padding: 10px 14px; color: %3; }"
                         u" QPushButton:hover { background: %4; border-radius: 10px; }"_s
                             .arg(theme.surface.name(), theme.border.name(), theme.text.name(),
                                 AppColors::primaryOf(theme).lighter(theme.isDark() ? 60 : 180).name()));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(2);
    const QColor primary = AppColors::primaryOf(theme);
    auto* image = new QPushButton(glyphIcon(threadglyph::image, primary, 22), u"Hình ảnh"_s, sheet);
    image->setObjectName(u"thread_pick_image"_s);
    image->setFont(WidgetTheme::font(500, 14));
    auto* file = new QPushButton(glyphIcon(threadglyph::description, primary, 22),
        u"Tệp\nTài liệu, video, âm thanh"_s, sheet);
    file->setObjectName(u"thread_pick_file"_s);
    file->setFont(WidgetTheme::font(500, 14));
    connect(image, &QPushButton::clicked, this, [this, sheet] {
        sheet->close();
        pickImage();
    });
    connect(file, &QPushButton::clicked, this, [this, sheet] {
        sheet->close();
        pickFile();
    });
    column->addWidget(image);
    column->addWidget(file);
    const QWidget* host = window();
    sheet->setFixedWidth(qMin(host->width(), 420));
    sheet->adjustSize();
    const QPoint bottom = host->mapToGlobal(QPoint(host->width() / 2, host->height()));
    sheet->move(bottom - QPoint(sheet->width() / 2, sheet->height()));
    sheet->show();
}

void ThreadComposer::refreshButtons()
{
    attachButton_->setEnabled(!sending_);
    emojiButton_->setEnabled(!sending_);
    sendButton_->setEnabled(!sending_);
    sendButton_->setVisible(!sending_);
    sendSpinner_->setVisible(sending_);
}

void ThreadComposer::applyTheme()
{
    banner_->applyTheme();
    attachmentRow_->applyTheme();
    static_cast<GlyphButton*>(sendButton_)->setColor(AppColors::primaryOf(WidgetTheme::of(this)));
    update();
}

void ThreadComposer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
}

void ThreadComposer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), theme.surface);
    painter.fillRect(QRect(0, 0, width(), 1), theme.border);
    // The field's pill.
    if (field_) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect pill = field_->geometry().translated(inputRow_->pos()).adjusted(-4, -3, 4, 3);
        painter.setPen(QPen(theme.border, 1));
        painter.setBrush(theme.isDark() ? QColor(255, 255, 255, 12) : QColor(0xF1F5F9));
        painter.drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
}

} // namespace zv
