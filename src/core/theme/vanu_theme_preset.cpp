#include "core/theme/vanu_theme_preset.h"

#include "core/theme/argb.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QList<VanuThemePreset> buildTable()
{
    return {
        {
            .id = u"quenta"_s, .name = u"Quenta Classic"_s, .nameVi = u"Giao diện Quenta"_s, .emoji = u"💬"_s,
            .primary = argb(0xFF0068FF), .secondary = argb(0xFF005AE0), .brightness = Brightness::light,
            .background = argb(0xFFEBF0F5), .surface = argb(0xFFFFFFFF), .textPrimary = argb(0xFF081C36), .textSecondary = argb(0xFF6B7280), .border = argb(0xFFE0E4E8),
            .gradient = {argb(0xFF0068FF), argb(0xFF005AE0)}, .tint = argb(0xFFE8F3FF),
        },
        {
            .id = u"vanu_blue"_s, .name = u"Vanu Blue"_s, .nameVi = u"Xanh Vanu"_s, .emoji = u"💙"_s,
            .primary = argb(0xFF006AFD), .secondary = argb(0xFF005AE0), .brightness = Brightness::dark,
            .background = argb(0xFF112117), .surface = argb(0xFF1C2E24), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFF9DB8A8), .border = argb(0xFF3C5345),
            .gradient = {argb(0xFF006AFD), argb(0xFF0046B3)}, .tint = argb(0xFF272F3A),
        },
        {
            .id = u"cyberpunk"_s, .name = u"Cyberpunk"_s, .nameVi = u"Tương lai"_s, .emoji = u"🔮"_s,
            .primary = argb(0xFFBC00FF), .secondary = argb(0xFF00F0FF), .brightness = Brightness::dark,
            .background = argb(0xFF0D0221), .surface = argb(0xFF1C0A4F), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFB388FF), .border = argb(0xFF4A148C),
            .gradient = {argb(0xFFBC00FF), argb(0xFF7A00AD)}, .tint = argb(0xFF2D1B69),
        },
        {
            .id = u"forest"_s, .name = u"Forest"_s, .nameVi = u"Xanh rừng"_s, .emoji = u"🌲"_s,
            .primary = argb(0xFF22C55E), .secondary = argb(0xFF15803D), .brightness = Brightness::dark,
            .background = argb(0xFF06150D), .surface = argb(0xFF0F2D1D), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFF86EFAC), .border = argb(0xFF166534),
            .gradient = {argb(0xFF22C55E), argb(0xFF166534)}, .tint = argb(0xFF14532D),
        },
        {
            .id = u"midnight"_s, .name = u"Midnight Gold"_s, .nameVi = u"Vàng đêm"_s, .emoji = u"✨"_s,
            .primary = argb(0xFFFFD700), .secondary = argb(0xFFB8860B), .brightness = Brightness::dark,
            .background = argb(0xFF000000), .surface = argb(0xFF1A1A1A), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFBDBDBD), .border = argb(0xFF424242),
            .gradient = {argb(0xFFFFD700), argb(0xFFDAA520)}, .tint = argb(0xFF2D2D00),
        },
        {
            .id = u"sunset"_s, .name = u"Sunset Rose"_s, .nameVi = u"Hoàng hôn"_s, .emoji = u"🌅"_s,
            .primary = argb(0xFFFF4E50), .secondary = argb(0xFFF9D423), .brightness = Brightness::dark,
            .background = argb(0xFF1A0A0D), .surface = argb(0xFF321419), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFFFB4AB), .border = argb(0xFF5D1F1F),
            .gradient = {argb(0xFFFF4E50), argb(0xFFFC913A)}, .tint = argb(0xFF3D1F1F),
        },
        {
            .id = u"matrix"_s, .name = u"The Matrix"_s, .nameVi = u"Ma trận"_s, .emoji = u"💚"_s,
            .primary = argb(0xFF00FF41), .secondary = argb(0xFF008F11), .brightness = Brightness::dark,
            .background = argb(0xFF000000), .surface = argb(0xFF0D0D0D), .textPrimary = argb(0xFF00FF41), .textSecondary = argb(0xFF00AA2D), .border = argb(0xFF003B00),
            .gradient = {argb(0xFF00FF41), argb(0xFF003B00)}, .tint = argb(0xFF001A00),
        },
        {
            .id = u"ocean"_s, .name = u"Ocean Deep"_s, .nameVi = u"Đại dương"_s, .emoji = u"🌊"_s,
            .primary = argb(0xFF0EA5E9), .secondary = argb(0xFF0369A1), .brightness = Brightness::dark,
            .background = argb(0xFF0C1929), .surface = argb(0xFF1E3A5F), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFF7DD3FC), .border = argb(0xFF075985),
            .gradient = {argb(0xFF0EA5E9), argb(0xFF0369A1)}, .tint = argb(0xFF0C4A6E),
        },
        {
            .id = u"sakura"_s, .name = u"Cherry Blossom"_s, .nameVi = u"Hoa anh đào"_s, .emoji = u"🌸"_s,
            .primary = argb(0xFFFF69B4), .secondary = argb(0xFFDB7093), .brightness = Brightness::dark,
            .background = argb(0xFF1A0A14), .surface = argb(0xFF2D1423), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFFFB6C1), .border = argb(0xFF4A1942),
            .gradient = {argb(0xFFFF69B4), argb(0xFFDB7093)}, .tint = argb(0xFF3D1F35),
        },
        {
            .id = u"aurora"_s, .name = u"Aurora Borealis"_s, .nameVi = u"Cực quang"_s, .emoji = u"🌌"_s,
            .primary = argb(0xFF00D9FF), .secondary = argb(0xFF00FF87), .brightness = Brightness::dark,
            .background = argb(0xFF0A0F1C), .surface = argb(0xFF141E30), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFF94F3E4), .border = argb(0xFF1E3A5F),
            .gradient = {argb(0xFF00D9FF), argb(0xFF00FF87), argb(0xFF9D00FF)}, .tint = argb(0xFF1A2F4A),
        },
        {
            .id = u"volcanic"_s, .name = u"Volcanic Fire"_s, .nameVi = u"Núi lửa"_s, .emoji = u"🌋"_s,
            .primary = argb(0xFFFF4500), .secondary = argb(0xFFFF6B00), .brightness = Brightness::dark,
            .background = argb(0xFF1A0500), .surface = argb(0xFF2D0A00), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFFFAB91), .border = argb(0xFF7F1D00),
            .gradient = {argb(0xFFFF4500), argb(0xFFFF6B00)}, .tint = argb(0xFF4A1500),
        },
        {
            .id = u"royal"_s, .name = u"Royal Purple"_s, .nameVi = u"Hoàng gia"_s, .emoji = u"👑"_s,
            .primary = argb(0xFF9333EA), .secondary = argb(0xFF7C3AED), .brightness = Brightness::dark,
            .background = argb(0xFF0F0A1A), .surface = argb(0xFF1F1630), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFC4B5FD), .border = argb(0xFF581C87),
            .gradient = {argb(0xFF9333EA), argb(0xFF7C3AED)}, .tint = argb(0xFF2E1065),
        },
        {
            .id = u"tokyo"_s, .name = u"Neon Tokyo"_s, .nameVi = u"Tokyo neon"_s, .emoji = u"🗼"_s,
            .primary = argb(0xFFFF0080), .secondary = argb(0xFF00FFFF), .brightness = Brightness::dark,
            .background = argb(0xFF0D0D1A), .surface = argb(0xFF1A1A2E), .textPrimary = argb(0xFFFFFFFF), .textSecondary = argb(0xFFE0E0E0), .border = argb(0xFF4A0033),
            .gradient = {argb(0xFFFF0080), argb(0xFF00FFFF)}, .tint = argb(0xFF2D1A3D),
        },
        {
            .id = u"pure_white"_s, .name = u"Pure White"_s, .nameVi = u"Trắng tinh"_s, .emoji = u"☁️"_s,
            .primary = argb(0xFF006AFD), .secondary = argb(0xFF0050C8), .brightness = Brightness::light,
            .background = argb(0xFFFFFFFF), .surface = argb(0xFFF5F5F5), .textPrimary = argb(0xFF1E293B), .textSecondary = argb(0xFF64748B), .border = argb(0xFFE2E8F0),
            .gradient = {argb(0xFF006AFD), argb(0xFF0050C8)}, .tint = argb(0xFFE5EFFF),
        },
        {
            .id = u"cream"_s, .name = u"Cream Dream"_s, .nameVi = u"Kem ngọt"_s, .emoji = u"🍦"_s,
            .primary = argb(0xFFD97706), .secondary = argb(0xFFB45309), .brightness = Brightness::light,
            .background = argb(0xFFFFFBEB), .surface = argb(0xFFFEF3C7), .textPrimary = argb(0xFF78350F), .textSecondary = argb(0xFF92400E), .border = argb(0xFFFDE68A),
            .gradient = {argb(0xFFD97706), argb(0xFFB45309)}, .tint = argb(0xFFFEF3C7),
        },
        {
            .id = u"sky"_s, .name = u"Sky Blue"_s, .nameVi = u"Xanh trời"_s, .emoji = u"🩵"_s,
            .primary = argb(0xFF0891B2), .secondary = argb(0xFF0E7490), .brightness = Brightness::light,
            .background = argb(0xFFECFEFF), .surface = argb(0xFFCFFAFE), .textPrimary = argb(0xFF164E63), .textSecondary = argb(0xFF0E7490), .border = argb(0xFFA5F3FC),
            .gradient = {argb(0xFF0891B2), argb(0xFF0E7490)}, .tint = argb(0xFFCFFAFE),
        },
        {
            .id = u"mint"_s, .name = u"Mint Fresh"_s, .nameVi = u"Bạc hà"_s, .emoji = u"🍃"_s,
            .primary = argb(0xFF059669), .secondary = argb(0xFF047857), .brightness = Brightness::light,
            .background = argb(0xFFECFDF5), .surface = argb(0xFFD1FAE5), .textPrimary = argb(0xFF065F46), .textSecondary = argb(0xFF047857), .border = argb(0xFFA7F3D0),
            .gradient = {argb(0xFF059669), argb(0xFF047857)}, .tint = argb(0xFFD1FAE5),
        },
        {
            .id = u"rose_quartz"_s, .name = u"Rose Quartz"_s, .nameVi = u"Hồng phấn"_s, .emoji = u"🌸"_s,
            .primary = argb(0xFFDB2777), .secondary = argb(0xFFBE185D), .brightness = Brightness::light,
            .background = argb(0xFFFFF1F5), .surface = argb(0xFFFFFFFF), .textPrimary = argb(0xFF831843), .textSecondary = argb(0xFFA1607F), .border = argb(0xFFFBCFE8),
            .gradient = {argb(0xFFDB2777), argb(0xFFBE185D)}, .tint = argb(0xFFFCE7F3),
        },
        {
            .id = u"graphite"_s, .name = u"Graphite"_s, .nameVi = u"Xám thanh lịch"_s, .emoji = u"🗂️"_s,
            .primary = argb(0xFF475569), .secondary = argb(0xFF334155), .brightness = Brightness::light,
            .background = argb(0xFFF1F5F9), .surface = argb(0xFFFFFFFF), .textPrimary = argb(0xFF0F172A), .textSecondary = argb(0xFF64748B), .border = argb(0xFFCBD5E1),
            .gradient = {argb(0xFF475569), argb(0xFF334155)}, .tint = argb(0xFFE2E8F0),
        },
        {
            .id = u"sunlight"_s, .name = u"Sunlight"_s, .nameVi = u"Nắng ấm"_s, .emoji = u"🌤️"_s,
            .primary = argb(0xFFD97706), .secondary = argb(0xFFB45309), .brightness = Brightness::light,
            .background = argb(0xFFFFFBEB), .surface = argb(0xFFFFFFFF), .textPrimary = argb(0xFF78350F), .textSecondary = argb(0xFF92702A), .border = argb(0xFFFDE68A),
            .gradient = {argb(0xFFD97706), argb(0xFFB45309)}, .tint = argb(0xFFFEF3C7),
        },
        {
            .id = u"lavender"_s, .name = u"Lavender"_s, .nameVi = u"Oải hương"_s, .emoji = u"💜"_s,
            .primary = argb(0xFF7C3AED), .secondary = argb(0xFF6D28D9), .brightness = Brightness::light,
            .background = argb(0xFFFAF5FF), .surface = argb(0xFFFFFFFF), .textPrimary = argb(0xFF4C1D95), .textSecondary = argb(0xFF7E6BA8), .border = argb(0xFFE9D5FF),
            .gradient = {argb(0xFF7C3AED), argb(0xFF6D28D9)}, .tint = argb(0xFFF3E8FF),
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
