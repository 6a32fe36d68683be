#pragma once

#include <QLabel>
#include <QWidget>

class QPushButton;

namespace zv {

// A one-line plain label that cuts its text with an ellipsis to the width it is given.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
};

// The header of the AI sheets: a sparkle on a tint of the primary colour, the title, the file name on one line
// under it and an optional widget at the end.
QWidget* mediaAiSheetHeader(QWidget* parent, const QString& title, const QString& fileName, QWidget* trailing = nullptr);

// The buttons of the AI dialogs and sheets: a quiet text button, an outlined one, and the filled one in the
// theme's primary colour.
enum class MediaAiButtonKind { text, outlined, filled };
QPushButton* mediaAiButton(QWidget* parent, const QString& text, const QString& objectName, MediaAiButtonKind kind);

} // namespace zv
