#include "features/chat_media/media_ai_result_sheet.h"

#include "core/ai/direct_ai_client.h"
#include "core/theme/app_colors.h"
#include "features/chat_media/media_ai_service.h"
#include "features/chat_media/media_ai_sheet_parts.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kErrorRed(0xEF, 0x44, 0x44);

QString errorTextOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaAiError& refusal) {
        return refusal.text();
    } catch (...) {
        return DirectAIClient::formatErrorFor(std::current_exception());
    }
}

} // namespace

MediaAiResultView::MediaAiResultView(const MediaAiResultSheet& sheet, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"media_ai_result_view"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const bool dark = WidgetTheme::isDark(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    auto* closeIcon = new GlyphButton(glyph::close, u"Đóng"_s, this);
    closeIcon->setObjectName(u"media_ai_close_icon_button"_s);
    closeIcon->setTone(GlyphButton::Tone::secondaryText);
    column->addWidget(mediaAiSheetHeader(this, mediaAiActionInfo(sheet.action).title, sheet.fileName, closeIcon));

    progress_ = new QProgressBar(this);
    progress_->setObjectName(u"media_ai_progress"_s);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    progress_->setStyleSheet(u"QProgressBar { border: none; background: %1; } QProgressBar::chunk { background: %2; }"_s
                                 .arg(AppColors::border(theme).name(), primary.name()));
    column->addWidget(progress_);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(3);
    column->addWidget(rule);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"media_ai_result_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The answer lies on the sheet's own colour.
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(u"media_ai_result_body"_s);
    body->setAutoFillBackground(false);
    body->setStyleSheet(u"#media_ai_result_body { background: transparent; }"_s);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 12, 20, 12);
    bodyColumn->setSpacing(12);

    errorBox_ = new QWidget(body);
    errorBox_->setObjectName(u"media_ai_error_box"_s);
    errorBox_->setAttribute(Qt::WA_StyledBackground);
    errorBox_->setStyleSheet(u"#media_ai_error_box { background: %1; border: 1px solid %2; border-radius: 10px; }"_s
                                 .arg(QColor(0xEF, 0x44, 0x44, dark ? 40 : 22).name(QColor::HexArgb),
                                      QColor(0xEF, 0x44, 0x44, 110).name(QColor::HexArgb)));
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    errorRow->addWidget(new ErrorIcon(20, kErrorRed, errorBox_), 0, Qt::AlignTop);
    errorLabel_ = new QLabel(errorBox_);
    errorLabel_->setObjectName(u"media_ai_error_text"_s);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(WidgetTheme::font(QFont::Normal, 13.5));
    errorLabel_->setStyleSheet(u"color: %1;"_s.arg(dark ? u"#FCA5A5"_s : u"#B91C1C"_s));
    errorRow->addWidget(errorLabel_, 1);
    bodyColumn->addWidget(errorBox_);

    answerLabel_ = new QLabel(body);
    answerLabel_->setObjectName(u"media_ai_answer"_s);
    // The answer is the AI server's text: shown as plain text, never as markup.
    answerLabel_->setTextFormat(Qt::PlainText);
    answerLabel_->setWordWrap(true);
    answerLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    answerLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    answerLabel_->setFont(WidgetTheme::font(QFont::Normal, 14.5));
    bodyColumn->addWidget(answerLabel_);

    waiting_ = new QWidget(body);
    auto* waitingRow = new QHBoxLayout(waiting_);
    waitingRow->setContentsMargins(0, 24, 0, 0);
    waitingRow->setSpacing(10);
    waitingRow->addStretch(1);
    waitingRow->addWidget(new BusySpinner(18, primary, waiting_));
    auto* waitingText = new QLabel(u"Đang phân tích..."_s, waiting_);
    QPalette muted = waitingText->palette();
    muted.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    waitingText->setPalette(muted);
    waitingRow->addWidget(waitingText);
    waitingRow->addStretch(1);
    bodyColumn->addWidget(waiting_);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 10, 20, 0);
    footer->setSpacing(10);
    footer->addStretch(1);
    copy_ = mediaAiButton(this, u"Sao chép"_s, u"media_ai_copy_button"_s, MediaAiButtonKind::outlined);
    auto* close = mediaAiButton(this, u"Đóng"_s, u"media_ai_close_button"_s, MediaAiButtonKind::filled);
    footer->addWidget(copy_);
    footer->addWidget(close);
    column->addLayout(footer);

    connect(copy_, &QPushButton::clicked, this, &MediaAiResultView::copyToClipboard);
    connect(close, &QPushButton::clicked, this, &MediaAiResultView::closeRequested);
    connect(closeIcon, &QAbstractButton::clicked, this, &MediaAiResultView::closeRequested);
    refresh();
}

MediaAiResultView::~MediaAiResultView()
{
    stopListening();
}

void MediaAiResultView::startAiAnalysis(AiTextStreamPtr stream)
{
    if (stream_ || !stream)
        return;
    stream_ = std::move(stream);
    loading_ = true;
    error_.reset();
    answer_.clear();
    AiTextStream* source = stream_.get();
    connect(source, &AiTextStream::chunk, this, [this](const QString& text) {
        answer_ += text;
        refresh();
    });
    connect(source, &AiTextStream::completed, this, [this] {
        loading_ = false;
        refresh();
    });
    connect(source, &AiTextStream::failed, this, [this](std::exception_ptr error) {
        loading_ = false;
        error_ = errorTextOf(error);
        refresh();
    });
    refresh();
}

void MediaAiResultView::stopListening()
{
    if (!stream_)
        return;
    disconnect(stream_.get(), nullptr, this, nullptr);
    stream_->cancel();
}

void MediaAiResultView::refresh()
{
    progress_->setVisible(loading_);
    errorBox_->setVisible(error_.has_value());
    if (error_)
        errorLabel_->setText(*error_);
    answerLabel_->setVisible(!answer_.isEmpty());
    answerLabel_->setText(answer_);
    waiting_->setVisible(answer_.isEmpty() && loading_);
    copy_->setEnabled(!answer_.isEmpty());
}

void MediaAiResultView::copyToClipboard()
{
    const QString text = answer_.trimmed();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    SnackBarOverlay::show(window(), u"Đã sao chép nội dung vào bộ nhớ tạm"_s, 2000);
}

DraggableSheet* MediaAiResultSheet::open(QWidget* context, MediaAiService& service) const
{
    const AppThemeData theme = WidgetTheme::of(context);
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{0.75, 0.4, 0.75}, AppColors::surface(theme));
    sheet->setObjectName(u"media_ai_result_sheet"_s);
    auto* view = new MediaAiResultView(*this, sheet->content());
    sheet->setContent(view);
    QObject::connect(view, &MediaAiResultView::closeRequested, sheet, &DraggableSheet::dismiss);
    // Closing the sheet, however it is closed, stops the request.
    QObject::connect(sheet, &DraggableSheet::closed, view, &MediaAiResultView::stopListening);
    view->startAiAnalysis(service.executeStreaming(action, bytes, fileName, roomIsEncrypted, mimeType, roomId, question));
    return sheet;
}

QCoro::Task<void> MediaAiResultSheet::show(QWidget* context, MediaAiService& service) const
{
    QPointer<DraggableSheet> sheet = open(context, service);
    co_await qCoro(sheet.data(), &DraggableSheet::closed, std::chrono::milliseconds{-1});
}

} // namespace zv
