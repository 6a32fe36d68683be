#include "features/security_sessions/other_sessions_list.h"

#include "core/theme/app_colors.h"
#include "features/security_sessions/session_device_kinds.h"
#include "features/security_sessions/session_widgets.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kGap = 12;           // between two cards
constexpr int kCardSelecting = 126; // a card in selection mode: no action row
constexpr int kCardWithActions = 166;
constexpr int kActionHeight = 34;

struct ActionLook {
    SessionCardAction action;
    QString text;
    QString glyph;
    bool danger = false;
};

// Where everything of one card is drawn, in the viewport's coordinates.
struct CardGeometry {
    QRectF card;
    QRectF checkbox;
    QRectF icon;
    QRectF name;
    QRectF rename;
    QRectF id;
    QRectF badge;
    QRectF seen;
    std::vector<std::pair<ActionLook, QRectF>> actions;
};

QFont nameFont()
{
    return WidgetTheme::font(QFont::DemiBold, 15);
}

QFont smallFont()
{
    return WidgetTheme::font(QFont::Normal, 13);
}

QFont actionFont()
{
    return WidgetTheme::font(QFont::DemiBold, 13);
}

QFont badgeFont()
{
    return WidgetTheme::font(QFont::DemiBold, 12);
}

QString badgeText(const DeviceSessionInfo& row)
{
    return row.isVerified ? u"Đã xác thực"_s : u"Chưa xác thực"_s;
}

QString seenText(const DeviceSessionInfo& row)
{
    const QString seen = row.lastSeenAt ? row.lastSeenAt->toLocalTime().toString(u"HH:mm - dd/MM/yyyy"_s)
                                        : u"Chưa có thông tin"_s;
    return u"Hoạt động: "_s + seen;
}

std::vector<ActionLook> actionsOf(const DeviceSessionInfo& row)
{
    std::vector<ActionLook> actions{{SessionCardAction::keys, u"Xem mã khóa"_s, u"vpn_key"_s}};
    if (!row.isVerified)
        actions.push_back({SessionCardAction::verify, u"Xác thực"_s, u"verified_user"_s});
    actions.push_back({SessionCardAction::signOut, u"Đăng xuất"_s, u"logout"_s, true});
    return actions;
}

CardGeometry geometryOf(const QRect& item, const DeviceSessionInfo& row, bool selectionMode)
{
    CardGeometry g;
    g.card = QRectF(item).adjusted(0, 0, 0, -kGap);
    const qreal top = g.card.top();
    qreal x = g.card.left() + 14;
    const qreal right = g.card.right() - 14;
    if (selectionMode) {
        g.checkbox = QRectF(x, top + 18, 18, 18);
        x += 30;
    }
    g.icon = QRectF(x, top + 14, 30, 30);
    x += 42;
    g.rename = QRectF(right - 26, top + 12, 26, 26);
    g.name = QRectF(x, top + 14, g.rename.left() - 8 - x, 22);
    g.id = QRectF(x, top + 40, right - x, 18);
    const QFontMetrics badge(badgeFont());
    g.badge = QRectF(x, top + 62, badge.horizontalAdvance(badgeText(row)) + (row.isVerified ? 38 : 20), 24);
    g.seen = QRectF(x, top + 92, right - x, 18);
    if (!selectionMode) {
        const QFontMetrics metrics(actionFont());
        qreal end = right;
        std::vector<ActionLook> looks = actionsOf(row);
        for (auto look = looks.rbegin(); look != looks.rend(); ++look) {
            const qreal width = metrics.horizontalAdvance(look->text) + 24 + 20;
            g.actions.insert(g.actions.begin(), {*look, QRectF(end - width, top + 118, width, kActionHeight)});
            end -= width + 6;
        }
    }
    return g;
}

void paintGlyph(QPainter& painter, const QRectF& box, const QString& ligature, const QColor& color)
{
    const int size = static_cast<int>(box.height());
    painter.drawPixmap(box.topLeft(), glyphIcon(ligature, color, size).pixmap(size, size));
}

} // namespace

QStringList sessionCardTexts(const DeviceSessionInfo& row)
{
    QStringList texts{row.displayName, u"ID: "_s + row.deviceId, badgeText(row), seenText(row)};
    if (row.lastSeenIp && !row.lastSeenIp->isEmpty())
        texts.append(*row.lastSeenIp);
    return texts;
}

// The rows of the list.
class OtherSessionsList::Model : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<DeviceSessionInfo> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    const std::vector<DeviceSessionInfo>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const DeviceSessionInfo& row = rows_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return row.displayName;
        if (role == Qt::AccessibleTextRole)
            return sessionCardTexts(row).join(u", "_s);
        return {};
    }

private:
    std::vector<DeviceSessionInfo> rows_;
};

// Paints one card from its row; the list's mode decides the checkbox and the action row.
class OtherSessionsList::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(OtherSessionsList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), list_->cardHeight() + kGap);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const DeviceSessionInfo& row = list_->model_->rows()[static_cast<size_t>(index.row())];
        const AppThemeData theme = WidgetTheme::of(list_);
        const CardGeometry g = geometryOf(option.rect, row, list_->selectionMode_);
        const bool selected = list_->selectionMode_ && list_->selected_.contains(row.deviceId);
        const QColor text = AppColors::textPrimary(theme);
        const QColor secondary = AppColors::textSecondary(theme);
        const QColor primary = AppColors::primaryOf(theme);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        QColor fill = AppColors::surface(theme);
        QPen edge(AppColors::border(theme), 1);
        if (selected) {
            fill = kSessionRed;
            fill.setAlphaF(0.08);
            edge = QPen(kSessionRed, 2);
        }
        painter->setPen(edge);
        painter->setBrush(fill);
        const qreal inset = edge.widthF() / 2;
        painter->drawRoundedRect(g.card.adjusted(inset, inset, -inset, -inset), 14, 14);

        if (list_->selectionMode_) {
            QColor box = selected ? primary : secondary;
            if (list_->removalInProgress_)
                box.setAlphaF(0.45);
            painter->setPen(QPen(box, 1.6));
            painter->setBrush(selected ? box : QColor(Qt::transparent));
            painter->drawRoundedRect(g.checkbox, 3, 3);
            if (selected)
                paintGlyph(*painter, g.checkbox, u"check"_s, Qt::white);
        }

        const QColor tint = row.isVerified ? kSessionGreen : kSessionAmber;
        paintGlyph(*painter, g.icon, sessionDeviceGlyph(sessionDeviceKind(row.displayName, row.deviceId)), tint);

        painter->setFont(nameFont());
        painter->setPen(text);
        painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont()).elidedText(row.displayName, Qt::ElideRight, static_cast<int>(g.name.width())));
        paintGlyph(*painter, g.rename.adjusted(5, 5, -5, -5), u"edit"_s, secondary);

        painter->setFont(sessionMonospace(12));
        painter->drawText(g.id, Qt::AlignLeft | Qt::AlignVCenter, u"ID: "_s + row.deviceId);

        QColor pill = tint;
        pill.setAlphaF(0.14);
        painter->setPen(Qt::NoPen);
        painter->setBrush(pill);
        painter->drawRoundedRect(g.badge, g.badge.height() / 2, g.badge.height() / 2);
        qreal badgeX = g.badge.left() + 10;
        if (row.isVerified) {
            paintGlyph(*painter, QRectF(badgeX, g.badge.center().y() - 8, 16, 16), u"verified_user"_s, tint);
            badgeX += 20;
        }
        painter->setFont(badgeFont());
        painter->setPen(tint);
        painter->drawText(QRectF(badgeX, g.badge.top(), g.badge.right() - badgeX, g.badge.height()),
            Qt::AlignLeft | Qt::AlignVCenter, badgeText(row));

        painter->setFont(smallFont());
        painter->setPen(secondary);
        const QString seen = seenText(row);
        painter->drawText(g.seen, Qt::AlignLeft | Qt::AlignVCenter, seen);
        if (row.lastSeenIp && !row.lastSeenIp->isEmpty()) {
            const qreal after = g.seen.left() + QFontMetrics(smallFont()).horizontalAdvance(seen) + 10;
            paintGlyph(*painter, QRectF(after, g.seen.center().y() - 7, 14, 14), u"location_on"_s, secondary);
            painter->drawText(QRectF(after + 18, g.seen.top(), g.seen.right() - after - 18, g.seen.height()),
                Qt::AlignLeft | Qt::AlignVCenter, *row.lastSeenIp);
        }

        for (const auto& [look, box] : g.actions) {
            QColor colour = look.danger ? kSessionRed : primary;
            const bool disabled = look.action == SessionCardAction::signOut && list_->removalInProgress_;
            if (disabled)
                colour.setAlphaF(0.45);
            const bool hovered = !disabled && list_->hovered_ && list_->hovered_->first == index.row()
                && list_->hovered_->second == look.action;
            if (hovered) {
                QColor hover = colour;
                hover.setAlphaF(0.1);
                painter->setPen(Qt::NoPen);
                painter->setBrush(hover);
                painter->drawRoundedRect(box, 10, 10);
            }
            paintGlyph(*painter, QRectF(box.left() + 10, box.center().y() - 9, 18, 18), look.glyph, colour);
            painter->setFont(actionFont());
            painter->setPen(colour);
            painter->drawText(box.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, look.text);
        }
        painter->restore();
    }

private:
    OtherSessionsList* list_;
};

OtherSessionsList::OtherSessionsList(QWidget* parent) : QListView(parent)
{
    setObjectName(u"OtherSessionsList"_s);
    model_ = new Model(this);
    setModel(model_);
    setItemDelegate(new Delegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
}

void OtherSessionsList::setSessions(std::vector<DeviceSessionInfo> rows, bool selectionMode, QSet<QString> selected,
    bool removalInProgress)
{
    selectionMode_ = selectionMode;
    selected_ = std::move(selected);
    removalInProgress_ = removalInProgress;
    hovered_.reset();
    model_->setRows(std::move(rows));
    fitHeight();
}

int OtherSessionsList::count() const
{
    return model_->rowCount();
}

const DeviceSessionInfo* OtherSessionsList::session(const QString& deviceId) const
{
    for (const DeviceSessionInfo& row : model_->rows()) {
        if (row.deviceId == deviceId)
            return &row;
    }
    return nullptr;
}

std::optional<QRect> OtherSessionsList::actionRect(const QString& deviceId, SessionCardAction action) const
{
    for (int i = 0; i < count(); ++i) {
        const DeviceSessionInfo& row = model_->rows()[static_cast<size_t>(i)];
        if (row.deviceId != deviceId)
            continue;
        const CardGeometry g = geometryOf(visualRect(model_->index(i)), row, selectionMode_);
        if (action == SessionCardAction::rename)
            return g.rename.toRect();
        if (action == SessionCardAction::toggle)
            return selectionMode_ ? std::optional<QRect>(g.card.toRect()) : std::nullopt;
        for (const auto& [look, box] : g.actions) {
            if (look.action == action)
                return box.toRect();
        }
    }
    return std::nullopt;
}

int OtherSessionsList::cardHeight() const
{
    return selectionMode_ ? kCardSelecting : kCardWithActions;
}

void OtherSessionsList::fitHeight()
{
    setFixedHeight(count() * (cardHeight() + kGap));
}

QSize OtherSessionsList::sizeHint() const
{
    return QSize(QListView::sizeHint().width(), count() * (cardHeight() + kGap));
}

void OtherSessionsList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The cards follow the list's width.
    scheduleDelayedItemsLayout();
}

bool OtherSessionsList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const DeviceSessionInfo& row = model_->rows()[static_cast<size_t>(index.row())];
            if (geometryOf(visualRect(index), row, selectionMode_).rename.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), u"Đổi tên"_s, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void OtherSessionsList::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    std::optional<std::pair<int, SessionCardAction>> hovered;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !selectionMode_) {
        const DeviceSessionInfo& row = model_->rows()[static_cast<size_t>(index.row())];
        for (const auto& [look, box] : geometryOf(visualRect(index), row, false).actions) {
            if (box.contains(event->position()))
                hovered = std::pair{index.row(), look.action};
        }
    }
    if (hovered != hovered_) {
        hovered_ = hovered;
        viewport()->setCursor(hovered || selectionMode_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
}

void OtherSessionsList::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    hovered_.reset();
    viewport()->update();
}

void OtherSessionsList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const DeviceSessionInfo row = model_->rows()[static_cast<size_t>(index.row())];
    const CardGeometry g = geometryOf(visualRect(index), row, selectionMode_);
    if (!g.card.contains(event->position()))
        return;
    if (g.rename.contains(event->position())) {
        emit actionTriggered(row, SessionCardAction::rename);
        return;
    }
    if (selectionMode_) {
        if (!removalInProgress_)
            emit actionTriggered(row, SessionCardAction::toggle);
        return;
    }
    for (const auto& [look, box] : g.actions) {
        if (!box.contains(event->position()))
            continue;
        if (look.action == SessionCardAction::signOut && removalInProgress_)
            return;
        emit actionTriggered(row, look.action);
        return;
    }
}

} // namespace zv
