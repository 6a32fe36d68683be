#include "features/chat_room/ai_tools/room_ai_views.h"

#include "core/theme/app_colors.h"
#include "features/chat_media/media_ai_sheet_parts.h"
#include "features/chat_room/ai_tools/ai_tools_glyphs.h"
#include "features/chat_room/ai_tools/room_ai_logic.h"
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

using roomaiview::plainLabel;

namespace {

QLabel* glyphLabel(QWidget* parent, char16_t glyph, const QColor& color, int size)
{
    auto* label = new QLabel(parent);
    label->setPixmap(glyphIcon(glyph, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// One tappable row of a sheet: a glyph, a title and an optional subtitle, painted.
class SheetRow : public QAbstractButton
{
public:
    SheetRow(char16_t glyph, QColor glyphColor, QString title, QString subtitle, QWidget* parent)
        : QAbstractButton(parent)
        , glyph_(glyph)
        , glyphColor_(glyphColor)
        , title_(std::move(title))
        , subtitle_(std::move(subtitle))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setText(title_);
        setAccessibleName(title_);
    }

    QSize sizeHint() const override { return {360, subtitle_.isEmpty() ? 48 : 62}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        if (underMouse())
            painter.fillRect(rect(), theme.isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
        const QRectF badge(20, (height() - 36) / 2.0, 36, 36);
        QColor tint = glyphColor_;
        tint.setAlpha(28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(badge, 10, 10);
        painter.drawPixmap(badge.adjusted(8, 8, -8, -8).toRect(), glyphIcon(glyph_, glyphColor_, 20).pixmap(20, 20));
        const int left = 68;
        const int width = this->width() - left - 16;
        painter.setPen(AppColors::textPrimary(theme));
        painter.setFont(WidgetTheme::font(QFont::DemiBold, 14.5));
        const QFontMetrics titleMetrics(painter.font());
        if (subtitle_.isEmpty()) {
            painter.drawText(QRect(left, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft,
                titleMetrics.elidedText(title_, Qt::ElideRight, width));
            return;
        }
        painter.drawText(QRect(left, 10, width, 22), Qt::AlignVCenter | Qt::AlignLeft,
            titleMetrics.elidedText(title_, Qt::ElideRight, width));
        painter.setPen(AppColors::textSecondary(theme));
        painter.setFont(WidgetTheme::font(QFont::Normal, 12.5));
        painter.drawText(QRect(left, 32, width, 20), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(painter.font()).elidedText(subtitle_, Qt::ElideRight, width));
    }

private:
    char16_t glyph_;
    QColor glyphColor_;
    QString title_;
    QString subtitle_;
};

DraggableSheet* openSheet(QWidget* page, const QString& objectName)
{
    auto* sheet = new DraggableSheet(page, {}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(objectName);
    return sheet;
}

QVBoxLayout* sheetColumn(QWidget* content, QWidget* heading)
{
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(heading);
    return column;
}

const QColor kViolet(0x8B, 0x5C, 0xF6);

void copyToClipboard(const QString& text, const std::function<void(const QString&)>& onCopied, const QString& note)
{
    QApplication::clipboard()->setText(text);
    if (onCopied)
        onCopied(note);
}

} // namespace

namespace roomaiview {

QLabel* plainLabel(const QString& text, QWidget* parent, const QFont& font, const QColor& color, bool wrap)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

std::pair<QPushButton*, QPushButton*> cancelConfirmRow(QDialog* box, const QString& cancelText,
    const QString& cancelName, const QString& confirmText, const QString& confirmName)
{
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = mediaAiButton(box, cancelText, cancelName, MediaAiButtonKind::text);
    QPushButton* confirm = mediaAiButton(box, confirmText, confirmName, MediaAiButtonKind::filled);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    return {cancel, confirm};
}

QWidget* titleRow(QWidget* parent, char16_t glyph, const QString& title, const QString& objectName,
                  std::optional<QColor> color)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(glyphLabel(row, glyph, color.value_or(AppColors::primaryOf(theme)), 22));
    QLabel* label = plainLabel(title, row, WidgetTheme::font(QFont::Bold, 16.5), AppColors::textPrimary(theme));
    label->setObjectName(objectName);
    layout->addWidget(label, 1);
    return row;
}

QAbstractButton* iconButton(QWidget* parent, char16_t glyph, const QString& toolTip, const QString& objectName)
{
    auto* button = new GlyphButton(glyph, toolTip, parent, 20, 36);
    button->setObjectName(objectName);
    button->setAccessibleName(toolTip);
    return button;
}

QDialog* dialog(QWidget* context, const QString& objectName, int width)
{
    auto* box = new QDialog(context ? context->window() : nullptr);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(true);
    box->setMinimumWidth(width);
    box->setMaximumWidth(width + 160);
    const AppThemeData theme = WidgetTheme::of(context);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, AppColors::surface(theme));
    palette.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    box->setPalette(palette);
    box->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(14);
    return box;
}

QCoro::Task<int> run(QDialog* dialog)
{
    // The answer arrives queued on the dialog: it must outlive its closing until then, so it is deleted here.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<QDialog> guard = dialog;
    dialog->open();
    auto finished = qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
    auto result = co_await finished;
    if (guard)
        guard->deleteLater();
    if (!result)
        co_return int(QDialog::Rejected);
    co_return *result;
}

} // namespace roomaiview

// -- tools sheet --

AiToolsSheet* AiToolsSheet::show(QWidget* page, std::function<void(int)> onRow)
{
    DraggableSheet* sheet = openSheet(page, u"ai_tools_sheet"_s);
    auto* content = new AiToolsSheet(sheet, std::move(onRow));
    sheet->setContent(content);
    sheet->fitPanelToContent(DraggableSheet::Handle::shown);
    return content;
}

AiToolsSheet::AiToolsSheet(DraggableSheet* sheet, std::function<void(int)> onRow)
    : QWidget(sheet->content())
    , sheet_(sheet)
{
    setObjectName(u"ai_tools_content"_s);
    QWidget* heading = roomaiview::titleRow(this, aiglyph::sparkles, u"Bộ công cụ Vanu AI trong phòng chat"_s,
        u"ai_tools_title"_s, kViolet);
    heading->layout()->setContentsMargins(20, 4, 20, 12);
    QVBoxLayout* column = sheetColumn(this, heading);
    struct Entry
    {
        char16_t glyph;
        QColor color;
        QString title;
        QString subtitle;
    };
    const Entry entries[] = {
        {aiglyph::summarize, QColor(0x3B, 0x82, 0xF6), u"Tóm tắt cuộc trò chuyện"_s,
         u"Rút gọn các nội dung chính và việc cần làm gần đây"_s},
        {aiglyph::editNote, QColor(0x10, 0xB9, 0x81), u"Viết lại / Trau chuốt câu từ"_s,
         u"Nâng cấp nội dung đang soạn thảo chuyên nghiệp hơn"_s},
        {aiglyph::translate, QColor(0xF5, 0x9E, 0x0B), u"Dịch tin nhắn đang soạn"_s,
         u"Dịch nhanh sang Tiếng Anh hoặc các ngôn ngữ khác"_s},
        {aiglyph::lightbulb, QColor(0xEA, 0xB3, 0x08), u"Gợi ý câu trả lời thông minh"_s,
         u"AI phân tích tin nhắn và đề xuất 3 câu trả lời"_s},
        {aiglyph::questionAnswer, QColor(0x06, 0xB6, 0xD4), u"Hỏi AI nhanh trong phòng chat"_s,
         u"Tra cứu thông tin ngay và gửi kết quả vào nhóm"_s},
        {aiglyph::psychology, kViolet, u"Trò chuyện chuyên sâu với Trợ lý AI"_s,
         u"Mở không gian làm việc AI, quản lý nhiều phiên chat & tạo ảnh"_s},
    };
    auto shared = std::make_shared<std::function<void(int)>>(std::move(onRow));
    for (int i = 0; i < 6; ++i) {
        auto* row = new SheetRow(entries[i].glyph, entries[i].color, entries[i].title, entries[i].subtitle, this);
        row->setObjectName(u"ai_tool_row_%1"_s.arg(i + 1));
        column->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [sheet = sheet_, shared, i] {
            const auto keep = *shared;
            sheet->dismiss();
            if (keep)
                keep(i);
        });
    }
}

// -- suggestions sheet --

AiSuggestionsSheet* AiSuggestionsSheet::show(QWidget* page, const QStringList& suggestions,
                                             std::function<void(const QString&)> onPick)
{
    DraggableSheet* sheet = openSheet(page, u"ai_suggestions_sheet"_s);
    auto* content = new AiSuggestionsSheet(sheet, suggestions, std::move(onPick));
    sheet->setContent(content);
    sheet->fitPanelToContent();
    return content;
}

AiSuggestionsSheet::AiSuggestionsSheet(DraggableSheet* sheet, const QStringList& suggestions,
                                       std::function<void(const QString&)> onPick)
    : QWidget(sheet->content())
    , sheet_(sheet)
{
    setObjectName(u"ai_suggestions_content"_s);
    QWidget* heading = roomaiview::titleRow(this, aiglyph::lightbulb, u"Gợi ý câu trả lời thông minh:"_s,
        u"ai_suggestions_title"_s, QColor(0xEA, 0xB3, 0x08));
    heading->layout()->setContentsMargins(20, 4, 20, 12);
    QVBoxLayout* column = sheetColumn(this, heading);
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(onPick));
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        const QString text = suggestions[i];
        auto* row = new SheetRow(aiglyph::chatBubble, primary, text, {}, this);
        row->setObjectName(u"ai_suggestion_row_%1"_s.arg(i + 1));
        column->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [sheet = sheet_, shared, text] {
            const auto keep = *shared;
            sheet->dismiss();
            if (keep)
                keep(text);
        });
    }
}

// -- waiting dialog --

AiLoadingDialog::AiLoadingDialog(QWidget* context, const QString& text, std::function<void()> onCancel)
    : QDialog(context ? context->window() : nullptr)
{
    setObjectName(u"ai_loading_dialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setMinimumWidth(320);
    const AppThemeData theme = WidgetTheme::of(context);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::surface(theme));
    setPalette(palette);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 14);
    column->setSpacing(18);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new BusySpinner(26, AppColors::primaryOf(theme), this));
    QLabel* label = plainLabel(text, this, WidgetTheme::font(QFont::Medium, 14), AppColors::textPrimary(theme));
    label->setObjectName(u"ai_loading_text"_s);
    row->addWidget(label, 1);
    column->addLayout(row);
    cancel_ = mediaAiButton(this, u"Huỷ"_s, u"ai_loading_cancel_button"_s, MediaAiButtonKind::text);
    column->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, [this, onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
        done(QDialog::Rejected);
    });
}

// -- set-up dialog --

QCoro::Task<bool> showAiSetupDialog(QWidget* context)
{
    QDialog* box = roomaiview::dialog(context, u"ai_setup_dialog"_s);
    const AppThemeData theme = WidgetTheme::of(context);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(roomaiview::titleRow(box, aiglyph::sparkles, u"Cấu hình API Key AI"_s, u"ai_setup_title"_s,
        kViolet));
    column->addWidget(plainLabel(u"Để sử dụng các tính năng Trợ lý AI (Tóm tắt, Viết lại, Dịch, Gợi ý, Hỏi đáp), bạn "
                                 u"cần nhập API Key trong phần Cấu hình AI."_s,
        box, WidgetTheme::font(QFont::Normal, 14), AppColors::textPrimary(theme)));
    auto* info = new QWidget(box);
    info->setObjectName(u"ai_setup_info"_s);
    info->setAutoFillBackground(true);
    QPalette infoPalette = info->palette();
    QColor tint = AppColors::primaryOf(theme);
    tint.setAlpha(26);
    infoPalette.setColor(QPalette::Window, tint);
    info->setPalette(infoPalette);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    infoRow->addWidget(glyphLabel(info, aiglyph::info, AppColors::primaryOf(theme), 18));
    infoRow->addWidget(plainLabel(u"Hỗ trợ Google Gemini miễn phí, OpenAI, DeepSeek, Claude, v.v."_s, info,
        WidgetTheme::font(QFont::Normal, 13), AppColors::textPrimary(theme)), 1);
    column->addWidget(info);
    QPushButton* configure = roomaiview::cancelConfirmRow(box, u"Để sau"_s, u"ai_setup_later"_s,
        u"Cấu hình AI ngay"_s, u"ai_setup_configure"_s).second;
    configure->setIcon(glyphIcon(aiglyph::settings, Qt::white, 18));
    QObject::connect(configure, &QPushButton::clicked, box, &QDialog::accept);
    const int result = co_await roomaiview::run(box);
    co_return result == QDialog::Accepted;
}

// -- question dialog --

QCoro::Task<std::optional<QString>> askAiQuestion(QWidget* context)
{
    QDialog* box = roomaiview::dialog(context, u"ai_question_dialog"_s);
    const AppThemeData theme = WidgetTheme::of(context);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(roomaiview::titleRow(box, aiglyph::sparkles, u"Hỏi nhanh Vanu AI"_s, u"ai_question_title"_s,
        kViolet));
    // The box belongs to the dialog and goes with it.
    auto* field = new QPlainTextEdit(box);
    field->setObjectName(u"ai_question_field"_s);
    field->setPlaceholderText(u"Nhập câu hỏi hoặc yêu cầu cho AI..."_s);
    field->setTabChangesFocus(true);
    const int lineHeight = field->fontMetrics().lineSpacing();
    field->setFixedHeight(lineHeight * 3 + 18);
    column->addWidget(field);
    QPushButton* ask = roomaiview::cancelConfirmRow(box, u"Hủy"_s, u"ai_question_cancel"_s, u"Hỏi AI"_s,
        u"ai_question_ask"_s).second;
    auto question = std::make_shared<QString>();
    QObject::connect(ask, &QPushButton::clicked, box, [box, field, question] {
        const QString text = field->toPlainText().trimmed();
        if (text.isEmpty())
            return;
        *question = text;
        box->accept();
    });
    Q_UNUSED(theme);
    field->setFocus();
    const int result = co_await roomaiview::run(box);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *question;
}

// -- language picker --

QCoro::Task<std::optional<QString>> pickAiLanguage(QWidget* context, const QString& title)
{
    QDialog* box = roomaiview::dialog(context, u"ai_language_picker"_s, 360);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->setSpacing(4);
    column->addWidget(roomaiview::titleRow(box, aiglyph::translate, title, u"ai_language_title"_s));
    auto chosen = std::make_shared<QString>();
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(context));
    for (const roomai::TranslationLanguage& language : roomai::translationLanguages()) {
        auto* row = new SheetRow(aiglyph::translate, primary, language.name, {}, box);
        row->setObjectName(u"ai_language_"_s + language.code);
        column->addWidget(row);
        QObject::connect(row, &QAbstractButton::clicked, box, [box, chosen, name = language.name] {
            *chosen = name;
            box->accept();
        });
    }
    const int result = co_await roomaiview::run(box);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}

// -- answer dialogs --

QDialog* showAiResultDialog(QWidget* context, const QString& answer, const QString& title,
                            std::function<void()> onSendToChat, std::function<void(const QString&)> onCopied)
{
    QDialog* box = roomaiview::dialog(context, u"ai_result_dialog"_s, 520);
    const AppThemeData theme = WidgetTheme::of(context);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    QLabel* heading = plainLabel(title, box, WidgetTheme::font(QFont::Bold, 17), AppColors::textPrimary(theme));
    heading->setObjectName(u"ai_result_title"_s);
    column->addWidget(heading);
    // The model's answer in our markdown subset; anything else in it, HTML included, stays text.
    auto* view = new QScrollArea(box);
    view->setObjectName(u"ai_result_scroll"_s);
    view->setFrameShape(QFrame::NoFrame);
    view->setWidgetResizable(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAutoFillBackground(false);
    WidgetTheme::useThinScrollBar(view->verticalScrollBar());
    auto* message = new AIMarkdownMessage(answer, false);
    message->setObjectName(u"ai_result_answer"_s);
    view->setWidget(message);
    message->setAutoFillBackground(false); // the scroll area fills what it is given; the dialog's surface shows
    view->setMinimumHeight(160);
    view->setMaximumHeight(420);
    column->addWidget(view, 1);
    auto* actions = new QHBoxLayout;
    QAbstractButton* copy = roomaiview::iconButton(box, aiglyph::copy, u"Sao chép"_s, u"ai_result_copy"_s);
    actions->addWidget(copy);
    actions->addStretch(1);
    QObject::connect(copy, &QAbstractButton::clicked, box, [answer, onCopied] {
        copyToClipboard(answer, onCopied, u"Đã sao chép vào bộ nhớ tạm"_s);
    });
    if (onSendToChat) {
        QPushButton* insert = mediaAiButton(box, u"Chèn vào ô chat"_s, u"ai_result_insert"_s,
            MediaAiButtonKind::outlined);
        insert->setIcon(glyphIcon(aiglyph::send, AppColors::primaryOf(theme), 18));
        actions->addWidget(insert);
        QObject::connect(insert, &QPushButton::clicked, box, [box, onSendToChat] {
            box->accept();
            onSendToChat();
        });
    }
    QPushButton* close = mediaAiButton(box, u"Đóng"_s, u"ai_result_close"_s, MediaAiButtonKind::filled);
    actions->addWidget(close);
    column->addLayout(actions);
    QObject::connect(close, &QPushButton::clicked, box, &QDialog::reject);
    box->open();
    return box;
}

QDialog* showAiTranslationDialog(QWidget* context, const QString& body, const QString& translation,
                                 const QString& languageName, std::function<void(const QString&)> onCopied)
{
    QDialog* box = roomaiview::dialog(context, u"ai_translation_dialog"_s, 480);
    const AppThemeData theme = WidgetTheme::of(context);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->setSpacing(8);
    QLabel* heading = plainLabel(u"Bản dịch ("_s + languageName + u")"_s, box, WidgetTheme::font(QFont::Bold, 17),
        AppColors::textPrimary(theme));
    heading->setObjectName(u"ai_translation_title"_s);
    column->addWidget(heading);
    const QFont small = WidgetTheme::font(QFont::Normal, 12);
    column->addWidget(plainLabel(u"Nội dung gốc:"_s, box, small, AppColors::textSecondary(theme)));
    QLabel* original = plainLabel(body, box, WidgetTheme::font(QFont::Normal, 14), AppColors::textPrimary(theme));
    original->setObjectName(u"ai_translation_original"_s);
    original->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(original);
    column->addSpacing(6);
    column->addWidget(plainLabel(u"Bản dịch AI:"_s, box, small, AppColors::textSecondary(theme)));
    QLabel* translated = plainLabel(translation, box, WidgetTheme::font(QFont::Medium, 14),
        AppColors::textPrimary(theme));
    translated->setObjectName(u"ai_translation_text"_s);
    translated->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(translated);
    auto* actions = new QHBoxLayout;
    QAbstractButton* copy = roomaiview::iconButton(box, aiglyph::copy, u"Sao chép"_s, u"ai_translation_copy"_s);
    actions->addWidget(copy);
    actions->addStretch(1);
    QPushButton* close = mediaAiButton(box, u"Đóng"_s, u"ai_translation_close"_s, MediaAiButtonKind::filled);
    actions->addWidget(close);
    column->addSpacing(6);
    column->addLayout(actions);
    QObject::connect(copy, &QAbstractButton::clicked, box, [translation, onCopied] {
        copyToClipboard(translation, onCopied, u"Đã sao chép bản dịch!"_s);
    });
    QObject::connect(close, &QPushButton::clicked, box, &QDialog::reject);
    box->open();
    return box;
}

} // namespace zv
