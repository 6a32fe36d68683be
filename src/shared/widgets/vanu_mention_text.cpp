#include "shared/widgets/vanu_mention_text.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "core/theme/vanu_colors.h"
#include "core/ui_logic/message_body.h"
#include "core/ui_logic/message_markup.h"
#include "core/ui_logic/search_highlight.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/mention_pill_object.h"
#include "shared/widgets/message_document.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace cc = component_colors;

constexpr int kToggleInsetX = 6;
constexpr int kToggleInsetY = 3;
constexpr int kToggleIcon = 16;
constexpr int kToggleIconGap = 3;
constexpr int kIdealWidthCap = 640;


} // namespace

struct VanuMentionText::SpanKey
{
    QString text;
    QString roomId;
    bool dark = false;
    TextStyle style;
    QRgb link = 0;
    bool isMe = false;
    quint64 memberStateVersion = 0;

    friend bool operator==(const SpanKey&, const SpanKey&) = default;
};

VanuMentionText::VanuMentionText(const QString& text, const QString& roomId, bool isMe, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , roomId_(roomId)
    , isMe_(isMe)
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

VanuMentionText::~VanuMentionText() = default;

TextStyle VanuMentionText::defaultBodyStyle(const QColor& textColor)
{
    TextStyle style = AppTypography::style(400, 14, 1.5, 0.05).withColor(textColor);
    style.size = 14.5;
    style.height = 1.52;
    style.letterSpacing = 0.05;
    return style;
}

bool VanuMentionText::isHtml(const QString& text)
{
    return MessageMarkup::isHtml(text);
}

bool VanuMentionText::hasMarkdownSyntax(const QString& text)
{
    return MessageMarkup::hasMarkdownSyntax(text);
}

QString VanuMentionText::markdownToHtml(const QString& text)
{
    return MessageMarkup::markdownToHtml(text);
}

QString VanuMentionText::sanitizeHtml(const QString& html)
{
    return MessageMarkup::sanitizeHtml(html);
}

void VanuMentionText::invalidateSpans()
{
    spanKey_.reset();
    documentKey_.clear();
    anchor_ = cursor_ = -1;
    updateGeometry();
    update();
}

void VanuMentionText::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    invalidateSpans();
}

void VanuMentionText::setRoomId(const QString& roomId)
{
    if (roomId_ == roomId)
        return;
    roomId_ = roomId;
    invalidateSpans();
}

void VanuMentionText::setIsMe(bool isMe)
{
    if (isMe_ == isMe)
        return;
    isMe_ = isMe;
    invalidateSpans();
}

void VanuMentionText::setBodyStyle(const std::optional<TextStyle>& style)
{
    if (style_ == style)
        return;
    style_ = style;
    invalidateSpans();
}

void VanuMentionText::setSearchQuery(const std::optional<QString>& query)
{
    if (searchQuery_ == query)
        return;
    searchQuery_ = query;
    documentKey_.clear();
    updateGeometry();
    update();
}

void VanuMentionText::setSelectable(bool selectable)
{
    selectable_ = selectable;
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (!selectable)
        anchor_ = cursor_ = -1;
    update();
}

void VanuMentionText::setOnSecondaryTap(std::function<void(const QPoint&)> onSecondaryTap)
{
    onSecondaryTap_ = std::move(onSecondaryTap);
}

void VanuMentionText::ensureBuilt() const
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    const QColor textColor = cc::bodyText(dark);
    const QColor link = dark ? cc::darkLink() : AppColors::primaryOf(theme);
    const TextStyle base = style_.value_or(defaultBodyStyle(textColor));

    RoomParticipants participants;
    if (const auto source = SharedWidgetServices::participantsSource(); source && !roomId_.isEmpty())
        participants = source->participantsOf(roomId_);

    SpanKey key{text_, roomId_, dark, base, link.rgba(), isMe_, participants.memberStateVersion};
    if (!spanKey_ || !(*spanKey_ == key)) {
        if (text_.isEmpty()) {
            rawSpans_.clear();
        } else {
            const MentionSpanBuilder builder(roomId_, participants);
            rawSpans_ = MessageBody::spansOf(text_, builder, MessageBodyColors{dark, textColor, link, AppColors::primaryOf(theme)});
        }
        spanKey_ = std::make_unique<SpanKey>(std::move(key));
        ++spanBuilds_;
        documentKey_.clear();
    }

    const AppTextScaler scaler = WidgetTheme::textScaler();
    const QFont font = base.toFont(scaler, QWidget::font());
    const QString documentKey = QString::number(spanBuilds_) + u'|' + searchQuery_.value_or(QString()) + u'|'
                                + font.toString() + u'|' + QString::number(scaler.factor()) + u'|'
                                + QString::number(AppColors::primaryOf(theme).rgba()) + u'|'
                                + QString::number(devicePixelRatioF());
    if (document_ && documentKey == documentKey_)
        return;

    spans_ = highlightSearchSpans(rawSpans_, searchQuery_, dark);
    if (!document_) {
        document_ = std::make_unique<QTextDocument>();
        document_->setUndoRedoEnabled(false);
        pills_ = new MentionPillObject(document_.get());
        document_->documentLayout()->registerHandler(MentionPillObject::kObjectType, pills_);
        auto* self = const_cast<VanuMentionText*>(this);
        connect(pills_, &MentionPillObject::repaintNeeded, self, [self] { self->update(); });
    }
    pills_->setTheme(theme, devicePixelRatioF());
    MessageDocument::fill(*document_, spans_,
                          MessageDocumentStyle{font, textColor, base.height.value_or(1.52), dark, scaler.factor()});
    documentKey_ = documentKey;
    layoutWidth_ = -1;

    QString spoken;
    for (const MessageSpan& span : spans_)
        spoken += span.kind == MessageSpanKind::pill ? u'@' + span.pill.label : span.isText() ? span.text : QString();
    const_cast<VanuMentionText*>(this)->setAccessibleName(spoken.trimmed());
}

void VanuMentionText::layoutAt(int width) const
{
    ensureBuilt();
    if (layoutWidth_ == width)
        return;
    document_->setTextWidth(std::max(1, width));
    layoutWidth_ = width;
}

bool VanuMentionText::isLong() const
{
    return MessageBody::shouldCollapse(text_);
}

bool VanuMentionText::isFolded() const
{
    return isLong() && !expanded_ && !(searchQuery_ && !searchQuery_->isEmpty());
}

void VanuMentionText::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    updateGeometry();
    update();
    emit expandedChanged(expanded_);
}

qreal VanuMentionText::foldHeight() const
{
    const QList<qreal> bottoms = MessageDocument::lineBottoms(*document_);
    if (bottoms.size() > MessageBody::kFoldedVisibleLines)
        return bottoms.at(MessageBody::kFoldedVisibleLines - 1);
    return document_->size().height();
}

qreal VanuMentionText::textHeight() const
{
    if (text_.isEmpty())
        return 0;
    return isFolded() ? foldHeight() : document_->size().height();
}

int VanuMentionText::visibleLineCount() const
{
    layoutAt(width());
    const int lines = int(MessageDocument::lineBottoms(*document_).size());
    return isFolded() ? std::min(lines, MessageBody::kFoldedVisibleLines) : lines;
}

int VanuMentionText::toggleHeight() const
{
    return foldToggleSize(QString()).height();
}

QSize VanuMentionText::foldToggleSize(const QString& label)
{
    const QFontMetrics metrics(WidgetTheme::font(700, 12.5, 0));
    return QSize(2 * kToggleInsetX + kToggleIcon + kToggleIconGap + metrics.horizontalAdvance(label),
                 2 * kToggleInsetY + std::max(kToggleIcon, metrics.height()));
}

void VanuMentionText::paintFoldToggle(QPainter& painter, const QRectF& box, const QString& label, bool expanded,
                                      const AppThemeData& theme, double fillOpacity)
{
    const QColor link = theme.isDark() ? cc::darkLink() : AppColors::primaryOf(theme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fillOpacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(link, fillOpacity));
        painter.drawRoundedRect(box, 8, 8);
    }
    const QRectF icon(box.left() + kToggleInsetX, box.center().y() - kToggleIcon / 2.0 + 0.5, kToggleIcon, kToggleIcon);
    if (expanded)
        SharedIcons::expandLess(painter, icon, link);
    else
        SharedIcons::expandMore(painter, icon, link);
    painter.setFont(WidgetTheme::font(700, 12.5, 0));
    painter.setPen(link);
    const QRectF text(icon.right() + kToggleIconGap, box.top(), box.right() - icon.right() - kToggleIconGap, box.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label);
    painter.restore();
}

QString VanuMentionText::toggleLabel() const
{
    if (!isLong())
        return {};
    return expanded_ ? u"Thu gọn"_s : u"Xem thêm"_s;
}

QRect VanuMentionText::toggleRect() const
{
    if (!isLong())
        return {};
    layoutAt(width());
    const int top = int(std::ceil(textHeight())) + kToggleGap;
    return QRect(QPoint(0, top), foldToggleSize(toggleLabel()));
}

const MessageSpans& VanuMentionText::spans() const
{
    ensureBuilt();
    return spans_;
}

QTextDocument* VanuMentionText::document() const
{
    layoutAt(width());
    return document_.get();
}

int VanuMentionText::heightForWidth(int width) const
{
    if (text_.isEmpty())
        return 0;
    layoutAt(width);
    int height = int(std::ceil(textHeight()));
    if (isLong())
        height += kToggleGap + toggleHeight();
    return height;
}

QSize VanuMentionText::sizeHint() const
{
    if (text_.isEmpty())
        return QSize(0, 0);
    ensureBuilt();
    document_->setTextWidth(-1);
    layoutWidth_ = -1;
    const int ideal = std::min(kIdealWidthCap, int(std::ceil(document_->idealWidth())) + 1);
    return QSize(ideal, heightForWidth(ideal));
}

QSize VanuMentionText::minimumSizeHint() const
{
    return QSize(0, 0);
}

void VanuMentionText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void VanuMentionText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange) {
        documentKey_.clear();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void VanuMentionText::paintDocument(QPainter& painter, qreal height) const
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width(), height);
    context.palette = palette();
    if (anchor_ >= 0 && cursor_ >= 0 && anchor_ != cursor_) {
        QTextCursor selection(document_.get());
        selection.setPosition(anchor_);
        selection.setPosition(cursor_, QTextCursor::KeepAnchor);
        QAbstractTextDocumentLayout::Selection marked;
        marked.cursor = selection;
        marked.format.setBackground(palette().color(QPalette::Highlight));
        marked.format.setForeground(palette().color(QPalette::HighlightedText));
        context.selections << marked;
    }
    painter.save();
    painter.setClipRect(context.clip);
    document_->documentLayout()->draw(&painter, context);
    painter.restore();
}

void VanuMentionText::paintToggle(QPainter& painter) const
{
    const bool pressed = pressTarget_.kind == Target::toggle;
    const double fill = pressed ? 0.16 : hoverTarget_.kind == Target::toggle ? 0.08 : 0.0;
    paintFoldToggle(painter, QRectF(toggleRect()), toggleLabel(), expanded_, WidgetTheme::of(this), fill);
}

void VanuMentionText::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty())
        return;
    layoutAt(width());
    QPainter painter(this);
    const qreal height = textHeight();
    if (isFolded()) {
        // The folded body fades out over its last quarter.
        const qreal ratio = devicePixelRatioF();
        QImage faded(QSize(width(), int(std::ceil(height))) * ratio, QImage::Format_ARGB32_Premultiplied);
        faded.setDevicePixelRatio(ratio);
        faded.fill(Qt::transparent);
        QPainter inner(&faded);
        paintDocument(inner, height);
        QLinearGradient fade(0, 0, 0, height);
        fade.setColorAt(0.0, Qt::black);
        fade.setColorAt(0.76, Qt::black);
        fade.setColorAt(1.0, Qt::transparent);
        inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        inner.fillRect(QRectF(0, 0, width(), height), fade);
        inner.end();
        painter.drawImage(QPointF(0, 0), faded);
    } else {
        paintDocument(painter, height);
    }
    if (isLong())
        paintToggle(painter);
}

int VanuMentionText::positionAt(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    layoutAt(width());
    const QPointF clamped(point.x(), std::clamp<qreal>(point.y(), 0, std::max<qreal>(0, textHeight() - 1)));
    return document_->documentLayout()->hitTest(clamped, accuracy);
}

VanuMentionText::Target VanuMentionText::targetAt(const QPointF& point) const
{
    if (text_.isEmpty())
        return {};
    if (toggleRect().contains(point.toPoint()))
        return {Target::toggle, {}};
    if (point.y() < 0 || point.y() >= textHeight())
        return {};
    const MessageDocument::TapTarget hit = MessageDocument::tapTargetAt(*document_, point);
    switch (hit.kind) {
    case MessageDocument::TapTarget::link:
        return {Target::link, hit.value};
    case MessageDocument::TapTarget::pill:
        return {Target::pill, hit.value};
    case MessageDocument::TapTarget::none:
        break;
    }
    return {};
}

void VanuMentionText::activate(const Target& target)
{
    switch (target.kind) {
    case Target::link:
        SharedWidgetServices::openLink(this, target.value, roomId_);
        break;
    case Target::pill:
        if (const auto actions = SharedWidgetServices::mentionActions())
            actions->openUserProfile(this, target.value, roomId_);
        break;
    case Target::toggle:
        setExpanded(!expanded_);
        break;
    case Target::none:
        break;
    }
}

void VanuMentionText::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::RightButton) {
        if (onSecondaryTap_)
            onSecondaryTap_(event->globalPosition().toPoint());
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressPoint_ = event->position();
    pressTarget_ = targetAt(event->position());
    selecting_ = false;
    if (selectable_ && pressTarget_.kind != Target::toggle) {
        anchor_ = cursor_ = positionAt(event->position(), Qt::FuzzyHit);
        update();
    }
    if (pressTarget_.kind == Target::none && !selectable_) {
        event->ignore();
        return;
    }
    update();
    event->accept();
}

void VanuMentionText::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && selectable_ && anchor_ >= 0) {
        if (selecting_ || (event->position() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            selecting_ = true;
            cursor_ = positionAt(event->position(), Qt::FuzzyHit);
            update();
        }
    }
    const Target hovered = targetAt(event->position());
    if (!(hovered == hoverTarget_)) {
        hoverTarget_ = hovered;
        update(toggleRect());
    }
    if (hovered.kind != Target::none)
        setCursor(Qt::PointingHandCursor);
    else if (selectable_ && event->position().y() < textHeight())
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void VanuMentionText::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Target released = targetAt(event->position());
    const Target pressed = pressTarget_;
    pressTarget_ = {};
    if (!selecting_) {
        if (selectable_)
            anchor_ = cursor_ = -1;
        if (pressed.kind != Target::none && released == pressed)
            activate(pressed);
    }
    selecting_ = false;
    update();
    event->accept();
}

QString VanuMentionText::selectedText() const
{
    if (anchor_ < 0 || cursor_ < 0 || anchor_ == cursor_)
        return {};
    QTextCursor selection(document_.get());
    selection.setPosition(anchor_);
    selection.setPosition(cursor_, QTextCursor::KeepAnchor);
    return MessageDocument::selectedText(selection);
}

void VanuMentionText::keyPressEvent(QKeyEvent* event)
{
    if (selectable_ && event->matches(QKeySequence::Copy)) {
        if (const QString text = selectedText(); !text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    if (selectable_ && event->matches(QKeySequence::SelectAll)) {
        layoutAt(width());
        anchor_ = 0;
        cursor_ = document_->characterCount() - 1;
        update();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VanuMentionText::contextMenuEvent(QContextMenuEvent* event)
{
    // Selectable text shows no menu of its own; the message's own menu comes from the secondary tap.
    if (selectable_)
        event->accept();
    else
        event->ignore();
}

} // namespace zv
