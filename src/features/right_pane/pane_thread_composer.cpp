#include "features/right_pane/pane_thread_composer.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/composer_surface/composer_key_handler.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/right_pane/pane_thread_composer_state.h"
#include "features/right_pane/right_pane_glyphs.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The round primary send button; disabled while a reply is sent.
class SendButton final : public QAbstractButton
{
public:
    explicit SendButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"thread_pane_send"_s);
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"Gửi"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        QColor fill = AppColors::primaryOf(theme);
        if (!isEnabled())
            fill.setAlphaF(0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        if (isEnabled())
            drawIconGlyph(painter, QRectF(rect()), panegl::send, Qt::white, 18);
    }
};

} // namespace

const QStringList& PaneThreadComposer::emojiChoices()
{
    static const QStringList choices = {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s, u"🔥"_s, u"✨"_s,
                                        u"🎉"_s, u"👏"_s, u"🤝"_s, u"💯"_s, u"😊"_s, u"😍"_s, u"😎"_s, u"🤩"_s};
    return choices;
}

PaneThreadComposer::PaneThreadComposer(PaneThreadComposerState& state, QWidget* parent)
    : QWidget(parent), state_(state)
{
    setObjectName(u"thread_pane_composer"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(6);

    quoteBox_ = new QWidget(this);
    quoteBox_->setObjectName(u"thread_pane_quote"_s);
    auto* quoteRow = new QHBoxLayout(quoteBox_);
    quoteRow->setContentsMargins(8, 4, 4, 4);
    auto* quoteIcon = new GlyphButton(panegl::reply, QString(), quoteBox_, 16);
    quoteIcon->setEnabled(false);
    quoteRow->addWidget(quoteIcon);
    auto* quoteTexts = new QVBoxLayout;
    quoteTitle_ = new QLabel(quoteBox_);
    quoteTitle_->setTextFormat(Qt::PlainText);
    quoteTitle_->setFont(WidgetTheme::font(600, 12));
    quoteBody_ = new QLabel(quoteBox_);
    quoteBody_->setTextFormat(Qt::PlainText);
    quoteBody_->setFont(WidgetTheme::font(400, 12));
    quoteTexts->addWidget(quoteTitle_);
    quoteTexts->addWidget(quoteBody_);
    quoteRow->addLayout(quoteTexts, 1);
    auto* quoteClose = new GlyphButton(panegl::close, u"Hủy trích dẫn (Esc)"_s, quoteBox_, 16);
    connect(quoteClose, &QAbstractButton::clicked, this, [this] { state_.clearReply(); });
    quoteRow->addWidget(quoteClose);
    column->addWidget(quoteBox_);

    imageRow_ = new QWidget(this);
    auto* imageLayout = new QHBoxLayout(imageRow_);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    auto* previewHolder = new QWidget(imageRow_);
    previewHolder->setFixedSize(64, 64);
    imagePreview_ = new QLabel(previewHolder);
    imagePreview_->setGeometry(0, 0, 64, 64);
    imagePreview_->setScaledContents(true);
    auto* imageClose = new GlyphButton(panegl::close, u"Bỏ hình"_s, previewHolder, 12, 20);
    imageClose->move(44, 0);
    connect(imageClose, &QAbstractButton::clicked, this, [this] { state_.clearPendingImage(); });
    imageLayout->addWidget(previewHolder);
    auto* imageNote = new QLabel(u"Hình ảnh sẽ được gửi cùng tin nhắn phản hồi"_s, imageRow_);
    imageNote->setWordWrap(true);
    imageNote->setFont(WidgetTheme::font(400, 12));
    imageLayout->addWidget(imageNote, 1);
    column->addWidget(imageRow_);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* attach = new GlyphButton(panegl::attach, u"Đính kèm tệp / hình ảnh"_s, this, 20);
    attach->setObjectName(u"thread_pane_attach"_s);
    connect(attach, &QAbstractButton::clicked, this, [this] { pickImage(); });
    auto* emoji = new GlyphButton(panegl::emoji, u"Biểu tượng cảm xúc"_s, this, 20);
    emoji->setObjectName(u"thread_pane_emoji"_s);
    connect(emoji, &QAbstractButton::clicked, this, [this] { showEmojiPicker(); });
    row->addWidget(attach, 0, Qt::AlignBottom);
    row->addWidget(emoji, 0, Qt::AlignBottom);

    ComposerKeyActions keys;
    keys.isSending = [this] { return state_.isSending(); };
    keys.ctrlEnterToSend = [] { return false; };
    keys.send = [this] { sendNow(); };
    keys.hasAttachment = [this] { return state_.pendingImage().has_value(); };
    keys.escape = [this] { return state_.handleEscape(); };
    field_ = new ComposerTextField(state_.controller(), std::move(keys), this);
    field_->setLineRange(1, 1);
    field_->setPlaceholderText(u"Trả lời trong luồng…"_s);
    field_->setFont(WidgetTheme::font(400, 14));
    row->addWidget(field_, 1);

    sendButton_ = new SendButton(this);
    connect(sendButton_, &QAbstractButton::clicked, this, [this] { sendNow(); });
    spinner_ = new BusySpinner(16, Qt::white, sendButton_);
    spinner_->setGeometry(10, 10, 16, 16);
    row->addWidget(sendButton_, 0, Qt::AlignBottom);
    column->addLayout(row);

    pickImage_ = [](QWidget* parent, std::function<void(QByteArray, QString)> done) {
        const QString path = QFileDialog::getOpenFileName(parent, u"Chọn hình"_s, QString(),
            u"Hình ảnh (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"_s);
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        done(file.readAll(), QFileInfo(path).fileName());
    };

    connect(&state_, &PaneThreadComposerState::changed, this, &PaneThreadComposer::refresh);
    connect(&state_, &PaneThreadComposerState::snackRequested, this, [this](const QString& text) {
        SnackBarOverlay::show(window(), text, SnackBarOverlay::kDefaultDurationMs);
    });
    new ThemeChangeWatcher(this, [this] {
        applyTheme();
        update();
    });
    applyTheme();
    refresh();
}

PaneThreadComposer::~PaneThreadComposer() = default;

void PaneThreadComposer::sendNow()
{
    if (state_.isSending() || !state_.activeRootId())
        return;
    state_.send(*state_.activeRootId());
}

void PaneThreadComposer::refresh()
{
    const auto& quote = state_.replyTarget();
    quoteBox_->setVisible(quote.has_value());
    if (quote) {
        quoteTitle_->setText(u"Đang trả lời "_s + quote->senderName);
        const QString body = quote->body.simplified();
        quoteBody_->setText(body.isEmpty() ? u"[Phương tiện]"_s
                                           : quoteBody_->fontMetrics().elidedText(body, Qt::ElideRight, 260));
    }
    const auto& image = state_.pendingImage();
    imageRow_->setVisible(image.has_value());
    if (image) {
        QImage decoded;
        decoded.loadFromData(image->bytes);
        imagePreview_->setPixmap(QPixmap::fromImage(decoded.scaled(128, 128, Qt::KeepAspectRatioByExpanding,
            Qt::SmoothTransformation)));
    }
    sendButton_->setEnabled(!state_.isSending());
    spinner_->setVisible(state_.isSending());
}

void PaneThreadComposer::showEmojiPicker()
{
    auto* dialog = new QDialog(window(), Qt::FramelessWindowHint | Qt::Popup);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"thread_pane_emoji_picker"_s);
    auto* grid = new QGridLayout(dialog);
    grid->setSpacing(8);
    const QStringList& choices = emojiChoices();
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new QPushButton(choices.at(i), dialog);
        button->setFlat(true);
        button->setFont(WidgetTheme::font(400, 22));
        connect(button, &QPushButton::clicked, dialog, [this, dialog, emoji = choices.at(i)] {
            state_.appendEmoji(emoji);
            dialog->close();
        });
        grid->addWidget(button, i / 8, i % 8);
    }
    dialog->adjustSize();
    const QPoint centre = window()->mapToGlobal(window()->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

void PaneThreadComposer::pickImage()
{
    if (!pickImage_ || !state_.activeRootId())
        return;
    const int generation = state_.generation();
    const QString roomId = state_.paneRoomId();
    const std::optional<QString> root = state_.activeRootId();
    PaneThreadComposerState::SendIntent intent = state_.captureIntent(roomId);
    QPointer<PaneThreadComposer> self(this);
    auto current = [self, generation, roomId, root, intent] {
        return self && self->state_.generation() == generation && self->state_.paneRoomId() == roomId
            && self->state_.activeRootId() == root && intent && intent();
    };
    try {
        pickImage_(this, [self, current, intent, generation](QByteArray bytes, QString name) {
            if (!current() || bytes.isEmpty())
                return;
            self->state_.acceptPickedImage(std::move(bytes), std::move(name), intent, generation);
        });
    } catch (const std::exception& error) {
        if (current())
            SnackBarOverlay::show(window(), u"Lỗi chọn hình: "_s + QString::fromUtf8(error.what()),
                SnackBarOverlay::kDefaultDurationMs);
    }
}

void PaneThreadComposer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void PaneThreadComposer::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPalette quote = quoteTitle_->palette();
    quote.setColor(QPalette::WindowText, AppColors::primaryOf(theme));
    quoteTitle_->setPalette(quote);
    QPalette body = quoteBody_->palette();
    body.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    quoteBody_->setPalette(body);
}

void PaneThreadComposer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), AppColors::surface(theme));
    painter.setPen(AppColors::border(theme));
    painter.drawLine(0, 0, width(), 0);
    if (quoteBox_->isVisible()) {
        QColor tint = AppColors::primaryOf(theme);
        tint.setAlphaF(0.08);
        painter.fillRect(quoteBox_->geometry(), tint);
    }
}

} // namespace zv
