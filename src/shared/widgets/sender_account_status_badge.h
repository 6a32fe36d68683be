#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace zv {

// The small label after a sender's name in the conversation and in threads ("Đã khóa", "Đã bị chặn",
// "Đã rời phòng"). The first two are alerts in red; any other text is neutral. No text shows nothing.
class SenderAccountStatusBadge : public QWidget
{
    Q_OBJECT

public:
    explicit SenderAccountStatusBadge(const std::optional<QString>& text, QWidget* parent = nullptr);

    void setText(const std::optional<QString>& text);
    // The trimmed text; empty when nothing is shown.
    QString text() const { return text_; }
    bool isAlert() const;

    static bool isAlertText(const QString& trimmedText);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString text_;
};

} // namespace zv
