#pragma once

#include "shared/widgets/ai_markdown_layout.h"

#include <QTimer>
#include <QWidget>

namespace zv {

// The one view for text written by a language model: fenced code blocks with a copy action, three levels of
// headings, bold and inline code, and everything else as plain, selectable text (HTML and links show as written).
// While an answer is still streaming it shows "Đang suy nghĩ..." in place of an empty text, and a caret block after
// a growing one. It keeps no parse between texts, only the laid-out lines that stayed the same.
class AIMarkdownMessage : public QWidget
{
    Q_OBJECT

public:
    explicit AIMarkdownMessage(const QString& text = {}, bool isStreaming = false, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setStreaming(bool isStreaming);
    void setContent(const QString& text, bool isStreaming);
    const QString& text() const { return layout_.text(); }
    bool isStreaming() const { return layout_.isStreaming(); }

    // The laid-out view at the widget's width, for tests and for the widget's own painting.
    const AIMarkdownLayout& view() const;
    // The shown text, one line per line, without markers or fences.
    QString displayedText() const { return view().plainText(); }
    QString selectedText() const { return layout_.selectedText(); }
    void selectAll();

    // What the copy action of the code block does: its code on the clipboard and "Đã sao chép đoạn mã!".
    void copyCode(int codeBlock);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void contentChanged();
    void restyle();
    void copySelection();

    mutable AIMarkdownLayout layout_;
    QTimer spinner_;
    int spinnerAngle_ = 0;
    bool selecting_ = false;
    AIMarkdownLayout::Position anchor_;
};

} // namespace zv
