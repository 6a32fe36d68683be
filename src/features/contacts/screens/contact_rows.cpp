#include "features/contacts/screens/contact_rows.h"

#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/contacts/screens/contacts_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kMargin = 16;
constexpr int kAvatar = 44;
constexpr int kButtonHeight = 32;

QFont buttonFont()
{
    return WidgetTheme::font(600, 13);
}

// The trailing text buttons of a row, left to right, ending at the row's right margin.
QList<QRect> textButtonRects(const QRect& row, const QStringList& buttons, int centreY)
{
    QList<QRect> rects;
    const QFontMetrics metrics(buttonFont());
    int right = row.right() - kMargin;
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const int width = metrics.horizontalAdvance(buttons.at(i)) + 28;
        rects.prepend(QRect(right - width + 1, centreY - kButtonHeight / 2, width, kButtonHeight));
        right -= width + 8;
    }
    return rects;
}

QRect avatarRect(const QRect& row)
{
    return QRect(row.left() + kMargin, row.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar);
}

QRect moreRect(const QRect& row)
{
    return QRect(row.right() - 8 - 36 + 1, row.center().y() - 20 + 1, 36, 40);
}

QRect messageRect(const QRect& row, bool more)
{
    const int right = more ? moreRect(row).left() - 1 : row.right() - 12;
    return QRect(right - 40 + 1, row.center().y() - 20 + 1, 40, 40);
}

QRect sortRect(const QRect& row)
{
    return QRect(row.right() - 8 - 48 + 1, row.top(), 48, 48);
}

QString createGroupText()
{
    return u"Tạo nhóm"_s;
}

QRect createGroupRect(const QRect& row)
{
    const int width = QFontMetrics(buttonFont()).horizontalAdvance(createGroupText()) + 40;
    const QRect sort = sortRect(row);
    return QRect(sort.left() - width, row.top() + 8, width, 32);
}

QRect emptyButtonRect(const QRect& row, const QString& text)
{
    const int width = QFontMetrics(buttonFont()).horizontalAdvance(text) + 40;
    return QRect(row.center().x() - width / 2, row.bottom() - 16 - 36, width, 36);
}

QColor presenceColour(PresenceVisualState state)
{
    switch (state) {
    case PresenceVisualState::online:
        return QColor(0x22, 0xc5, 0x5e);
    case PresenceVisualState::away:
        return QColor(0xf5, 0x9e, 0x0b);
    case PresenceVisualState::offline:
        return QColor(0x9c, 0xa3, 0xaf);
    case PresenceVisualState::unknown:
        break;
    }
    return {};
}

void drawElided(QPainter& painter, const QRect& box, const QString& text, const QFont& font, const QColor& colour,
                int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, flags | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, qMax(0, box.width())));
}

void drawTextButton(QPainter& painter, const QRect& box, const QString& text, bool filled, bool enabled,
                    const AppThemeData& theme)
{
    const QColor primary = AppColors::primaryOf(theme);
    painter.save();
    if (!enabled)
        painter.setOpacity(0.45);
    QPainterPath path;
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (filled) {
        painter.fillPath(path, primary);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.drawPath(path);
        painter.setPen(AppColors::textPrimary(theme));
    }
    painter.setFont(buttonFont());
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void drawSpinner(QPainter& painter, const QRectF& box, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, 90 * 16, -270 * 16);
    painter.restore();
}

class ContactRowDelegate final : public QStyledItemDelegate
{
public:
    ContactRowDelegate(ListAvatarPainter& avatars, ContactRowsView& view)
        : QStyledItemDelegate(&view), avatars_(avatars), view_(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {option.rect.width(), ContactRowsView::heightOf(view_.rowsModel()->rowAt(index.row()))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ContactRow& row = view_.rowsModel()->rowAt(index.row());
        const AppThemeData theme = WidgetTheme::of(&view_);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintRow(*painter, option.rect, row, theme, option.state & QStyle::State_MouseOver);
        painter->restore();
    }

private:
    void paintRow(QPainter& painter, const QRect& rect, const ContactRow& row, const AppThemeData& theme,
                  bool hover) const
    {
        const QColor primary = AppColors::primaryOf(theme);
        const QColor text = AppColors::textPrimary(theme);
        const QColor muted = AppColors::textSecondary(theme);
        switch (row.kind) {
        case ContactRowKind::tabHeader: {
            const QRect sort = sortRect(rect);
            int titleRight = sort.left() - 8;
            if (!row.buttons.isEmpty()) {
                const QRect create = createGroupRect(rect);
                drawIconGlyph(painter, QRectF(create.left() + 6, create.center().y() - 9, 18, 18), contacts_glyph::groupAdd,
                              primary, 18);
                painter.setFont(buttonFont());
                painter.setPen(primary);
                painter.drawText(create.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, createGroupText());
                titleRight = create.left() - 8;
            }
            drawElided(painter, QRect(rect.left() + kMargin, rect.top(), titleRight - rect.left() - kMargin, 48),
                       row.title, WidgetTheme::font(700, 16), text);
            drawIconGlyph(painter, QRectF(sort.center().x() - 11, sort.center().y() - 11, 22, 22), contacts_glyph::sort, muted,
                          22);
            return;
        }
        case ContactRowKind::sectionLabel: {
            int left = rect.left() + kMargin;
            if (row.icon) {
                drawIconGlyph(painter, QRectF(left, rect.center().y() - 9, 18, 18), row.icon, primary, 18);
                left += 26;
            }
            drawElided(painter, QRect(left, rect.top(), rect.right() - left - kMargin, rect.height()), row.title,
                       WidgetTheme::font(600, 13), muted);
            return;
        }
        case ContactRowKind::person:
        case ContactRowKind::invite:
        case ContactRowKind::group:
            paintPersonLike(painter, rect, row, theme, hover);
            return;
        case ContactRowKind::status: {
            int left = rect.left() + kMargin;
            if (row.spinner) {
                drawSpinner(painter, QRectF(left, rect.center().y() - 8, 16, 16), primary);
                left += 26;
            }
            drawElided(painter, QRect(left, rect.top(), rect.right() - left - kMargin, rect.height()), row.title,
                       WidgetTheme::font(400, 14), muted);
            return;
        }
        case ContactRowKind::action: {
            if (hover && row.enabled)
                painter.fillRect(rect, AppColors::primaryLightOf(theme));
            painter.setOpacity(row.enabled ? 1.0 : 0.45);
            drawIconGlyph(painter, QRectF(rect.left() + kMargin, rect.center().y() - 11, 22, 22), row.icon, primary,
                          22);
            drawElided(painter, QRect(rect.left() + kMargin + 34, rect.top(), rect.width() - 2 * kMargin - 34,
                                      rect.height()),
                       row.title, WidgetTheme::font(600, 14), primary);
            return;
        }
        case ContactRowKind::retry: {
            const QList<QRect> buttons = textButtonRects(rect, row.buttons, rect.center().y());
            const int right = buttons.isEmpty() ? rect.right() - kMargin : buttons.first().left() - 8;
            drawElided(painter, QRect(rect.left() + kMargin, rect.top(), right - rect.left() - kMargin, rect.height()),
                       row.title, WidgetTheme::font(500, 14), muted);
            for (qsizetype i = 0; i < buttons.size(); ++i)
                drawTextButton(painter, buttons.at(i), row.buttons.at(i), false, row.enabled, theme);
            return;
        }
        case ContactRowKind::emptyCard: {
            const QRect card = rect.adjusted(kMargin, 8, -kMargin, -8);
            QPainterPath path;
            path.addRoundedRect(QRectF(card), 16, 16);
            painter.fillPath(path, AppColors::surface(theme));
            painter.setPen(QPen(AppColors::border(theme), 1));
            painter.drawPath(path);
            drawIconGlyph(painter, QRectF(card.center().x() - 22, card.top() + 20, 44, 44), row.icon, primary, 44);
            painter.setFont(WidgetTheme::font(700, 15));
            painter.setPen(text);
            painter.drawText(QRect(card.left() + 16, card.top() + 72, card.width() - 32, 24),
                             Qt::AlignCenter | Qt::TextSingleLine, row.title);
            painter.setFont(WidgetTheme::font(400, 13));
            painter.setPen(muted);
            painter.drawText(QRect(card.left() + 16, card.top() + 98, card.width() - 32, 40),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, row.subtitle);
            if (!row.buttons.isEmpty())
                drawTextButton(painter, emptyButtonRect(rect, row.buttons.first()), row.buttons.first(), true, true,
                               theme);
            return;
        }
        case ContactRowKind::spacer:
            return;
        }
    }

    void paintPersonLike(QPainter& painter, const QRect& rect, const ContactRow& row, const AppThemeData& theme,
                         bool hover) const
    {
        const QColor primary = AppColors::primaryOf(theme);
        if (row.selected) {
            QColor tint = primary;
            tint.setAlphaF(row.selectedTint / 100.0);
            painter.fillRect(rect, tint);
        } else if (hover) {
            painter.fillRect(rect, AppColors::primaryLightOf(theme));
        }
        const QRect circle = avatarRect(rect);
        // Initials from the first word of the name.
        const QString initials = row.title.section(u' ', 0, 0, QString::SectionSkipEmpty);
        avatars_.paint(painter, QRectF(circle), row.avatarUrl, initials.isEmpty() ? row.title : initials, theme,
                       view_.devicePixelRatioF(), row.dimmed ? 0.5 : 1.0);
        std::optional<PresenceFormattedValue> formatted;
        if (row.presence)
            formatted = PresenceFormatter::format(*row.presence, view_.now());
        if (formatted && !row.dimmed) {
            const QColor dot = presenceColour(formatted->visualState);
            if (dot.isValid()) {
                const QRectF mark(circle.right() - 11, circle.bottom() - 11, 12, 12);
                painter.setPen(QPen(AppColors::background(theme), 2));
                painter.setBrush(dot);
                painter.drawEllipse(mark);
                painter.setBrush(Qt::NoBrush);
            }
        }
        int right = rect.right() - kMargin;
        QList<QRect> buttons;
        if (row.kind == ContactRowKind::invite) {
            buttons = textButtonRects(rect, row.buttons, rect.center().y());
            if (!buttons.isEmpty())
                right = buttons.first().left() - 8;
        } else if (row.messageButton) {
            const QRect message = messageRect(rect, row.moreButton);
            drawIconGlyph(painter, QRectF(message.center().x() - 11, message.center().y() - 11, 22, 22),
                          glyph::chatBubbleOutline, primary, 22);
            right = message.left() - 4;
            if (row.moreButton) {
                const QRect more = moreRect(rect);
                drawIconGlyph(painter, QRectF(more.center().x() - 11, more.center().y() - 11, 22, 22), contacts_glyph::moreVert,
                              AppColors::textSecondary(theme), 22);
            }
        } else if (row.kind == ContactRowKind::group) {
            drawIconGlyph(painter, QRectF(rect.right() - kMargin - 20, rect.center().y() - 10, 20, 20),
                          glyph::chevronRight, AppColors::textSecondary(theme), 20);
            right = rect.right() - kMargin - 28;
        }
        const int left = circle.right() + 13;
        const QColor titleColour = row.dimmed ? AppColors::textSecondary(theme) : AppColors::textPrimary(theme);
        drawElided(painter, QRect(left, rect.center().y() - 21, right - left, 22), row.title,
                   WidgetTheme::font(600, 15), titleColour);
        QString line = row.subtitle;
        if (formatted && !row.fixedSubtitle)
            line = formatted->label;
        drawElided(painter, QRect(left, rect.center().y() + 1, right - left, 20), line, WidgetTheme::font(400, 13),
                   row.subtitleColour.value_or(AppColors::textSecondary(theme)));
        for (qsizetype i = 0; i < buttons.size(); ++i)
            drawTextButton(painter, buttons.at(i), row.buttons.at(i), i == buttons.size() - 1, row.enabled, theme);
    }

    ListAvatarPainter& avatars_;
    ContactRowsView& view_;
};

} // namespace

int ContactRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ContactRow& row = rows_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.title;
    if (role == Qt::UserRole)
        return row.userId;
    return {};
}

void ContactRowsModel::setRows(QList<ContactRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    rowsByUser_.clear();
    rowsByUserValid_ = false;
    endResetModel();
}

const QHash<QString, QList<int>>& ContactRowsModel::rowsByUser() const
{
    if (!rowsByUserValid_) {
        rowsByUser_.reserve(rows_.size());
        for (qsizetype i = 0; i < rows_.size(); ++i) {
            if (!rows_.at(i).userId.isEmpty())
                rowsByUser_[rows_.at(i).userId].append(int(i));
        }
        rowsByUserValid_ = true;
    }
    return rowsByUser_;
}

void ContactRowsModel::setPresence(const QString& userId, const std::optional<PresencePresentation>& presence)
{
    const auto& byUser = rowsByUser();
    const auto found = byUser.constFind(userId);
    if (found == byUser.constEnd())
        return;
    for (int row : *found) {
        ContactRow& entry = rows_[row];
        // Rows of unavailable people keep their fixed line and show no presence.
        if (entry.kind != ContactRowKind::person || entry.fixedSubtitle || entry.presence == presence)
            continue;
        entry.presence = presence;
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    }
}

int ContactRowsModel::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).userId == id || rows_.at(i).roomId == id)
            return int(i);
    }
    return -1;
}

ContactRowsView::ContactRowsView(ListAvatarPainter& avatars, QWidget* parent)
    : QListView(parent), model_(new ContactRowsModel(this))
{
    setModel(model_);
    setItemDelegate(new ContactRowDelegate(avatars, *this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    WidgetTheme::useThinScrollBar(verticalScrollBar());
    connect(&avatars, &ListAvatarPainter::pictureArrived, viewport(), qOverload<>(&QWidget::update));
}

int ContactRowsView::heightOf(const ContactRow& row)
{
    switch (row.kind) {
    case ContactRowKind::tabHeader:
        return 48;
    case ContactRowKind::sectionLabel:
        return 36;
    case ContactRowKind::person:
        return 72;
    case ContactRowKind::invite:
        return 76;
    case ContactRowKind::group:
        return 68;
    case ContactRowKind::status:
    case ContactRowKind::action:
        return 48;
    case ContactRowKind::retry:
        return 56;
    case ContactRowKind::emptyCard:
        return row.buttons.isEmpty() ? 160 : 206;
    case ContactRowKind::spacer:
        return 80;
    }
    return 48;
}

QRect ContactRowsView::partRect(int row, ContactRowHit hit) const
{
    const QRect rect = visualRect(model_->index(row));
    const ContactRow& entry = model_->rowAt(row);
    switch (hit.part) {
    case ContactRowHit::Part::row:
        return rect;
    case ContactRowHit::Part::avatar:
        return avatarRect(rect);
    case ContactRowHit::Part::message:
        return messageRect(rect, entry.moreButton);
    case ContactRowHit::Part::more:
        return moreRect(rect);
    case ContactRowHit::Part::sort:
        return sortRect(rect);
    case ContactRowHit::Part::createGroup:
        return createGroupRect(rect);
    case ContactRowHit::Part::button: {
        if (entry.kind == ContactRowKind::emptyCard)
            return entry.buttons.isEmpty() ? QRect() : emptyButtonRect(rect, entry.buttons.first());
        const QList<QRect> buttons = textButtonRects(rect, entry.buttons, rect.center().y());
        return hit.button >= 0 && hit.button < buttons.size() ? buttons.at(hit.button) : QRect();
    }
    }
    return rect;
}

std::optional<std::pair<int, ContactRowHit>> ContactRowsView::hitAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    const int row = index.row();
    const ContactRow& entry = model_->rowAt(row);
    auto inside = [&](ContactRowHit hit) { return partRect(row, hit).contains(pos); };
    switch (entry.kind) {
    case ContactRowKind::tabHeader:
        if (inside({ContactRowHit::Part::sort}))
            return std::pair{row, ContactRowHit{ContactRowHit::Part::sort}};
        if (!entry.buttons.isEmpty() && inside({ContactRowHit::Part::createGroup}))
            return std::pair{row, ContactRowHit{ContactRowHit::Part::createGroup}};
        return std::nullopt;
    case ContactRowKind::person:
    case ContactRowKind::group:
        if (entry.moreButton && inside({ContactRowHit::Part::more}))
            return std::pair{row, ContactRowHit{ContactRowHit::Part::more}};
        if (entry.messageButton && inside({ContactRowHit::Part::message}))
            return std::pair{row, ContactRowHit{ContactRowHit::Part::message}};
        if (inside({ContactRowHit::Part::avatar}))
            return std::pair{row, ContactRowHit{ContactRowHit::Part::avatar}};
        return std::pair{row, ContactRowHit{ContactRowHit::Part::row}};
    case ContactRowKind::invite:
    case ContactRowKind::retry:
    case ContactRowKind::emptyCard:
        if (entry.kind == ContactRowKind::invite && inside({ContactRowHit::Part::avatar}))
            return std::pair{row, ContactRowHit{ContactRowHit::Part::avatar}};
        for (int i = 0; i < entry.buttons.size(); ++i) {
            if (inside({ContactRowHit::Part::button, i}))
                return entry.enabled ? std::optional(std::pair{row, ContactRowHit{ContactRowHit::Part::button, i}})
                                     : std::nullopt;
        }
        return std::nullopt;
    case ContactRowKind::action:
        if (!entry.enabled)
            return std::nullopt;
        return std::pair{row, ContactRowHit{ContactRowHit::Part::row}};
    case ContactRowKind::sectionLabel:
    case ContactRowKind::status:
    case ContactRowKind::spacer:
        return std::nullopt;
    }
    return std::nullopt;
}

void ContactRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto hit = hitAt(event->position().toPoint()))
        emit rowTapped(hit->first, hit->second);
}

void ContactRowsView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (gate_ && !gate_())
        return;
    const QRect area = viewport()->rect();
    QModelIndex index = indexAt(QPoint(0, area.top()));
    QList<int> painted;
    while (index.isValid()) {
        const QRect rect = visualRect(index);
        if (rect.top() > area.bottom())
            break;
        if (model_->rowAt(index.row()).reportsVisibility && rect.intersects(event->rect()))
            painted.append(index.row());
        index = model_->index(index.row() + 1);
    }
    for (int row : painted) {
        if (!painted_.contains(row))
            painted_.append(row);
    }
    // One check after the frame, however many rows and repaints the frame had.
    if (!painted_.isEmpty() && !checkScheduled_) {
        checkScheduled_ = true;
        QTimer::singleShot(0, this, [this] { checkPainted(); });
    }
}

void ContactRowsView::checkPainted()
{
    checkScheduled_ = false;
    QList<int> rows = std::exchange(painted_, {});
    if (gate_ && !gate_())
        return;
    // A list that is hidden, or clipped to nothing by what holds it, shows no row.
    if (!isVisible() || viewport()->visibleRegion().isEmpty())
        return;
    const QRegion seen = viewport()->visibleRegion();
    QList<int> visible;
    for (int row : rows) {
        if (row < model_->rowCount() && seen.intersects(visualRect(model_->index(row))))
            visible.append(row);
    }
    if (!visible.isEmpty())
        emit rowsSeen(visible);
}

} // namespace zv
