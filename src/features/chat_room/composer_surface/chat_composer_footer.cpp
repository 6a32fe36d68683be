#include "features/chat_room/composer_surface/chat_composer_footer.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "features/chat_room/bubbles/message_preview_text.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_sheets/composer_sheets.h"
#include "features/chat_room/composer_sheets/mention_suggestion_box.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/typing/typing_indicator_row.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Icons of the shipped icon font, by code point.
namespace icon {
constexpr char16_t emoji = 0xe24e;
constexpr char16_t image = 0xe3f4;
constexpr char16_t attach = 0xe226;
constexpr char16_t badge = 0xea67;
constexpr char16_t crop = 0xe3c2;
constexpr char16_t textFormat = 0xe165;
constexpr char16_t lightbulb = 0xe90f;
constexpr char16_t bolt = 0xea0b;
constexpr char16_t sparkle = 0xe65f;
constexpr char16_t mic = 0xe029;
constexpr char16_t moreHoriz = 0xe5d3;
constexpr char16_t send = 0xe163;
constexpr char16_t edit = 0xe3c9;
constexpr char16_t reply = 0xe15e;
constexpr char16_t pause = 0xe036;
constexpr char16_t info = 0xe88f;
constexpr char16_t close = 0xe5cd;
constexpr char16_t addCircle = 0xe148;
} // namespace icon

const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kRed(0xDC, 0x26, 0x26);

QColor primaryOf(const QWidget* widget)
{
    return AppColors::primaryOf(WidgetTheme::of(widget));
}

QColor mutedIconOf(const QWidget* widget)
{
    if (WidgetTheme::isDark(widget))
        return QColor(255, 255, 255, 178);
    return QColor(0x64, 0x74, 0x8B);
}

// One flat icon button of the composer: a glyph in an ink well with rounded corners, a tooltip, faded while
// disabled. `color` replaces the muted grey.
class IconButton : public QAbstractButton
{
public:
    IconButton(char16_t glyph, const QString& toolTip, QWidget* parent, int pixelSize = 20,
               std::optional<QColor> color = std::nullopt)
        : QAbstractButton(parent), glyph_(glyph), pixelSize_(pixelSize), color_(std::move(color))
    {
        setToolTip(toolTip);
        setAccessibleName(toolTip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override { return {pixelSize_ + 16, pixelSize_ + 16}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || isDown())) {
            QColor fill = primaryOf(this);
            fill.setAlphaF(isDown() ? 0.18 : 0.10);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
            painter.fillPath(path, fill);
        }
        QColor color = color_.value_or(mutedIconOf(this));
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * 0.4);
        drawIconGlyph(painter, QRectF(rect()), glyph_, color, pixelSize_);
    }

private:
    char16_t glyph_;
    int pixelSize_;
    std::optional<QColor> color_;
};

// The send button: a 34 px circle in the primary colour with a white arrow, or a white spinner while a send runs.
class SendButton : public QAbstractButton
{
public:
    SendButton(const QString& toolTip, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"composer_send_button"_s);
        setToolTip(toolTip);
        setAccessibleName(toolTip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(34, 34);
        spinner_ = new BusySpinner(16, Qt::white, this);
        spinner_->move(9, 9);
        spinner_->hide();
    }

    void setBusy(bool busy)
    {
        setEnabled(!busy);
        spinner_->setVisible(busy);
        update();
    }
    bool isBusy() const { return spinner_->isVisibleTo(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = primaryOf(this);
        if (isDown())
            fill = fill.darker(112);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        if (!isBusy())
            drawIconGlyph(painter, QRectF(rect()).adjusted(2, 0, 2, 0), icon::send, Qt::white, 18);
    }

private:
    BusySpinner* spinner_;
};

// The quick like of the wide form while the composer is empty: a thumbs-up sign.
class QuickLikeButton : public QAbstractButton
{
public:
    explicit QuickLikeButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"composer_quick_like"_s);
        setToolTip(u"Thả like nhanh (👍)"_s);
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QColor fill = primaryOf(this);
            fill.setAlphaF(0.10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        QFont font = this->font();
        font.setPixelSize(22);
        font.setFamilies({font.family(), u"Noto Color Emoji"_s, u"Apple Color Emoji"_s, u"Segoe UI Emoji"_s});
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, u"👍"_s);
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// -- the bars and banners --

// A full-width bar that says why nothing can be written here.
class ComposerNoticeBar : public QWidget
{
public:
    ComposerNoticeBar(char16_t glyph, const QString& text, bool warning, QWidget* parent)
        : QWidget(parent), glyph_(glyph), warning_(warning)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(8);
        row->addStretch(1);
        icon_ = new QWidget(this);
        icon_->setFixedSize(20, 20);
        row->addWidget(icon_);
        label_ = plainLabel(text, this);
        label_->setObjectName(u"composer_notice_text"_s);
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignCenter);
        label_->setFont(WidgetTheme::font(600, 13));
        row->addWidget(label_, 0);
        row->addStretch(1);
        applyTheme();
    }

    QString text() const { return label_->text(); }
    void setText(const QString& text)
    {
        if (label_->text() != text)
            label_->setText(text);
    }

    void applyTheme()
    {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, foreground());
        label_->setPalette(palette);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = WidgetTheme::isDark(this);
        QColor fill;
        if (warning_)
            fill = dark ? QColor(0x7F, 0x1D, 0x1D, 90) : QColor(0xFE, 0xE2, 0xE2);
        else
            fill = dark ? QColor(255, 255, 255, 14) : QColor(0xF1, 0xF5, 0xF9);
        painter.fillRect(rect(), fill);
        painter.setPen(warning_ ? QColor(kRed.red(), kRed.green(), kRed.blue(), 70) : WidgetTheme::of(this).border);
        painter.drawLine(rect().topLeft(), rect().topRight());
        painter.setRenderHint(QPainter::Antialiasing);
        drawIconGlyph(painter, QRectF(icon_->geometry()), glyph_, foreground(), 20);
    }

private:
    QColor foreground() const
    {
        const bool dark = WidgetTheme::isDark(this);
        if (warning_)
            return dark ? QColor(0xFC, 0xA5, 0xA5) : QColor(0xB9, 0x1C, 0x1C);
        return WidgetTheme::of(this).mutedText;
    }

    char16_t glyph_;
    bool warning_;
    QWidget* icon_;
    QLabel* label_;
};

// The edit banner and the reply banner: a coloured left edge, an icon, a title over the message's one-line quote,
// for a replied media message a glyph in place of its thumbnail, and a close button.
class ComposerBanner : public QWidget
{
public:
    enum class Kind
    {
        edit,
        reply,
    };

    ComposerBanner(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
    {
        setObjectName(kind == Kind::edit ? u"composer_edit_banner"_s : u"composer_reply_banner"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 6, 6, 6);
        row->setSpacing(10);
        icon_ = new QWidget(this);
        icon_->setFixedSize(20, 20);
        row->addWidget(icon_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        title_ = plainLabel(QString(), this);
        title_->setObjectName(u"composer_banner_title"_s);
        title_->setFont(WidgetTheme::font(700, 12.5));
        quote_ = plainLabel(QString(), this);
        quote_->setObjectName(u"composer_banner_quote"_s);
        quote_->setFont(WidgetTheme::font(400, 12.5));
        quote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title_);
        texts->addWidget(quote_);
        row->addLayout(texts, 1);
        media_ = new QWidget(this);
        media_->setObjectName(u"composer_reply_media"_s);
        media_->setFixedSize(36, 36);
        media_->hide();
        row->addWidget(media_);
        close_ = new IconButton(icon::close, u"Đóng"_s, this, 18);
        close_->setObjectName(u"composer_banner_close"_s);
        row->addWidget(close_);
        hide();
    }

    QAbstractButton* closeButton() const { return close_; }

    // The replied media message's thumbnail takes the glyph's place.
    void setThumbnail(QWidget* thumbnail,
        std::function<void(QWidget*, const QString&, const TimelineMessage&)> show, QString roomId)
    {
        thumbnail_ = thumbnail;
        showThumbnail_ = std::move(show);
        roomId_ = std::move(roomId);
        thumbnail_->setObjectName(u"composer_reply_thumbnail"_s);
        thumbnail_->hide();
        static_cast<QHBoxLayout*>(layout())->insertWidget(layout()->indexOf(media_), thumbnail_);
    }
    void setRoomId(const QString& roomId) { roomId_ = roomId; }

    void setMessage(const std::optional<TimelineMessage>& message)
    {
        if (!message) {
            hide();
            return;
        }
        if (kind_ == Kind::edit)
            title_->setText(u"Đang chỉnh sửa tin nhắn"_s);
        else
            title_->setText(u"Trả lời "_s + message->senderName);
        quoteText_ = MessagePreviewText::formatReplyQuoteText(*message);
        const bool media = kind_ == Kind::reply && MessageBubbleRules::isMediaMessage(*message);
        if (thumbnail_) {
            media_->hide();
            thumbnail_->setVisible(media);
            if (media)
                showThumbnail_(thumbnail_, roomId_, *message);
        } else {
            media_->setVisible(media);
        }
        elideQuote();
        applyTheme();
        show();
    }

    void applyTheme()
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPalette titlePalette = title_->palette();
        titlePalette.setColor(QPalette::WindowText, kind_ == Kind::edit ? kAmber : AppColors::primaryOf(theme));
        title_->setPalette(titlePalette);
        QPalette quotePalette = quote_->palette();
        quotePalette.setColor(QPalette::WindowText, theme.mutedText);
        quote_->setPalette(quotePalette);
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        elideQuote();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppThemeData theme = WidgetTheme::of(this);
        const QColor edge = kind_ == Kind::edit ? kAmber : AppColors::primaryOf(theme);
        QColor fill = edge;
        fill.setAlphaF(theme.isDark() ? 0.14 : 0.07);
        painter.fillRect(rect(), fill);
        painter.fillRect(QRect(0, 0, 3, height()), edge);
        painter.setRenderHint(QPainter::Antialiasing);
        drawIconGlyph(painter, QRectF(icon_->geometry()), kind_ == Kind::edit ? icon::edit : icon::reply, edge, 20);
        if (media_->isVisible()) {
            // Stands for the media thumbnail until the media views draw it.
            const QRectF box(media_->geometry());
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            QColor tile = edge;
            tile.setAlphaF(0.18);
            painter.fillPath(path, tile);
            drawIconGlyph(painter, box, icon::image, edge, 20);
        }
    }

private:
    void elideQuote()
    {
        const QString oneLine = QString(quoteText_).replace(u'\n', u' ');
        quote_->setText(quote_->fontMetrics().elidedText(oneLine, Qt::ElideRight, qMax(0, quote_->width())));
        quote_->setToolTip(QString());
    }

    Kind kind_;
    QWidget* icon_;
    QLabel* title_;
    QLabel* quote_;
    QWidget* media_;
    QWidget* thumbnail_ = nullptr;
    std::function<void(QWidget*, const QString&, const TimelineMessage&)> showThumbnail_;
    QString roomId_;
    IconButton* close_;
    QString quoteText_;
};

// -- the composer's two forms --

// One form of the composer. The footer puts the one text field into the form that shows; the trailing buttons
// follow hasContent alone.
class ComposerForm : public QWidget
{
public:
    ComposerForm(bool wide, ChatComposer& composer, QWidget* parent) : QWidget(parent), wide_(wide), composer_(composer)
    {
        setObjectName(wide ? u"composer_wide"_s : u"composer_compact"_s);
        wide ? buildWide() : buildCompact();
        setHasContent(composer_.hasContent());
        setSending(composer_.isSending());
    }

    bool isWide() const { return wide_; }

    void takeField(ComposerTextField* field)
    {
        fieldSlot_->addWidget(field, 1);
        field->setLineRange(1, wide_ ? 6 : 5);
        field->show();
    }

    void setHasContent(bool hasContent)
    {
        withContent_->setVisible(hasContent);
        withoutContent_->setVisible(!hasContent);
    }

    void setSending(bool sending) { send_->setBusy(sending); }

    void setHint(const QString& hint) { hint_ = hint; }

    void applyTheme()
    {
        if (keysHint_) {
            QPalette palette = keysHint_->palette();
            palette.setColor(QPalette::WindowText, WidgetTheme::of(this).mutedText);
            keysHint_->setPalette(palette);
        }
        update();
    }
    const QString& hint() const { return hint_; }

    // What the toolbar buttons run; buttons of features not present stay disabled.
    std::function<void()> onEmoji;
    std::function<void()> onFormatting;
    std::function<void()> onQuickMessages;
    std::function<void()> onImages;
    std::function<void()> onFiles;
    std::function<void()> onVoice;
    std::function<void()> onAiTools;
    std::function<void()> onSmartReply;
    std::function<void()> onMore;
    std::function<void()> onContact;
    std::function<void()> onCapture;

protected:
    // The keys hint stands whole beside the toolbar or not at all: a narrow conversation hides it rather than
    // cut it off.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (!keysHint_ || !toolbar_)
            return;
        int buttons = 0;
        for (int i = 0; i < toolbar_->count(); ++i) {
            QWidget* widget = toolbar_->itemAt(i)->widget();
            if (widget && widget != keysHint_ && !widget->isHidden())
                buttons += widget->sizeHint().width() + toolbar_->spacing();
        }
        const QMargins margins = layout()->contentsMargins();
        const int free = width() - margins.left() - margins.right() - buttons;
        keysHint_->setVisible(free >= keysHint_->sizeHint().width() + 8);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppThemeData theme = WidgetTheme::of(this);
        painter.fillRect(rect(), theme.surface);
        painter.setPen(theme.border);
        painter.drawLine(rect().topLeft(), rect().topRight());
        if (!pill_)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(pill_->geometry()), 20, 20);
        painter.fillPath(path, theme.isDark() ? QColor(255, 255, 255, 16) : QColor(0xF1, 0xF5, 0xF9));
    }

private:
    IconButton* button(char16_t glyph, const QString& toolTip, QWidget* parent, const char* name,
                       std::function<void()>* action, std::optional<QColor> color = std::nullopt)
    {
        auto* b = new IconButton(glyph, toolTip, parent, 20, std::move(color));
        b->setObjectName(QString::fromLatin1(name));
        if (action)
            QObject::connect(b, &QAbstractButton::clicked, this, [action] {
                if (*action)
                    (*action)();
            });
        else
            b->setEnabled(false);
        return b;
    }

    void buildCompact()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(4);
        row->addWidget(button(icon::emoji, u"Biểu tượng cảm xúc (Emoji)"_s, this, "composer_emoji", &onEmoji),
            0, Qt::AlignBottom);
        pill_ = new QWidget(this);
        pill_->setObjectName(u"composer_pill"_s);
        fieldSlot_ = new QHBoxLayout(pill_);
        fieldSlot_->setContentsMargins(12, 4, 12, 4);
        row->addWidget(pill_, 1);

        withContent_ = new QWidget(this);
        withContent_->setObjectName(u"composer_trailing_content"_s);
        auto* content = new QHBoxLayout(withContent_);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(4);
        content->addWidget(button(icon::sparkle, u"Trợ lý Vanu AI"_s, withContent_, "composer_ai", &onAiTools, kViolet));
        send_ = new SendButton(u"Gửi tin nhắn"_s, withContent_);
        content->addWidget(send_);
        row->addWidget(withContent_, 0, Qt::AlignBottom);

        withoutContent_ = new QWidget(this);
        withoutContent_->setObjectName(u"composer_trailing_empty"_s);
        auto* empty = new QHBoxLayout(withoutContent_);
        empty->setContentsMargins(0, 0, 0, 0);
        empty->setSpacing(0);
        empty->addWidget(button(icon::image, u"Gửi nhiều hình ảnh"_s, withoutContent_, "composer_images", &onImages));
        empty->addWidget(button(icon::mic, u"Tin nhắn thoại"_s, withoutContent_, "composer_voice", &onVoice));
        empty->addWidget(button(icon::addCircle, u"Thêm tài liệu, tệp & tiện ích"_s, withoutContent_,
            "composer_more", &onMore));
        row->addWidget(withoutContent_, 0, Qt::AlignBottom);
        QObject::connect(send_, &QAbstractButton::clicked, this, [this] { composer_.sendMessage(); });
    }

    void buildWide()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 6, 12, 10);
        column->setSpacing(4);

        auto* toolbar = new QHBoxLayout;
        toolbar_ = toolbar;
        toolbar->setSpacing(2);
        toolbar->addWidget(button(icon::emoji, u"Nhãn dán & Cảm xúc (Sticker / Emoji)"_s, this, "toolbar_emoji",
            &onEmoji));
        toolbar->addWidget(button(icon::image, u"Gửi hình ảnh"_s, this, "toolbar_images", &onImages));
        toolbar->addWidget(button(icon::attach, u"Đính kèm tài liệu / tệp"_s, this, "toolbar_file", &onFiles));
        toolbar->addWidget(button(icon::badge, u"Gửi danh thiếp liên hệ"_s, this, "toolbar_contact", &onContact));
        toolbar->addWidget(button(icon::crop, u"Chụp ảnh màn hình"_s, this, "toolbar_capture", &onCapture));
        toolbar->addWidget(button(icon::textFormat, u"Định dạng văn bản (Đậm, Nghiêng, Gạch, Mã, Trích dẫn...)"_s,
            this, "toolbar_formatting", &onFormatting));
        toolbar->addWidget(button(icon::lightbulb, u"Gợi ý trả lời thông minh (Vanu AI)"_s, this,
            "toolbar_smart_reply", &onSmartReply));
        toolbar->addWidget(button(icon::bolt, u"Tin nhắn mẫu nhanh"_s, this, "toolbar_quick_messages",
            &onQuickMessages));
        toolbar->addWidget(button(icon::sparkle, u"Trợ lý Vanu AI"_s, this, "toolbar_ai", &onAiTools, kViolet));
        toolbar->addWidget(button(icon::mic, u"Tin nhắn thoại"_s, this, "toolbar_voice", &onVoice));
        toolbar->addWidget(button(icon::moreHoriz, u"Thêm tiện ích"_s, this, "toolbar_more", &onMore));
        toolbar->addStretch(1);
        keysHint_ = plainLabel(u"Enter gửi • Shift+Enter xuống dòng"_s, this);
        keysHint_->setObjectName(u"composer_keys_hint"_s);
        keysHint_->setFont(WidgetTheme::font(400, 11));
        applyTheme();
        toolbar->addWidget(keysHint_);
        column->addLayout(toolbar);

        auto* input = new QHBoxLayout;
        input->setSpacing(6);
        pill_ = new QWidget(this);
        pill_->setObjectName(u"composer_pill"_s);
        fieldSlot_ = new QHBoxLayout(pill_);
        fieldSlot_->setContentsMargins(12, 4, 12, 4);
        input->addWidget(pill_, 1);
        input->addWidget(button(icon::emoji, u"Biểu tượng cảm xúc"_s, this, "composer_emoji", &onEmoji), 0,
            Qt::AlignBottom);

        withContent_ = new QWidget(this);
        withContent_->setObjectName(u"composer_trailing_content"_s);
        auto* content = new QHBoxLayout(withContent_);
        content->setContentsMargins(0, 0, 0, 0);
        send_ = new SendButton(u"Gửi tin nhắn (Enter)"_s, withContent_);
        content->addWidget(send_);
        input->addWidget(withContent_, 0, Qt::AlignBottom);

        withoutContent_ = new QWidget(this);
        withoutContent_->setObjectName(u"composer_trailing_empty"_s);
        auto* empty = new QHBoxLayout(withoutContent_);
        empty->setContentsMargins(0, 0, 0, 0);
        auto* like = new QuickLikeButton(withoutContent_);
        empty->addWidget(like);
        input->addWidget(withoutContent_, 0, Qt::AlignBottom);
        column->addLayout(input);

        QObject::connect(send_, &QAbstractButton::clicked, this, [this] { composer_.sendMessage(); });
        QObject::connect(like, &QAbstractButton::clicked, this, [this] { composer_.sendQuickLike(); });
    }

    bool wide_;
    ChatComposer& composer_;
    QWidget* pill_ = nullptr;
    QHBoxLayout* fieldSlot_ = nullptr;
    QWidget* withContent_ = nullptr;
    QWidget* withoutContent_ = nullptr;
    SendButton* send_ = nullptr;
    QLabel* keysHint_ = nullptr;
    QHBoxLayout* toolbar_ = nullptr;
    QString hint_;
};

// -- the footer --

ChatComposerFooter::ChatComposerFooter(ChatComposer& composer, Context context, QWidget* parent)
    : QWidget(parent), composer_(composer), context_(std::move(context))
{
    setObjectName(u"chat_composer_footer"_s);
    build();
    refresh();
}

ChatComposerFooter::~ChatComposerFooter()
{
    if (window_)
        window_->removeEventFilter(this);
}

QString ChatComposerFooter::hintFor(L10n::Language language, const QString& chatName)
{
    switch (language) {
    case L10n::Language::zh:
        return u"输入 @ 提及他人，向 "_s + chatName + u" 发送消息..."_s;
    case L10n::Language::km:
        return u"វាយ @ ដើម្បីដាក់ឈ្មោះ, ផ្ញើសារទៅកាន់ "_s + chatName + u"..."_s;
    case L10n::Language::vi:
        return u"Nhập @ để nhắc tên, tin nhắn tới "_s + chatName + u"..."_s;
    case L10n::Language::en:
        break;
    }
    return u"Type @ to mention, message to "_s + chatName + u"..."_s;
}

QString ChatComposerFooter::invitationHintFor(const QString& accept, const QString& decline)
{
    return u"Vui lòng chọn \""_s + accept + u"\" hoặc \""_s + decline + u"\" ở trên để bắt đầu trò chuyện."_s;
}

void ChatComposerFooter::build()
{
    choice_ = new QVBoxLayout(this);
    choice_->setContentsMargins(0, 0, 0, 0);
    choice_->setSpacing(0);

    inactiveBar_ = new ComposerNoticeBar(icon::pause, u"Tài khoản không hoạt động, không thể gửi tin nhắn."_s, true,
        this);
    inactiveBar_->setObjectName(u"composer_inactive_peer_bar"_s);
    const auto [accept, decline] = context_.invitationButtons();
    invitationBar_ = new ComposerNoticeBar(icon::info, invitationHintFor(accept, decline), false, this);
    invitationBar_->setObjectName(u"composer_invitation_bar"_s);

    stack_ = new QWidget(this);
    stack_->setObjectName(u"composer_stack"_s);
    auto* column = new QVBoxLayout(stack_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    mentionBox_ = new MentionSuggestionBox(stack_);
    mentionBox_->setObjectName(u"composer_mention_box"_s);
    column->addWidget(mentionBox_);
    // The smart-reply strip's place; empty until the AI features exist.
    smartReplySlot_ = new QWidget(stack_);
    smartReplySlot_->setObjectName(u"composer_smart_reply_slot"_s);
    smartReplySlot_->hide();
    column->addWidget(smartReplySlot_);
    if (context_.makeSmartReplyStrip) {
        auto* slot = new QVBoxLayout(smartReplySlot_);
        slot->setContentsMargins(0, 0, 0, 0);
        slot->addWidget(context_.makeSmartReplyStrip(smartReplySlot_));
        smartReplySlot_->show();
    }
    editBanner_ = new ComposerBanner(ComposerBanner::Kind::edit, stack_);
    column->addWidget(editBanner_);
    replyBanner_ = new ComposerBanner(ComposerBanner::Kind::reply, stack_);
    column->addWidget(replyBanner_);
    typingRow_ = new TypingIndicatorRow(stack_);
    typingRow_->setObjectName(u"composer_typing_row"_s);
    typingRow_->hide();
    column->addWidget(typingRow_);

    ComposerKeyActions keys;
    keys.mentionKey = [this](int key) { return composer_.handleMentionKey(key); };
    keys.isSending = [this] { return composer_.isSending(); };
    keys.ctrlEnterToSend = [this] { return context_.preferences().ctrlEnterToSend; };
    keys.send = [this] { composer_.sendMessage(); };
    keys.editLastMessage = [this] { composer_.editMyLastMessage(); };
    field_ = new ComposerTextField(composer_.controller(), std::move(keys), stack_);

    compact_ = new ComposerForm(false, composer_, stack_);
    wideForm_ = new ComposerForm(true, composer_, stack_);
    for (ComposerForm* form : {compact_, wideForm_}) {
        column->addWidget(form);
        form->hide();
    }
    compact_->takeField(field_);
    compact_->show();
    field_->setPlaceholderText(u"Nhập @, tin nhắn..."_s);

    choice_->addWidget(stack_);
    choice_->addWidget(inactiveBar_);
    choice_->addWidget(invitationBar_);
    inactiveBar_->hide();
    invitationBar_->hide();

    // Another view of the room (the window's other form) may have taken the draft over meanwhile: the one the
    // user types in takes it back before the key changes the text, so the draft records it.
    connect(field_, &ComposerTextField::aboutToEdit, this, [this] { composer_.bindDraft(); });
    connect(mentionBox_, &MentionSuggestionBox::candidateTapped, this,
        [this](int index) { composer_.selectMentionCandidate(index); });
    for (ComposerForm* form : {compact_, wideForm_}) {
        form->onEmoji = [this] { showEmojiSheet(); };
        form->onFormatting = [this] { showFormattingSheet(); };
        form->onQuickMessages = [this] { showQuickMessagesSheet(); };
        form->onImages = context_.pickImages;
        form->onFiles = context_.pickFiles;
        for (const auto& [name, pick] : {std::pair{u"composer_images"_s, bool(context_.pickImages)},
                 std::pair{u"toolbar_images"_s, bool(context_.pickImages)},
                 std::pair{u"toolbar_file"_s, bool(context_.pickFiles)}})
            if (auto* picker = form->findChild<QAbstractButton*>(name))
                picker->setEnabled(pick);
        form->onVoice = [this] { emit voiceMessageRequested(); };
        form->onAiTools = context_.aiTools;
        form->onSmartReply = context_.smartReply;
        for (const auto& [name, action] : {std::pair{u"composer_ai"_s, bool(context_.aiTools)},
                 std::pair{u"toolbar_ai"_s, bool(context_.aiTools)},
                 std::pair{u"toolbar_smart_reply"_s, bool(context_.smartReply)}})
            if (auto* button = form->findChild<QAbstractButton*>(name))
                button->setEnabled(action);
        form->onMore = context_.openAttachments;
        form->onContact = context_.shareContact;
        form->onCapture = context_.captureScreen;
        for (const auto& [name, on] : {std::pair{u"composer_more"_s, bool(context_.openAttachments)},
                 std::pair{u"toolbar_more"_s, bool(context_.openAttachments)},
                 std::pair{u"toolbar_contact"_s, bool(context_.shareContact)},
                 std::pair{u"toolbar_capture"_s, bool(context_.captureScreen)}})
            if (auto* button = form->findChild<QAbstractButton*>(name))
                button->setEnabled(on);
    }
    if (context_.makeReplyThumbnail && context_.showReplyThumbnail)
        replyBanner_->setThumbnail(context_.makeReplyThumbnail(replyBanner_, 36), context_.showReplyThumbnail,
            composer_.roomId());
    connect(editBanner_->closeButton(), &QAbstractButton::clicked, this, [this] { composer_.clearEdit(); });
    connect(replyBanner_->closeButton(), &QAbstractButton::clicked, this, [this] { composer_.clearReply(); });
    connect(&composer_, &ChatComposer::replyChanged, this, &ChatComposerFooter::updateBanners);
    connect(&composer_, &ChatComposer::editingChanged, this, &ChatComposerFooter::updateBanners);
    connect(&composer_, &ChatComposer::hasContentChanged, this, [this](bool hasContent) {
        compact_->setHasContent(hasContent);
        wideForm_->setHasContent(hasContent);
    });
    connect(&composer_, &ChatComposer::sendingChanged, this, [this] {
        compact_->setSending(composer_.isSending());
        wideForm_->setSending(composer_.isSending());
    });
    connect(&composer_, &ChatComposer::mentionStateChanged, this, &ChatComposerFooter::updateMentionBox);
    connect(&composer_, &ChatComposer::typingTextChanged, this, &ChatComposerFooter::updateTypingRow);
    connect(&composer_, &ChatComposer::focusRequested, this, &ChatComposerFooter::focusComposer);
    updateBanners();
    updateTypingRow();
    updateMentionBox();
}

void ChatComposerFooter::refresh()
{
    Content content = Content::composer;
    if (context_.isPeerUnavailable())
        content = Content::inactivePeer;
    else if (context_.isInvite())
        content = Content::invitation;
    if (content == Content::invitation) {
        const auto [accept, decline] = context_.invitationButtons();
        static_cast<ComposerNoticeBar*>(invitationBar_)->setText(invitationHintFor(accept, decline));
    }
    setContent(content);
    wideForm_->setHint(hintFor(context_.language(), context_.chatName()));
    const QString hint = wide_ ? wideForm_->hint() : u"Nhập @, tin nhắn..."_s;
    if (field_->placeholderText() != hint)
        field_->setPlaceholderText(hint);
}

void ChatComposerFooter::setContent(Content content)
{
    if (content == content_)
        return;
    content_ = content;
    // What was typed stays in the controller while a bar shows.
    stack_->setVisible(content == Content::composer);
    inactiveBar_->setVisible(content == Content::inactivePeer);
    invitationBar_->setVisible(content == Content::invitation);
    emit rebuilt();
}

void ChatComposerFooter::focusComposer()
{
    if (content_ == Content::composer)
        field_->setFocus(Qt::OtherFocusReason);
}

void ChatComposerFooter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWindow();
    updateForm();
}

void ChatComposerFooter::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        followWindow();
        updateForm();
    } else if (event->type() == QEvent::PaletteChange) {
        static_cast<ComposerNoticeBar*>(inactiveBar_)->applyTheme();
        static_cast<ComposerNoticeBar*>(invitationBar_)->applyTheme();
        editBanner_->applyTheme();
        replyBanner_->applyTheme();
        compact_->applyTheme();
        wideForm_->applyTheme();
    }
}

bool ChatComposerFooter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize)
        updateForm();
    return QWidget::eventFilter(watched, event);
}

void ChatComposerFooter::followWindow()
{
    QWidget* top = window();
    if (top == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = top;
    if (window_ && window_ != this)
        window_->installEventFilter(this);
}

void ChatComposerFooter::updateForm()
{
    const int width = window_ ? window_->width() : this->width();
    const bool wide = width >= kWideWidth;
    if (formChosen_ && wide == wide_)
        return;
    formChosen_ = true;
    wide_ = wide;
    const bool focused = field_->hasFocus();
    ComposerForm* shown = wide ? wideForm_ : compact_;
    ComposerForm* hidden = wide ? compact_ : wideForm_;
    shown->takeField(field_);
    hidden->hide();
    shown->show();
    field_->setPlaceholderText(wide ? wideForm_->hint() : u"Nhập @, tin nhắn..."_s);
    if (focused)
        field_->setFocus(Qt::OtherFocusReason);
    emit rebuilt();
}

void ChatComposerFooter::updateBanners()
{
    editBanner_->setMessage(composer_.editingMessage());
    replyBanner_->setRoomId(composer_.roomId());
    replyBanner_->setMessage(composer_.replyTo());
}

void ChatComposerFooter::updateTypingRow()
{
    const std::optional<QString> text = composer_.typingText();
    if (text)
        typingRow_->setText(*text);
    typingRow_->setVisible(text.has_value());
}

void ChatComposerFooter::updateMentionBox()
{
    mentionBox_->setState(composer_.mentionState());
}

void ChatComposerFooter::showEmojiSheet()
{
    // Each emoji goes in at the selection as it is at the tap; the sheet stays open for the next one.
    QPointer<ChatComposerFooter> self = this;
    EmojiSheet::show(this, [self](const QString& emoji) {
        if (self)
            self->composer_.controller().setValue(insertEmoji(self->composer_.controller().value(), emoji));
    });
}

void ChatComposerFooter::showFormattingSheet()
{
    // The option applies to the composer as it was when the sheet opened.
    QPointer<ChatComposerFooter> self = this;
    const ComposerValue opened = composer_.controller().value();
    TextFormattingSheet::show(this, [self, opened](const FormattingOption& option) {
        if (!self)
            return;
        self->composer_.controller().setValue(option.apply(opened));
        self->focusComposer();
    });
}

void ChatComposerFooter::showQuickMessagesSheet()
{
    QPointer<ChatComposerFooter> self = this;
    QuickMessagesSheet::show(this, [self](const QString& text) {
        if (self)
            self->composer_.sendStandaloneText(text);
    }, context_.savedQuickTemplates());
}

} // namespace zv
