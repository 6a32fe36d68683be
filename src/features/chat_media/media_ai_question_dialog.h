#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace zv {

// "Đặt câu hỏi cho AI": a text field of up to three lines (Enter starts a new line) and "Huỷ" / "Gửi". "Gửi"
// answers the trimmed text, or none when it is empty; a click on the dimmed page behind it or Escape answers
// none. The field is released when the dialog leaves the screen.
class MediaAiQuestionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MediaAiQuestionDialog(QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context);

    std::optional<QString> question() const { return question_; }
    QPlainTextEdit* field() const { return field_; }

protected:
    bool event(QEvent* event) override;

private:
    QPlainTextEdit* field_ = nullptr;
    std::optional<QString> question_;
};

} // namespace zv
