#pragma once

#include "core/theme/app_theme.h"
#include "core/ui_logic/message_span.h"

#include <QObject>
#include <QSet>
#include <QTextObjectInterface>

namespace zv {

// Lays out and draws mention pills inside a message's QTextDocument: a rounded label with a megaphone (group),
// the member's small avatar, or an "@" in front. One handler per document; it repaints its owner when a pill's
// avatar picture arrives.
class MentionPillObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;
    enum Property {
        UserId = QTextFormat::UserProperty + 1,
        Label,
        AvatarUrl,
        IsGroup,
    };

    explicit MentionPillObject(QObject* parent = nullptr);

    // The colours of the theme the pills are drawn in, and the screen's pixel ratio for their avatars.
    void setTheme(const AppThemeData& theme, qreal devicePixelRatio);

    // The character format of a pill in a document whose text is drawn in `font`.
    static QTextCharFormat formatFor(const MentionPill& pill, const QFont& font);
    static MentionPill pillOf(const QTextFormat& format);

    // The colours of a pill: fill, border and content (icon and label).
    struct Colors
    {
        QColor fill;
        QColor border;
        QColor content;
    };
    static Colors colorsFor(bool isGroup, const AppThemeData& theme);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;

signals:
    void repaintNeeded();

private:
    QFont labelFont() const;
    qreal leadingWidth(const MentionPill& pill) const;
    int avatarDecodeSize() const;

    AppThemeData theme_;
    qreal devicePixelRatio_ = 1.0;
    QSet<QString> requested_;
};

} // namespace zv
