#include "features/chat_media/media_ai_question_dialog.h"

#include "features/chat_media/media_ai_sheet_parts.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/dispose_on_unmount.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

MediaAiQuestionDialog::MediaAiQuestionDialog(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setObjectName(u"media_ai_question_dialog"_s);
    setWindowTitle(u"Đặt câu hỏi cho AI"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    auto* title = new QLabel(u"Đặt câu hỏi cho AI"_s, this);
    title->setFont(WidgetTheme::font(QFont::Bold, 18));
    column->addWidget(title);

    field_ = new QPlainTextEdit(this);
    field_->setObjectName(u"media_ai_question_input"_s);
    field_->setPlaceholderText(u"Nhập câu hỏi về nội dung tệp này..."_s);
    field_->setTabChangesFocus(true);
    field_->setFont(WidgetTheme::font(QFont::Normal, 14));
    // Three lines tall; a longer question scrolls inside the field.
    const int lineHeight = QFontMetrics(field_->font()).lineSpacing();
    field_->setFixedHeight(3 * lineHeight + 2 * int(field_->document()->documentMargin()) + 8);
    field_->setMinimumWidth(400);
    field_->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 8px; padding: 2px 4px; }"
                          " QPlainTextEdit:focus { border: 1px solid %2; }"_s
                              .arg(AppColors::border(theme).name(), primary.name()));
    // The typed question does not outlive the dialog's content.
    QPointer<QPlainTextEdit> field = field_;
    column->addWidget(new DisposeOnUnmount([field] {
        if (field)
            field->document()->clear();
    }, field_, this));

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = mediaAiButton(this, u"Huỷ"_s, u"media_ai_question_cancel_button"_s, MediaAiButtonKind::text);
    auto* submit = mediaAiButton(this, u"Gửi"_s, u"media_ai_question_submit_button"_s, MediaAiButtonKind::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit, &QPushButton::clicked, this, [this] {
        const QString text = field_ ? field_->toPlainText().trimmed() : QString();
        if (!text.isEmpty())
            question_ = text;
        accept();
    });
}

bool MediaAiQuestionDialog::event(QEvent* event)
{
    if (event->type() == QEvent::Show && field_)
        QTimer::singleShot(0, field_, [field = QPointer<QPlainTextEdit>(field_)] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    return QDialog::event(event);
}

namespace {

// The dimmed page behind the question dialog: it takes every click on the page, and a click closes the dialog
// without a question.
class QuestionBarrier : public QWidget
{
public:
    QuestionBarrier(QWidget* page, QDialog* dialog)
        : QWidget(page)
        , dialog_(dialog)
    {
        setObjectName(u"media_ai_question_barrier"_s);
        setGeometry(page->rect());
        page->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110)); }
    void mousePressEvent(QMouseEvent*) override
    {
        if (dialog_)
            dialog_->reject();
    }

private:
    QPointer<QDialog> dialog_;
};

} // namespace

QCoro::Task<std::optional<QString>> MediaAiQuestionDialog::ask(QWidget* context)
{
    QPointer<MediaAiQuestionDialog> dialog = new MediaAiQuestionDialog(context);
    // Not modal to the window, so that a click on the page reaches the barrier, which holds the page meanwhile.
    dialog->setModal(false);
    QPointer<QuestionBarrier> barrier = new QuestionBarrier(context->window(), dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    co_await qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
    std::optional<QString> question;
    if (dialog) {
        question = dialog->question();
        dialog->deleteLater();
    }
    if (barrier)
        barrier->deleteLater();
    co_return question;
}

} // namespace zv
