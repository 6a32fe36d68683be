#pragma once

#include "core/theme/app_theme.h"
#include "shared/widgets/message_document.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextDocument;

namespace zv {

class MentionPillObject;

// One message text laid out for painting in a list row, under the message text's rules: mentions as pills,
// links, HTML and Markdown through the span builders, the search query marked, long bodies folded to 12 lines
// behind "Xem thêm" unless expanded or searched. Built once per row layout and kept in the layout cache.
class BubbleTextLayout
{
public:
    struct Inputs
    {
        QString text;
        QString roomId;
        bool isMe = false;
        std::optional<QString> searchQuery;
        bool expanded = false;
        // A font size other than the body's (big emoji), else the body style.
        std::optional<double> pixelSize;

        bool operator==(const Inputs&) const = default;
    };

    // A link or pill of the text, or the fold toggle.
    struct Target
    {
        MessageDocument::TapTarget::Kind kind = MessageDocument::TapTarget::none;
        QString value;
        bool toggle = false;
    };

    BubbleTextLayout(const Inputs& inputs, const AppThemeData& theme, qreal devicePixelRatio, qreal maxWidth);
    ~BubbleTextLayout();

    // The laid-out size, the fold toggle included.
    QSizeF size() const { return size_; }
    bool isLong() const { return long_; }
    bool isFolded() const { return folded_; }
    // The "Xem thêm" / "Thu gọn" toggle, relative to the text's top left; empty for a short text.
    QRectF toggleRect() const { return toggle_; }
    QString toggleLabel() const;

    void paint(QPainter& painter, const QPointF& origin) const;
    // What the point (relative to the text's top left) lands on.
    Target targetAt(const QPointF& point) const;

    const QTextDocument& document() const { return *document_; }

private:
    AppThemeData theme_;
    std::unique_ptr<QTextDocument> document_;
    MentionPillObject* pills_ = nullptr;
    bool long_ = false;
    bool folded_ = false;
    bool expanded_ = false;
    // The width the text is laid out in (its natural width, at most the widest it may be).
    qreal width_ = 0;
    qreal textHeight_ = 0;
    QRectF toggle_;
    QSizeF size_;
};

} // namespace zv
