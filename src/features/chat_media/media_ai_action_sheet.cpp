#include "features/chat_media/media_ai_action_sheet.h"

#include "features/chat_media/media_ai_sheet_parts.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/draggable_sheet.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTileHeight = 68;

QColor tileTint(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

MediaAiActionTile::MediaAiActionTile(MediaAiAction action, QWidget* parent)
    : QAbstractButton(parent)
    , action_(action)
{
    const MediaAiActionInfo info = mediaAiActionInfo(action);
    setObjectName(u"media_ai_action_"_s + info.name);
    setAccessibleName(info.title);
    setToolTip(info.subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MediaAiActionTile::sizeHint() const
{
    return {360, kTileHeight};
}

void MediaAiActionTile::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MediaAiActionTile::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MediaAiActionTile::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const MediaAiActionInfo info = mediaAiActionInfo(action_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || hasFocus())
        painter.fillRect(rect(), tileTint(primary, 0.07));
    const QRectF icon(20, (height() - 40) / 2.0, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileTint(primary, 0.12));
    painter.drawRoundedRect(icon, 10, 10);
    drawIconGlyph(painter, icon, info.glyph, primary, 22);

    const qreal textLeft = icon.right() + 14;
    const qreal textWidth = width() - textLeft - 20;
    QFont titleFont = WidgetTheme::font(QFont::DemiBold, 14.5);
    QFont subtitleFont = WidgetTheme::font(QFont::Normal, 12.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const qreal block = titleMetrics.height() + 2 + subtitleMetrics.height();
    const qreal top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(AppColors::textPrimary(theme));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(info.title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(AppColors::textSecondary(theme));
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(info.subtitle, Qt::ElideRight, textWidth));
}

DraggableSheet* MediaAiActionSheet::open(QWidget* context, const QString& fileName, std::optional<MediaAiAction>* chosen)
{
    QWidget* window = context->window();
    const AppThemeData theme = WidgetTheme::of(context);

    auto* content = new QWidget(window);
    content->setObjectName(u"media_ai_action_sheet"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(mediaAiSheetHeader(content, u"Hỏi AI về tệp này"_s, fileName));
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
    column->addWidget(divider);
    column->addSpacing(6);
    std::vector<MediaAiActionTile*> tiles;
    for (const MediaAiAction action : kMediaAiActions) {
        auto* tile = new MediaAiActionTile(action, content);
        column->addWidget(tile);
        tiles.push_back(tile);
    }

    // The sheet is as tall as its content, with the grab handle above it; dragging it down closes it.
    const int contentHeight = column->totalSizeHint().height();
    const double fraction = std::min(0.9, (contentHeight + 24.0) / std::max(1, window->height()));
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{fraction, fraction, fraction},
                                     AppColors::surface(theme));
    sheet->setObjectName(u"media_ai_action_sheet_overlay"_s);
    sheet->setContent(content);
    for (MediaAiActionTile* tile : tiles) {
        QObject::connect(tile, &QAbstractButton::clicked, sheet, [sheet, chosen, action = tile->action()] {
            if (chosen)
                *chosen = action;
            sheet->dismiss();
        });
    }
    return sheet;
}

QCoro::Task<std::optional<MediaAiAction>> MediaAiActionSheet::show(QWidget* context, QString fileName)
{
    auto chosen = std::make_shared<std::optional<MediaAiAction>>();
    QPointer<DraggableSheet> sheet = open(context, fileName, chosen.get());
    co_await qCoro(sheet.data(), &DraggableSheet::closed, std::chrono::milliseconds{-1});
    co_return *chosen;
}

} // namespace zv
