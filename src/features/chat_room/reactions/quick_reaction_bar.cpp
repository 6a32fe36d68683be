#include "features/chat_room/reactions/quick_reaction_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/reactions/reaction_chips.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kReplyGlyph = 0xe15e;
constexpr char16_t kThumbUp = 0xe8dc;
constexpr char16_t kThumbUpOutline = 0xe9f3;
constexpr char16_t kMoreHoriz = 0xe5d3;

} // namespace

QuickReactionBar::Layout QuickReactionBar::layout(const QStringList& ownKeys, bool withMore)
{
    Layout bar;
    qreal x = 0;
    const auto add = [&](QString payload, QString tip, bool active) {
        bar.controls.push_back({std::move(payload), QRectF(x, 0, kCircle, kCircle), std::move(tip), active});
        x += kCircle + kGap;
    };
    add(kReply, u"Trả lời"_s, false);
    const bool liked = ownKeys.contains(u"👍"_s);
    add(u"👍"_s, liked ? u"Bỏ thích (👍)"_s : u"Thích"_s, liked);
    const bool hearted = ownKeys.contains(u"❤️"_s) || ownKeys.contains(u"❤"_s);
    add(u"❤️"_s, hearted ? u"Bỏ tim (❤️)"_s : u"Thả tim"_s, hearted);
    if (withMore)
        add(kMore, u"Tuỳ chọn khác"_s, false);
    bar.width = x - kGap;
    return bar;
}

void QuickReactionBar::paint(QPainter& painter, const QPointF& origin, const Layout& bar, const AppThemeData& theme)
{
    if (bar.controls.empty())
        return;
    const bool dark = theme.isDark();
    const QColor primary = AppColors::primaryOf(theme);
    const QColor red(ReactionChips::kHeartRgb);
    const QColor grey = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    const QColor surface = dark ? QColor(0x1E293B) : QColor(Qt::white);
    const QColor line = dark ? QColor(255, 255, 255, 40) : QColor(0xE2E8F0);
    const QString themeLook = QString::number(primary.rgba(), 16) + QChar(dark ? u'd' : u'l');
    for (const Control& control : bar.controls) {
        const QString look = u"bar|"_s + control.payload + QChar(control.active ? u'a' : u'-') + themeLook;
        ReactionChips::paintCached(painter, control.rect.translated(origin), look,
            [&](QPainter& p, const QRectF& circle) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, dark ? 50 : 22));
            p.drawEllipse(circle.translated(0, 1));
            p.setBrush(surface);
            p.drawEllipse(circle);
            QColor accent = control.payload == u"❤️"_s ? red : primary;
            QColor fill = surface;
            QColor ring = line;
            if (control.active) {
                fill = accent;
                fill.setAlphaF(0.15);
                ring = accent;
            }
            p.setBrush(fill);
            p.setPen(QPen(ring, 1));
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            if (control.payload == kReply)
                drawIconGlyph(p, circle, kReplyGlyph, grey, 13);
            else if (control.payload == kMore)
                drawIconGlyph(p, circle, kMoreHoriz, grey, 14);
            else if (control.payload == u"👍"_s)
                drawIconGlyph(p, circle, control.active ? kThumbUp : kThumbUpOutline,
                    control.active ? primary : grey, 12);
            else
                ReactionChips::paintHeart(p, circle, 12.5, control.active, control.active ? red : grey);
            });
    }
}

} // namespace zv
