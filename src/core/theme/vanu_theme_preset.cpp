#include "core/theme/vanu_theme_preset.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QColor c(QRgb argb)
{
    return QColor::fromRgba(argb);
}

QList<VanuThemePreset> buildTable()
{
    return {
        {
            .id = u"quenta"_s, .name = u"Quenta Classic"_s, .nameVi = u"Giao diện Quenta"_s, .emoji = u"💬"_s,
            .primary = c(0xFF0068FF), .secondary = c(0xFF005AE0), .brightness = Brightness::light,
            .background = c(0xFFEBF0F5), .surface = c(0xFFFFFFFF), .textPrimary = c(0xFF081C36), .textSecondary = c(0xFF6B7280), .border = c(0xFFE0E4E8),
            .gradient = {c(0xFF0068FF), c(0xFF005AE0)}, .tint = c(0xFFE8F3FF),
        },
        {
            .id = u"vanu_blue"_s, .name = u"Vanu Blue"_s, .nameVi = u"Xanh Vanu"_s, .emoji = u"💙"_s,
            .primary = c(0xFF006AFD), .secondary = c(0xFF005AE0), .brightness = Brightness::dark,
            .background = c(0xFF112117), .surface = c(0xFF1C2E24), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFF9DB8A8), .border = c(0xFF3C5345),
            .gradient = {c(0xFF006AFD), c(0xFF0046B3)}, .tint = c(0xFF272F3A),
        },
        {
            .id = u"cyberpunk"_s, .name = u"Cyberpunk"_s, .nameVi = u"Tương lai"_s, .emoji = u"🔮"_s,
            .primary = c(0xFFBC00FF), .secondary = c(0xFF00F0FF), .brightness = Brightness::dark,
            .background = c(0xFF0D0221), .surface = c(0xFF1C0A4F), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFB388FF), .border = c(0xFF4A148C),
            .gradient = {c(0xFFBC00FF), c(0xFF7A00AD)}, .tint = c(0xFF2D1B69),
        },
        {
            .id = u"forest"_s, .name = u"Forest"_s, .nameVi = u"Xanh rừng"_s, .emoji = u"🌲"_s,
            .primary = c(0xFF22C55E), .secondary = c(0xFF15803D), .brightness = Brightness::dark,
            .background = c(0xFF06150D), .surface = c(0xFF0F2D1D), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFF86EFAC), .border = c(0xFF166534),
            .gradient = {c(0xFF22C55E), c(0xFF166534)}, .tint = c(0xFF14532D),
        },
        {
            .id = u"midnight"_s, .name = u"Midnight Gold"_s, .nameVi = u"Vàng đêm"_s, .emoji = u"✨"_s,
            .primary = c(0xFFFFD700), .secondary = c(0xFFB8860B), .brightness = Brightness::dark,
            .background = c(0xFF000000), .surface = c(0xFF1A1A1A), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFBDBDBD), .border = c(0xFF424242),
            .gradient = {c(0xFFFFD700), c(0xFFDAA520)}, .tint = c(0xFF2D2D00),
        },
        {
            .id = u"sunset"_s, .name = u"Sunset Rose"_s, .nameVi = u"Hoàng hôn"_s, .emoji = u"🌅"_s,
            .primary = c(0xFFFF4E50), .secondary = c(0xFFF9D423), .brightness = Brightness::dark,
            .background = c(0xFF1A0A0D), .surface = c(0xFF321419), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFFFB4AB), .border = c(0xFF5D1F1F),
            .gradient = {c(0xFFFF4E50), c(0xFFFC913A)}, .tint = c(0xFF3D1F1F),
        },
        {
            .id = u"matrix"_s, .name = u"The Matrix"_s, .nameVi = u"Ma trận"_s, .emoji = u"💚"_s,
            .primary = c(0xFF00FF41), .secondary = c(0xFF008F11), .brightness = Brightness::dark,
            .background = c(0xFF000000), .surface = c(0xFF0D0D0D), .textPrimary = c(0xFF00FF41), .textSecondary = c(0xFF00AA2D), .border = c(0xFF003B00),
            .gradient = {c(0xFF00FF41), c(0xFF003B00)}, .tint = c(0xFF001A00),
        },
        {
            .id = u"ocean"_s, .name = u"Ocean Deep"_s, .nameVi = u"Đại dương"_s, .emoji = u"🌊"_s,
            .primary = c(0xFF0EA5E9), .secondary = c(0xFF0369A1), .brightness = Brightness::dark,
            .background = c(0xFF0C1929), .surface = c(0xFF1E3A5F), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFF7DD3FC), .border = c(0xFF075985),
            .gradient = {c(0xFF0EA5E9), c(0xFF0369A1)}, .tint = c(0xFF0C4A6E),
        },
        {
            .id = u"sakura"_s, .name = u"Cherry Blossom"_s, .nameVi = u"Hoa anh đào"_s, .emoji = u"🌸"_s,
            .primary = c(0xFFFF69B4), .secondary = c(0xFFDB7093), .brightness = Brightness::dark,
            .background = c(0xFF1A0A14), .surface = c(0xFF2D1423), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFFFB6C1), .border = c(0xFF4A1942),
            .gradient = {c(0xFFFF69B4), c(0xFFDB7093)}, .tint = c(0xFF3D1F35),
        },
        {
            .id = u"aurora"_s, .name = u"Aurora Borealis"_s, .nameVi = u"Cực quang"_s, .emoji = u"🌌"_s,
            .primary = c(0xFF00D9FF), .secondary = c(0xFF00FF87), .brightness = Brightness::dark,
            .background = c(0xFF0A0F1C), .surface = c(0xFF141E30), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFF94F3E4), .border = c(0xFF1E3A5F),
            .gradient = {c(0xFF00D9FF), c(0xFF00FF87), c(0xFF9D00FF)}, .tint = c(0xFF1A2F4A),
        },
        {
            .id = u"volcanic"_s, .name = u"Volcanic Fire"_s, .nameVi = u"Núi lửa"_s, .emoji = u"🌋"_s,
            .primary = c(0xFFFF4500), .secondary = c(0xFFFF6B00), .brightness = Brightness::dark,
            .background = c(0xFF1A0500), .surface = c(0xFF2D0A00), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFFFAB91), .border = c(0xFF7F1D00),
            .gradient = {c(0xFFFF4500), c(0xFFFF6B00)}, .tint = c(0xFF4A1500),
        },
        {
            .id = u"royal"_s, .name = u"Royal Purple"_s, .nameVi = u"Hoàng gia"_s, .emoji = u"👑"_s,
            .primary = c(0xFF9333EA), .secondary = c(0xFF7C3AED), .brightness = Brightness::dark,
            .background = c(0xFF0F0A1A), .surface = c(0xFF1F1630), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFC4B5FD), .border = c(0xFF581C87),
            .gradient = {c(0xFF9333EA), c(0xFF7C3AED)}, .tint = c(0xFF2E1065),
        },
        {
            .id = u"tokyo"_s, .name = u"Neon Tokyo"_s, .nameVi = u"Tokyo neon"_s, .emoji = u"🗼"_s,
            .primary = c(0xFFFF0080), .secondary = c(0xFF00FFFF), .brightness = Brightness::dark,
            .background = c(0xFF0D0D1A), .surface = c(0xFF1A1A2E), .textPrimary = c(0xFFFFFFFF), .textSecondary = c(0xFFE0E0E0), .border = c(0xFF4A0033),
            .gradient = {c(0xFFFF0080), c(0xFF00FFFF)}, .tint = c(0xFF2D1A3D),
        },
        {
            .id = u"pure_white"_s, .name = u"Pure White"_s, .nameVi = u"Trắng tinh"_s, .emoji = u"☁️"_s,
            .primary = c(0xFF006AFD), .secondary = c(0xFF0050C8), .brightness = Brightness::light,
            .background = c(0xFFFFFFFF), .surface = c(0xFFF5F5F5), .textPrimary = c(0xFF1E293B), .textSecondary = c(0xFF64748B), .border = c(0xFFE2E8F0),
            .gradient = {c(0xFF006AFD), c(0xFF0050C8)}, .tint = c(0xFFE5EFFF),
        },
        {
            .id = u"cream"_s, .name = u"Cream Dream"_s, .nameVi = u"Kem ngọt"_s, .emoji = u"🍦"_s,
            .primary = c(0xFFD97706), .secondary = c(0xFFB45309), .brightness = Brightness::light,
            .background = c(0xFFFFFBEB), .surface = c(0xFFFEF3C7), .textPrimary = c(0xFF78350F), .textSecondary = c(0xFF92400E), .border = c(0xFFFDE68A),
            .gradient = {c(0xFFD97706), c(0xFFB45309)}, .tint = c(0xFFFEF3C7),
        },
        {
            .id = u"sky"_s, .name = u"Sky Blue"_s, .nameVi = u"Xanh trời"_s, .emoji = u"🩵"_s,
            .primary = c(0xFF0891B2), .secondary = c(0xFF0E7490), .brightness = Brightness::light,
            .background = c(0xFFECFEFF), .surface = c(0xFFCFFAFE), .textPrimary = c(0xFF164E63), .textSecondary = c(0xFF0E7490), .border = c(0xFFA5F3FC),
            .gradient = {c(0xFF0891B2), c(0xFF0E7490)}, .tint = c(0xFFCFFAFE),
        },
        {
            .id = u"mint"_s, .name = u"Mint Fresh"_s, .nameVi = u"Bạc hà"_s, .emoji = u"🍃"_s,
            .primary = c(0xFF059669), .secondary = c(0xFF047857), .brightness = Brightness::light,
            .background = c(0xFFECFDF5), .surface = c(0xFFD1FAE5), .textPrimary = c(0xFF065F46), .textSecondary = c(0xFF047857), .border = c(0xFFA7F3D0),
            .gradient = {c(0xFF059669), c(0xFF047857)}, .tint = c(0xFFD1FAE5),
        },
        {
            .id = u"rose_quartz"_s, .name = u"Rose Quartz"_s, .nameVi = u"Hồng phấn"_s, .emoji = u"🌸"_s,
            .primary = c(0xFFDB2777), .secondary = c(0xFFBE185D), .brightness = Brightness::light,
            .background = c(0xFFFFF1F5), .surface = c(0xFFFFFFFF), .textPrimary = c(0xFF831843), .textSecondary = c(0xFFA1607F), .border = c(0xFFFBCFE8),
            .gradient = {c(0xFFDB2777), c(0xFFBE185D)}, .tint = c(0xFFFCE7F3),
        },
        {
            .id = u"graphite"_s, .name = u"Graphite"_s, .nameVi = u"Xám thanh lịch"_s, .emoji = u"🗂️"_s,
            .primary = c(0xFF475569), .secondary = c(0xFF334155), .brightness = Brightness::light,
            .background = c(0xFFF1F5F9), .surface = c(0xFFFFFFFF), .textPrimary = c(0xFF0F172A), .textSecondary = c(0xFF64748B), .border = c(0xFFCBD5E1),
            .gradient = {c(0xFF475569), c(0xFF334155)}, .tint = c(0xFFE2E8F0),
        },
        {
            .id = u"sunlight"_s, .name = u"Sunlight"_s, .nameVi = u"Nắng ấm"_s, .emoji = u"🌤️"_s,
            .primary = c(0xFFD97706), .secondary = c(0xFFB45309), .brightness = Brightness::light,
            .background = c(0xFFFFFBEB), .surface = c(0xFFFFFFFF), .textPrimary = c(0xFF78350F), .textSecondary = c(0xFF92702A), .border = c(0xFFFDE68A),
            .gradient = {c(0xFFD97706), c(0xFFB45309)}, .tint = c(0xFFFEF3C7),
        },
        {
            .id = u"lavender"_s, .name = u"Lavender"_s, .nameVi = u"Oải hương"_s, .emoji = u"💜"_s,
            .primary = c(0xFF7C3AED), .secondary = c(0xFF6D28D9), .brightness = Brightness::light,
            .background = c(0xFFFAF5FF), .surface = c(0xFFFFFFFF), .textPrimary = c(0xFF4C1D95), .textSecondary = c(0xFF7E6BA8), .border = c(0xFFE9D5FF),
            .gradient = {c(0xFF7C3AED), c(0xFF6D28D9)}, .tint = c(0xFFF3E8FF),
        },
    };
}

} // namespace

const QList<VanuThemePreset>& VanuThemePreset::allPresets()
{
    static const QList<VanuThemePreset> table = buildTable();
    return table;
}

std::optional<VanuThemePreset> VanuThemePreset::getById(const QString& id)
{
    for (const VanuThemePreset& preset : allPresets()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

QList<VanuThemePreset> VanuThemePreset::presetsOf(Brightness brightness)
{
    QList<VanuThemePreset> result;
    for (const VanuThemePreset& preset : allPresets()) {
        if (preset.brightness == brightness)
            result.append(preset);
    }
    return result;
}

QList<VanuThemePreset> VanuThemePreset::darkPresets()
{
    return presetsOf(Brightness::dark);
}

QList<VanuThemePreset> VanuThemePreset::lightPresets()
{
    return presetsOf(Brightness::light);
}

} // namespace zv
