#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/ui_logic/message_span.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QTextDocument;

namespace zv {

class MentionPillObject;

// The body of a chat message. Members named by Matrix id, permalink, "@name" or display name become pills
// (tap: the member's profile), group mentions become amber pills, web links and e-mail addresses open in the
// system's handler; HTML and Markdown bodies keep their formatting, tables included. Bodies over 900
// characters or 14 lines fold to 12 lines behind "Xem thêm"; a search query is highlighted and keeps the
// body unfolded. The text is one QTextDocument layout, not a widget per piece.
class VanuMentionText : public QWidget
{
    Q_OBJECT

public:
    explicit VanuMentionText(const QString& text = {}, const QString& roomId = {}, bool isMe = false,
                             QWidget* parent = nullptr);
    ~VanuMentionText() override;

    void setText(const QString& text);
    QString text() const { return text_; }
    void setRoomId(const QString& roomId);
    void setIsMe(bool isMe);
    // The base style of the body; the default body style when none.
    void setBodyStyle(const std::optional<TextStyle>& style);
    void setSearchQuery(const std::optional<QString>& query);
    void setSelectable(bool selectable);
    // Called with the pointer's global position on a right-button press; the press still reaches the parent.
    void setOnSecondaryTap(std::function<void(const QPoint&)> onSecondaryTap);

    // The fold toggle under a long body: its distance below the text, its size with a label, and its drawing
    // (`fillOpacity` of the link colour behind it, 0 for none).
    static constexpr int kToggleGap = 4;
    static QSize foldToggleSize(const QString& label);
    static void paintFoldToggle(QPainter& painter, const QRectF& box, const QString& label, bool expanded,
                                const AppThemeData& theme, double fillOpacity);

    // The body style used when none is set: 14.5 px, line height 1.52, in `textColor`.
    static TextStyle defaultBodyStyle(const QColor& textColor);

    static bool isHtml(const QString& text);
    static bool hasMarkdownSyntax(const QString& text);
    static QString markdownToHtml(const QString& text);
    static QString sanitizeHtml(const QString& html);

    // Folding: a long body shows 12 lines until expanded, unless a search query is set.
    bool isLong() const;
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    bool isFolded() const;
    int visibleLineCount() const;
    // The "Xem thêm" / "Thu gọn" toggle under a long body, in widget coordinates; empty for a short body.
    QRect toggleRect() const;
    QString toggleLabel() const;

    // The spans drawn (highlight included) and the document they were laid out in.
    const MessageSpans& spans() const;
    QTextDocument* document() const;
    QString selectedText() const;
    // How many times the spans were built; a repeated build with an unchanged key reuses them.
    int spanBuildCount() const { return spanBuilds_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Target
    {
        enum Kind { none, link, pill, toggle } kind = none;
        QString value; // link target or user id
        friend bool operator==(const Target&, const Target&) = default;
    };
    struct SpanKey;

    void invalidateSpans();
    void ensureBuilt() const;
    void layoutAt(int width) const;
    qreal textHeight() const;
    qreal foldHeight() const;
    int toggleHeight() const;
    int positionAt(const QPointF& point, Qt::HitTestAccuracy accuracy) const;
    Target targetAt(const QPointF& point) const;
    void activate(const Target& target);
    void paintDocument(QPainter& painter, qreal height) const;
    void paintToggle(QPainter& painter) const;

    QString text_;
    QString roomId_;
    bool isMe_ = false;
    std::optional<TextStyle> style_;
    std::optional<QString> searchQuery_;
    bool selectable_ = false;
    std::function<void(const QPoint&)> onSecondaryTap_;
    bool expanded_ = false;

    // Built lazily from the inputs; rebuilt when their key changes.
    mutable std::unique_ptr<SpanKey> spanKey_;
    mutable MessageSpans rawSpans_;
    mutable MessageSpans spans_;
    mutable std::unique_ptr<QTextDocument> document_;
    mutable MentionPillObject* pills_ = nullptr;
    mutable QString documentKey_;
    mutable int layoutWidth_ = -1;
    mutable int spanBuilds_ = 0;

    int anchor_ = -1;
    int cursor_ = -1;
    bool selecting_ = false;
    QPointF pressPoint_;
    Target pressTarget_;
    Target hoverTarget_;
};

} // namespace zv
