#include "core/theme/app_font_option.h"

#include "core/theme/app_fonts.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The base style (or an empty one that inherits everything) with the family and the fallback list.
TextStyleBuilder builderFor(std::function<QString()> family)
{
    return [family = std::move(family)](std::optional<TextStyle> baseStyle) {
        TextStyle style = baseStyle.value_or(TextStyle{});
        style.family = family();
        style.fallback = fontFallbackFamilies();
        return style;
    };
}

AppFontOption option(QString id, QString label, QString description, QString family)
{
    return {std::move(id), std::move(label), std::move(description), family, builderFor([family] { return family; })};
}

} // namespace

const QStringList& fontFallbackFamilies()
{
    static const QStringList families = {
        u"Inter"_s, u"Be Vietnam Pro"_s, u"Segoe UI"_s, u"SF Pro Display"_s, u"VanuRoboto"_s, u"Helvetica Neue"_s,
        u"Arial"_s, u"Noto Color Emoji"_s, u"Apple Color Emoji"_s, u"Segoe UI Emoji"_s, u"Segoe UI Symbol"_s,
        u"sans-serif"_s,
    };
    return families;
}

const QList<AppFontOption>& availableFontOptions()
{
    static const QList<AppFontOption> options = [] {
        // The system family is only known once the application runs, so the first option asks for it when
        // it builds a style.
        AppFontOption system{u"system"_s, u"Font hệ thống (Quenta style)"_s,
                             u"Font chữ chuẩn theo cài đặt thiết bị của bạn (Android, iOS, Windows)"_s, QString(),
                             builderFor([] { return AppFonts::systemFontFamily(); })};
        return QList<AppFontOption>{
            system,
            option(u"Inter"_s, u"Inter"_s, u"Sắc nét, hiện đại, tối ưu cho giao diện Web & Chat"_s, u"Inter"_s),
            option(u"Segoe UI"_s, u"Segoe UI (Quenta PC)"_s,
                   u"Phong cách Quenta PC, dấu tiếng Việt đứng thẳng, rõ nét"_s, u"Segoe UI"_s),
            option(u"Roboto"_s, u"Roboto (Google / Gmail)"_s, u"Phong cách Gmail & Android, thoáng đãng, dễ đọc"_s,
                   u"VanuRoboto"_s),
            option(u"Be Vietnam Pro"_s, u"Be Vietnam Pro"_s, u"Nét chữ thanh tao, đậm chất thiết kế Việt"_s,
                   u"Be Vietnam Pro"_s),
            option(u"Nunito"_s, u"Nunito"_s, u"Nét chữ bo tròn nhẹ, thân thiện, dễ thương"_s, u"Nunito"_s),
            option(u"Open Sans"_s, u"Open Sans"_s, u"Trung tính, rõ ràng, tối ưu cho màn hình độ phân giải cao"_s,
                   u"Open Sans"_s),
        };
    }();
    return options;
}

} // namespace zv
