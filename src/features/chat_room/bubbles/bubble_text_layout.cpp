#include "features/chat_room/bubbles/bubble_text_layout.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "core/ui_logic/message_body.h"
#include "core/ui_logic/search_highlight.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/mention_pill_object.h"
#include "shared/widgets/message_document.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/vanu_mention_text.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace cc = component_colors;

QColor linkColor(const AppThemeData& theme)
{
    return theme.isDark() ? cc::darkLink() : AppColors::primaryOf(theme);
}

} // namespace

BubbleTextLayout::BubbleTextLayout(const Inputs& inputs, const AppThemeData& theme, qreal devicePixelRatio,
                                   qreal maxWidth)
    : theme_(theme)
    , document_(std::make_unique<QTextDocument>())
    , expanded_(inputs.expanded)
{
    const bool dark = theme.isDark();
    const QColor textColor = cc::bodyText(dark);
    TextStyle style = VanuMentionText::defaultBodyStyle(textColor);
    if (inputs.pixelSize) {
        style.size = *inputs.pixelSize;
        style.height = 1.2;
    }
    RoomParticipants participants;
    if (const auto source = SharedWidgetServices::participantsSource(); source && !inputs.roomId.isEmpty())
        participants = source->participantsOf(inputs.roomId);
    const MentionSpanBuilder builder(inputs.roomId, participants);
    const MessageSpans spans = highlightSearchSpans(
        MessageBody::spansOf(inputs.text, builder, MessageBodyColors{dark, textColor, linkColor(theme), AppColors::primaryOf(theme)}),
        inputs.searchQuery, dark);

    const AppTextScaler scaler = WidgetTheme::textScaler();
    document_->setUndoRedoEnabled(false);
    // A document without a page size is not laid out while the spans go in: every insertion would lay the
    // paragraph out (and shape its text) again.
    document_->setPageSize(QSizeF(0, 0));
    pills_ = new MentionPillObject(document_.get());
    pills_->setTheme(theme, devicePixelRatio);
    document_->documentLayout()->registerHandler(MentionPillObject::kObjectType, pills_);
    MessageDocument::fill(*document_, spans,
                          MessageDocumentStyle{style.toFont(scaler), textColor, style.height.value_or(1.52), dark, scaler.factor()});
    // The paragraphs keep their shaped text after the layout: a row is painted many times and laid out once, and
    // shaping the text again on every paint is most of a paint's time.
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        if (QTextLayout* layout = block.layout())
            layout->setCacheEnabled(true);
    }

    // The text takes its natural width up to the widest it may be. Laid out once at the widest: when a line
    // wrapped (or the text holds a table, whose columns follow the width) that is the width; otherwise every
    // paragraph is one line, which no narrower width down to the natural one breaks, and left-aligned lines
    // sit where they are: only right-to-left or otherwise aligned paragraphs are laid out again.
    const qreal widest = std::max<qreal>(1, maxWidth);
    document_->setTextWidth(widest);
    // Finishes the layout (a long text is otherwise laid out in steps).
    const qreal ideal = document_->idealWidth();
    bool wrapped = !document_->rootFrame()->childFrames().isEmpty();
    bool leftAligned = true;
    for (QTextBlock block = document_->begin(); !wrapped && block.isValid(); block = block.next()) {
        wrapped = block.layout() && block.layout()->lineCount() > 1;
        const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
        leftAligned = leftAligned && block.textDirection() == Qt::LeftToRight && align == Qt::AlignLeft;
    }
    width_ = wrapped ? widest : std::max<qreal>(1, std::min(widest, std::ceil(ideal) + 1));
    if (width_ != widest && !leftAligned)
        document_->setTextWidth(width_);
    const qreal width = width_;

    long_ = MessageBody::shouldCollapse(inputs.text);
    folded_ = long_ && !expanded_ && !(inputs.searchQuery && !inputs.searchQuery->isEmpty());
    textHeight_ = document_->size().height();
    if (folded_) {
        const QList<qreal> bottoms = MessageDocument::lineBottoms(*document_);
        if (bottoms.size() > MessageBody::kFoldedVisibleLines)
            textHeight_ = bottoms.at(MessageBody::kFoldedVisibleLines - 1);
    }
    qreal height = inputs.text.isEmpty() ? 0 : textHeight_;
    qreal usedWidth = document_->idealWidth();
    if (long_) {
        toggle_ = QRectF(QPointF(0, std::ceil(height) + VanuMentionText::kToggleGap),
                         QSizeF(VanuMentionText::foldToggleSize(toggleLabel())));
        height = toggle_.bottom();
        usedWidth = std::max(usedWidth, toggle_.width());
    }
    size_ = QSizeF(std::min(width, std::ceil(usedWidth)), std::ceil(height));
}

BubbleTextLayout::~BubbleTextLayout() = default;

QString BubbleTextLayout::toggleLabel() const
{
    if (!long_)
        return {};
    return expanded_ ? u"Thu gọn"_s : u"Xem thêm"_s;
}

void BubbleTextLayout::paint(QPainter& painter, const QPointF& origin) const
{
    painter.save();
    painter.translate(origin);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width_, textHeight_);
    painter.setClipRect(context.clip, Qt::IntersectClip);
    document_->documentLayout()->draw(&painter, context);
    painter.restore();
    if (long_)
        VanuMentionText::paintFoldToggle(painter, toggle_.translated(origin), toggleLabel(), expanded_, theme_, 0.08);
}

BubbleTextLayout::Target BubbleTextLayout::targetAt(const QPointF& point) const
{
    if (long_ && toggle_.contains(point))
        return {MessageDocument::TapTarget::none, {}, true};
    if (point.y() < 0 || point.y() >= textHeight_ || point.x() < 0 || point.x() > width_)
        return {};
    const MessageDocument::TapTarget hit = MessageDocument::tapTargetAt(*document_, point);
    return {hit.kind, hit.value};
}

} // namespace zv
