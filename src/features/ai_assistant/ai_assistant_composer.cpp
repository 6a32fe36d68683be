#include "features/ai_assistant/ai_assistant_composer.h"

#include "features/ai_assistant/ai_assistant_colours.h"
#include "features/ai_assistant/ai_assistant_dialogs.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_file_attachment.h"
#include "core/theme/app_colors.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/pick_files.h"
#include "shared/widgets/dispose_on_unmount.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/widget_theme.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

const char* const AIAssistantComposer::kEnhancePrompt
    = "Hãy phân tích hình ảnh này và đưa ra đánh giá chuyên môn về bố cục, ánh sáng, màu sắc. Đồng thời hướng dẫn "
      "chi tiết các bước chỉnh sửa (hoặc gợi ý prompt tạo lại ảnh hoàn mỹ chất lượng cao) để làm cho bức ảnh này trở "
      "nên đẹp và hoàn hảo nhất.";
const char* const AIAssistantComposer::kDescribePrompt
    = "Hãy phân tích và mô tả chi tiết tất cả các đối tượng, bố cục, màu sắc và nội dung trong bức ảnh này.";
const char* const AIAssistantComposer::kOcrPrompt
    = "Hãy nhận diện và trích xuất toàn bộ các đoạn văn bản có trong bức ảnh này.";

namespace {


// The image scaled into kMaxImageSide and encoded as JPEG at kImageQuality.
QByteArray encodeForModel(QImage image)
{
    const int side = AIAssistantComposer::kMaxImageSide;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(AIAssistantComposer::kImageQuality);
    writer.write(image);
    return bytes;
}

// The file's bytes, read only when it is within the attachment limit; none for a larger or unreadable file.
std::optional<QByteArray> readWithinLimit(const platform::PickedFile& file)
{
    if (file.size > AiFileAttachment::kMaxFileBytes)
        return std::nullopt;
    if (file.bytes)
        return file.bytes->size() > AiFileAttachment::kMaxFileBytes ? std::nullopt : file.bytes;
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size may have changed since the picker looked: never read past the limit.
    QByteArray bytes = source.read(AiFileAttachment::kMaxFileBytes + 1);
    if (bytes.size() > AiFileAttachment::kMaxFileBytes)
        return std::nullopt;
    return bytes;
}

QImage pendingThumbnail(const QString& base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const int decoded = AIAssistantComposer::kPendingThumb * 2;
    if (reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(decoded, decoded, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    image = image.copy((image.width() - std::min(image.width(), decoded)) / 2,
                       (image.height() - std::min(image.height(), decoded)) / 2, std::min(image.width(), decoded),
                       std::min(image.height(), decoded));
    image.setDevicePixelRatio(2.0);
    return image;
}

QToolButton* roundButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(44, 44);
    button->setIconSize(QSize(22, 22));
    return button;
}

} // namespace

AIAssistantComposer::AIAssistantComposer(platform::state::ProviderContainer& providers, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
{
    setObjectName(u"ai_composer"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    build();
    providers_.listen(chatMessagesProvider, this, [this] { followMessages(); });
    followMessages();
    rebuildPending();
}

AIAssistantComposer::~AIAssistantComposer()
{
    clearPending();
}

void AIAssistantComposer::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(8);

    fileChips_ = new QWidget(this);
    fileChips_->setObjectName(u"ai_pending_file_chips"_s);
    auto* chipsRow = new QHBoxLayout(fileChips_);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(6);
    column->addWidget(fileChips_);

    imagePanel_ = new QWidget(this);
    imagePanel_->setObjectName(u"ai_image_task_panel"_s);
    auto* panelColumn = new QVBoxLayout(imagePanel_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(6);
    imageCount_ = new QLabel(imagePanel_);
    imageCount_->setObjectName(u"ai_image_task_title"_s);
    imageCount_->setFont(WidgetTheme::font(600, 12));
    panelColumn->addWidget(imageCount_);
    auto* scroll = new QScrollArea(imagePanel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kPendingThumb + 18);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    imageRow_ = new QWidget(scroll);
    imageRow_->setObjectName(u"ai_image_task_row"_s);
    imageRow_->setAutoFillBackground(false);
    imageRow_->setAttribute(Qt::WA_StyledBackground, true);
    imageRow_->setStyleSheet(u"#ai_image_task_row { background: transparent; }"_s);
    auto* rowLayout = new QHBoxLayout(imageRow_);
    rowLayout->setContentsMargins(0, 6, 0, 4);
    rowLayout->setSpacing(8);
    scroll->setWidget(imageRow_);
    panelColumn->addWidget(scroll);
    divider_ = new QWidget(imagePanel_);
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground, true);
    panelColumn->addWidget(divider_);
    column->addWidget(imagePanel_);

    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    attach_ = roundButton(u"ai_attach_button"_s, this);
    attach_->setToolTip(u"Đính kèm hình ảnh"_s);
    connect(attach_, &QToolButton::clicked, this, [this] { showAttachmentPicker(); });
    inputRow->addWidget(attach_, 0, Qt::AlignBottom);
    field_ = new QPlainTextEdit(this);
    field_->setObjectName(u"ai_input_field"_s);
    field_->setTabChangesFocus(true);
    field_->setFont(WidgetTheme::font(400, 14));
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->installEventFilter(this);
    const auto fitField = [this] {
        // One to four lines; it scrolls beyond.
        const QFontMetrics metrics(field_->font());
        int lines = 0;
        for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        lines = std::clamp(lines, 1, 4);
        field_->setFixedHeight(lines * metrics.lineSpacing() + 22);
    };
    connect(field_, &QPlainTextEdit::textChanged, this, fitField);
    fitField();
    inputRow->addWidget(field_, 1);
    sendOrStop_ = roundButton(u"ai_send_button"_s, this);
    connect(sendOrStop_, &QToolButton::clicked, this, [this] {
        if (showsStop_)
            providers_.read(chatMessagesProvider).stopGeneration();
        else
            sendMessage();
    });
    inputRow->addWidget(sendOrStop_, 0, Qt::AlignBottom);
    column->addLayout(inputRow);
    applyTheme();
}

void AIAssistantComposer::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    setStyleSheet(u"#ai_composer { background: %1; border-top: 1px solid %2; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::border(theme).name()));
    attach_->setIcon(glyphIcon(u"add_photo_alternate"_s, primary, 24));
    field_->setStyleSheet(u"QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 20px;"
                          u" padding: 6px 12px; }"_s.arg(AppColors::background(theme).name(), text.name(),
                                                       AppColors::border(theme).name()));
    imageCount_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    divider_->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
    sendOrStop_->setStyleSheet(u"QToolButton { background: %1; border-radius: 22px; }"_s.arg(
        (showsStop_ ? ai_colours::red : primary).name()));
    sendOrStop_->setIcon(glyphIcon(showsStop_ ? u"stop"_s : u"send"_s, Qt::white, 22));
    rebuildPending();
}

void AIAssistantComposer::followMessages()
{
    const std::vector<ChatMessage>& messages = providers_.read(chatMessagesProvider).value();
    const bool streaming
        = std::any_of(messages.begin(), messages.end(), [](const ChatMessage& m) { return m.isStreaming; });
    if (streaming == showsStop_ && !sendOrStop_->icon().isNull())
        return;
    showsStop_ = streaming;
    sendOrStop_->setObjectName(streaming ? u"ai_stop_button"_s : u"ai_send_button"_s);
    sendOrStop_->setToolTip(streaming ? u"Dừng trả lời"_s : QString());
    applyTheme();
}

bool AIAssistantComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ShiftModifier)) {
            sendMessage();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AIAssistantComposer::notify(const QString& text)
{
    if (notify_)
        notify_(text);
}

void AIAssistantComposer::sendMessage(std::optional<QString> given)
{
    const QString text = given ? *given : field_->toPlainText();
    if (text.trimmed().isEmpty() && pendingImages_.isEmpty() && pendingFiles_.isEmpty() && pendingTexts_.isEmpty())
        return;
    ChatMessagesNotifier& chat = providers_.read(chatMessagesProvider);
    if (chat.isGenerating())
        return;
    ChatMessageAttachments attachments;
    if (!pendingImages_.isEmpty())
        attachments.images = pendingImages_;
    const QStringList names = pendingImageNames_ + pendingFileNames_ + pendingTextNames_;
    if (!names.isEmpty())
        attachments.attachmentNames = names;
    if (!pendingFiles_.isEmpty()) {
        attachments.files = pendingFiles_;
        attachments.fileNames = pendingFileNames_;
    }
    if (!pendingTexts_.isEmpty()) {
        std::vector<AiAttachment> texts;
        for (qsizetype i = 0; i < pendingTexts_.size(); ++i)
            texts.push_back({AiAttachmentKind::text, pendingTextNames_.value(i), std::nullopt, pendingTexts_[i]});
        attachments.fileContext = AiFileAttachment::buildTextContext(texts);
    }
    if (!given)
        field_->clear();
    clearPending();
    rebuildPending();
    auto sending = chat.sendMessage(text, std::move(attachments));
    Q_UNUSED(sending);
    if (onSent_)
        onSent_();
}

void AIAssistantComposer::clearPending()
{
    pendingImages_.clear();
    pendingImageNames_.clear();
    pendingFiles_.clear();
    pendingFileNames_.clear();
    pendingTexts_.clear();
    pendingTextNames_.clear();
}

void AIAssistantComposer::removeImage(int index)
{
    if (index < 0 || index >= pendingImages_.size())
        return;
    pendingImages_.removeAt(index);
    if (index < pendingImageNames_.size())
        pendingImageNames_.removeAt(index);
    rebuildPending();
}

void AIAssistantComposer::removeFile(int index)
{
    if (index < 0 || index >= pendingFiles_.size())
        return;
    pendingFiles_.removeAt(index);
    pendingFileNames_.removeAt(index);
    rebuildPending();
}

void AIAssistantComposer::removeText(int index)
{
    if (index < 0 || index >= pendingTexts_.size())
        return;
    pendingTexts_.removeAt(index);
    pendingTextNames_.removeAt(index);
    rebuildPending();
}

void AIAssistantComposer::rebuildPending()
{
    if (!fileChips_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);

    QLayout* chipsRow = fileChips_->layout();
    while (QLayoutItem* item = chipsRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto addChip = [&](const QString& name, const QString& icon, std::function<void()> remove) {
        auto* chip = new QWidget(fileChips_);
        chip->setObjectName(u"ai_file_chip"_s);
        chip->setAttribute(Qt::WA_StyledBackground, true);
        QColor fill = primary;
        fill.setAlphaF(0.12);
        chip->setStyleSheet(u"#ai_file_chip { background: %1; border-radius: 14px; }"_s.arg(fill.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 3, 4, 3);
        row->setSpacing(4);
        auto* glyph = new QLabel(chip);
        glyph->setPixmap(glyphIcon(icon, primary, 16).pixmap(16, 16));
        row->addWidget(glyph);
        auto* label = new QLabel(chip);
        label->setObjectName(u"ai_file_chip_label"_s);
        label->setFont(WidgetTheme::font(500, 12));
        label->setStyleSheet(u"color: %1;"_s.arg(text.name()));
        label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, 160));
        label->setToolTip(name);
        row->addWidget(label);
        auto* close = new QToolButton(chip);
        close->setObjectName(u"ai_file_chip_remove"_s);
        close->setAutoRaise(true);
        close->setIcon(glyphIcon(u"close"_s, muted, 14));
        close->setFixedSize(20, 20);
        connect(close, &QToolButton::clicked, this, std::move(remove));
        row->addWidget(close);
        static_cast<QHBoxLayout*>(chipsRow)->addWidget(chip);
    };
    for (qsizetype i = 0; i < pendingFileNames_.size(); ++i) {
        const bool audio = pendingFiles_.value(i).startsWith(u"data:audio/"_s);
        addChip(pendingFileNames_[i], audio ? u"music_note"_s : u"picture_as_pdf"_s,
                [this, i] { removeFile(int(i)); });
    }
    for (qsizetype i = 0; i < pendingTextNames_.size(); ++i)
        addChip(pendingTextNames_[i], u"description"_s, [this, i] { removeText(int(i)); });
    static_cast<QHBoxLayout*>(chipsRow)->addStretch(1);
    fileChips_->setVisible(!pendingFileNames_.isEmpty() || !pendingTextNames_.isEmpty());

    QLayout* row = imageRow_->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    imageCount_->setText(u"Đã đính kèm "_s + QString::number(pendingImages_.size())
                         + u" hình ảnh (Chọn tác vụ AI nhanh):"_s);
    for (qsizetype i = 0; i < pendingImages_.size(); ++i) {
        auto* frame = new QLabel(imageRow_);
        frame->setObjectName(u"ai_pending_image"_s);
        frame->setFixedSize(kPendingThumb, kPendingThumb);
        frame->setScaledContents(true);
        frame->setStyleSheet(u"border: 1px solid %1; border-radius: 8px;"_s.arg(AppColors::border(theme).name()));
        frame->setPixmap(QPixmap::fromImage(pendingThumbnail(pendingImages_[i])));
        auto* remove = new QToolButton(frame);
        remove->setObjectName(u"ai_pending_image_remove"_s);
        remove->setFixedSize(18, 18);
        remove->move(kPendingThumb - 19, 1);
        remove->setIcon(glyphIcon(u"close"_s, Qt::white, 12));
        remove->setStyleSheet(u"QToolButton { background: %1; border-radius: 9px; border: none; }"_s.arg(
            ai_colours::red.name()));
        connect(remove, &QToolButton::clicked, this, [this, i] { removeImage(int(i)); });
        static_cast<QHBoxLayout*>(row)->addWidget(frame);
    }
    const struct
    {
        const char* label;
        const char* prompt;
        const char* name;
    } tasks[] = {{"✨ Làm cho hình đẹp hơn", kEnhancePrompt, "ai_task_enhance"},
                 {"🔍 Mô tả chi tiết", kDescribePrompt, "ai_task_describe"},
                 {"📝 Trích xuất chữ (OCR)", kOcrPrompt, "ai_task_ocr"}};
    for (const auto& task : tasks) {
        auto* chip = new QPushButton(QString::fromUtf8(task.label), imageRow_);
        chip->setObjectName(QString::fromLatin1(task.name));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                            u" border-radius: 16px; padding: 6px 12px; font-size: 12px; }"_s.arg(primary.name(),
                                                                                             primary.name()));
        const QString prompt = QString::fromUtf8(task.prompt);
        connect(chip, &QPushButton::clicked, this, [this, prompt] { sendMessage(prompt); });
        static_cast<QHBoxLayout*>(row)->addWidget(chip);
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    imagePanel_->setVisible(!pendingImages_.isEmpty());
    field_->setPlaceholderText(pendingImages_.isEmpty() ? u"Hỏi AI bất kỳ điều gì..."_s
                                                        : u"Yêu cầu AI xử lý ảnh này..."_s);
}

DraggableSheet* AIAssistantComposer::showAttachmentPicker()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* sheet = new DraggableSheet(this, {0.5, 0.3, 0.95}, AppColors::surface(theme));
    sheet->setObjectName(u"ai_attachment_sheet"_s);
    auto* content = new QWidget(sheet->content());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 4, 12, 16);
    column->setSpacing(4);
    QPointer<AIAssistantComposer> self(this);
    const struct
    {
        const char* icon;
        const char* title;
        const char* subtitle;
        const char* name;
        std::function<void()> action;
    } entries[] = {
        {"photo_library", "Thư viện hình ảnh", "Chọn ảnh từ thiết bị để AI phân tích hoặc làm đẹp", "ai_attach_gallery",
         [self] { if (self) { auto picking = self->pickImage(AIImageSource::gallery); Q_UNUSED(picking); } }},
        {"photo_camera", "Chụp ảnh mới", "Chụp trực tiếp từ camera", "ai_attach_camera",
         [self] { if (self) { auto picking = self->pickImage(AIImageSource::camera); Q_UNUSED(picking); } }},
        {"attach_file", "Tệp tài liệu & Âm thanh", "PDF, Word, Excel, ghi âm (.mp3, .m4a, .wav) để AI đọc/nghe",
         "ai_attach_file", [self] { if (self) { auto picking = self->pickFile(); Q_UNUSED(picking); } }},
        {"palette", "Tạo ảnh AI (Text-to-Image)", "Nhập câu lệnh mô tả để AI sinh ảnh mới", "ai_attach_generate",
         [self] { if (self) self->showGenerateImageDialog(); }},
    };
    const QColor primary = AppColors::primaryOf(theme);
    for (const auto& entry : entries) {
        auto* button = new QPushButton(content);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setMinimumHeight(60);
        button->setStyleSheet(u"QPushButton { text-align: left; border: none; border-radius: 12px;"
                              u" background: transparent; }"
                              u" QPushButton:hover { background: %1; }"_s.arg(
                                  AppColors::background(theme).name()));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(14);
        auto* icon = new QLabel(button);
        icon->setPixmap(glyphIcon(QString::fromLatin1(entry.icon), primary, 26).pixmap(26, 26));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = WidgetTheme::plainLabel(QString::fromUtf8(entry.title), 600, 15, AppColors::textPrimary(theme),
                                                button);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        QLabel* subtitle = WidgetTheme::plainLabel(QString::fromUtf8(entry.subtitle), 400, 12,
                                                   AppColors::textSecondary(theme), button);
        subtitle->setWordWrap(true);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        QPointer<DraggableSheet> guard(sheet);
        const std::function<void()> action = entry.action;
        connect(button, &QPushButton::clicked, this, [guard, action] {
            if (guard)
                guard->dismiss();
            action();
        });
        column->addWidget(button);
    }
    sheet->setContent(content);
    sheet->fitPanelToContent(DraggableSheet::Handle::shown);
    return sheet;
}

void AIAssistantComposer::addPickedImage(const QImage& image, const QString& name)
{
    pendingImages_.append(QString::fromLatin1(encodeForModel(image).toBase64()));
    pendingImageNames_.append(name);
    rebuildPending();
}

QCoro::Task<void> AIAssistantComposer::pickImage(AIImageSource source)
{
    QPointer<AIAssistantComposer> self(this);
    if (source == AIImageSource::camera) {
        std::optional<QImage> photo = co_await takePhoto();
        if (!self || !photo || photo->isNull())
            co_return;
        addPickedImage(*photo, u"camera_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        co_return;
    }
    auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!picker || !picker->isAvailable()) {
        notify(u"Lỗi chọn ảnh: "_s + u"không mở được trình chọn ảnh"_s);
        co_return;
    }
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    QList<platform::PickedFile> files = co_await platform::pickFiles(*picker, request);
    if (!self || files.isEmpty())
        co_return;
    const platform::PickedFile file = files.first();
    const std::optional<QByteArray> bytes = readWithinLimit(file);
    QImage image;
    if (bytes) {
        QByteArray data = *bytes;
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        if (reader.size().isValid() && (reader.size().width() > kMaxImageSide || reader.size().height() > kMaxImageSide))
            reader.setScaledSize(reader.size().scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio));
        image = reader.read();
    }
    if (image.isNull()) {
        notify(u"Lỗi chọn ảnh: "_s + u"không đọc được ảnh \""_s + file.name + u'"');
        co_return;
    }
    addPickedImage(image, file.name);
}

QCoro::Task<std::optional<QImage>> AIAssistantComposer::takePhoto()
{
    auto camera = platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
    // Without a camera the entry does nothing.
    if (!camera || !camera->isAvailable() || !camera->hasCamera())
        co_return std::nullopt;
    const AppThemeData theme = WidgetTheme::of(this);
    QDialog* dialog = assistantDialog(this, u"ai_camera_dialog"_s, theme);
    auto* column = new QVBoxLayout(dialog);
    auto* view = new QLabel(dialog);
    view->setMinimumSize(480, 360);
    view->setAlignment(Qt::AlignCenter);
    view->setStyleSheet(u"background: black;"_s);
    column->addWidget(view, 1);
    const AssistantDialogButtons buttons = assistantDialogButtons(dialog, theme, u"Hủy"_s, u"ai_camera_cancel"_s,
        u"Chụp"_s, u"ai_camera_capture"_s, AppColors::primaryOf(theme));
    QPushButton* cancel = buttons.cancel;
    QPushButton* shoot = buttons.action;
    column->addLayout(buttons.row);
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    QFuture<std::optional<QImage>> answer = promise->future();
    promise->start();
    auto settle = [promise](std::optional<QImage> image) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(image));
        promise->finish();
    };
    QPointer<QDialog> shown(dialog);
    QPointer<AIAssistantComposer> self(this);
    platform::CameraCallbacks callbacks;
    callbacks.frame = [view = QPointer<QLabel>(view)](const QImage& frame) {
        if (view)
            view->setPixmap(QPixmap::fromImage(frame).scaled(view->size(), Qt::KeepAspectRatio));
    };
    callbacks.captured = [settle, shown](const QImage& photo) {
        settle(photo);
        if (shown)
            shown->close();
    };
    callbacks.failed = [settle, shown, self](const QString& error) {
        settle(std::nullopt);
        if (self)
            self->notify(u"Lỗi chọn ảnh: "_s + error);
        if (shown)
            shown->close();
    };
    std::shared_ptr<platform::CameraSession> session = camera->open(callbacks);
    if (!session) {
        delete dialog;
        co_return std::nullopt;
    }
    connect(shoot, &QPushButton::clicked, dialog, [session] { session->capture(); });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    // The camera stops when the dialog goes.
    connect(dialog, &QObject::destroyed, [session, settle]() mutable { settle(std::nullopt); session.reset(); });
    presentInWindow(dialog, this, true);
    std::optional<QImage> photo = co_await answer;
    co_return photo;
}

QCoro::Task<void> AIAssistantComposer::pickFile()
{
    QPointer<AIAssistantComposer> self(this);
    auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!picker || !picker->isAvailable()) {
        notify(u"Lỗi chọn tệp: "_s + u"không mở được trình chọn tệp"_s);
        co_return;
    }
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::custom;
    request.allowedExtensions = AiFileAttachment::pickerExtensions();
    // The bytes are read here, after the size was checked: a file past the limit is never loaded.
    request.withData = false;
    QList<platform::PickedFile> files = co_await platform::pickFiles(*picker, request);
    if (!self || files.isEmpty())
        co_return;
    const platform::PickedFile file = files.first();
    const std::optional<QByteArray> bytes = readWithinLimit(file);
    // Past the limit, or gone since it was picked: the notice, unread.
    if (!bytes) {
        addPickedFile({}, file.name);
        co_return;
    }
    if (bytes->isEmpty())
        co_return;
    addPickedFile(*bytes, file.name);
}

void AIAssistantComposer::addPickedFile(const QByteArray& bytes, const QString& name)
{
    const std::optional<AiAttachment> attachment
        = bytes.isEmpty() ? std::nullopt : AiFileAttachment::process(bytes, name);
    if (!attachment) {
        notify(u"Không đọc được "_s + u'"' + name + u'"'
               + u". Hỗ trợ PDF, Word (.docx), Excel (.xlsx) và tệp văn bản; tối đa 20 MB."_s);
        return;
    }
    switch (attachment->kind) {
    case AiAttachmentKind::image:
        pendingImages_.append(attachment->data.value_or(QString()));
        pendingImageNames_.append(attachment->name);
        break;
    case AiAttachmentKind::text:
        pendingTexts_.append(attachment->text.value_or(QString()));
        pendingTextNames_.append(attachment->name);
        break;
    case AiAttachmentKind::pdf:
    case AiAttachmentKind::audio:
        pendingFiles_.append(attachment->data.value_or(QString()));
        pendingFileNames_.append(attachment->name);
        break;
    }
    rebuildPending();
}

QDialog* AIAssistantComposer::showGenerateImageDialog()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QDialog* dialog = assistantDialog(this, u"ai_generate_image_dialog"_s, theme);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(body);
    icon->setPixmap(glyphIcon(u"palette"_s, AppColors::primaryOf(theme), 24).pixmap(24, 24));
    heading->addWidget(icon);
    heading->addWidget(WidgetTheme::plainLabel(u"Tạo ảnh bằng AI"_s, 700, 17, AppColors::textPrimary(theme), body), 1);
    column->addLayout(heading);
    column->addWidget(WidgetTheme::plainLabel(u"Nhập mô tả chi tiết bức ảnh bạn muốn AI vẽ:"_s, 400, 14,
                                              AppColors::textSecondary(theme), body));
    auto* prompt = new QPlainTextEdit(body);
    prompt->setObjectName(u"ai_generate_image_prompt"_s);
    prompt->setPlaceholderText(u"VD: Một chú mèo phi hành gia trong không gian lấp lánh sao..."_s);
    prompt->setFixedHeight(QFontMetrics(prompt->font()).lineSpacing() * 3 + 22);
    prompt->setStyleSheet(assistantFieldStyle(u"QPlainTextEdit"_s, theme, u"4px 8px"_s));
    column->addWidget(prompt);
    const AssistantDialogButtons buttons = assistantDialogButtons(body, theme, u"Hủy"_s, u"ai_generate_image_cancel"_s,
        u"Vẽ ảnh"_s, u"ai_generate_image_draw"_s, AppColors::primaryOf(theme));
    QPushButton* cancel = buttons.cancel;
    QPushButton* draw = buttons.action;
    column->addLayout(buttons.row);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    // The prompt's text goes with the dialog.
    outer->addWidget(new DisposeOnUnmount([prompt] { prompt->clear(); }, body, dialog));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<AIAssistantComposer> self(this);
    connect(draw, &QPushButton::clicked, dialog, [self, dialog, prompt] {
        const QString description = prompt->toPlainText().trimmed();
        if (description.isEmpty())
            return;
        dialog->accept();
        if (self)
            self->sendMessage(u"/image "_s + description);
    });
    dialog->resize(460, dialog->sizeHint().height());
    presentInWindow(dialog, this, true);
    prompt->setFocus();
    return dialog;
}

} // namespace zv
