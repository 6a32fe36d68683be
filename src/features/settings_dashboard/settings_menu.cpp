#include "features/settings_dashboard/settings_menu.h"

#include "shared/widgets/scaffold/material_glyph.h"

using namespace Qt::StringLiterals;

namespace zv {

const QList<SettingsMenuEntry>& webSettingsMenu()
{
    using T = WebSettingsTab;
    static const QList<SettingsMenuEntry> menu{
        {u"TÀI KHOẢN & HỒ SƠ CÁ NHÂN"_s, u"Thông tin cá nhân & Tên hiển thị"_s,
         u"Đổi tên Matrix, SĐT, email, địa chỉ, chức vụ"_s, T::profile, glyph::person},
        {{}, u"Chuyển đổi / Thêm tài khoản"_s, u"Đăng nhập nhiều tài khoản cùng lúc"_s, std::nullopt,
         glyph::switchAccount},
        {u"GIAO DIỆN & TRẢI NGHIỆM"_s, u"Giao diện & Font chữ"_s, u"Sáng / Tối, màu nhấn, cỡ chữ"_s, T::appearance,
         glyph::palette},
        {{}, u"Kho giao diện (Themes)"_s, u"Đổi phong cách Quenta, Ma trận..."_s, T::themeStore, glyph::style},
        {{}, u"Ngôn ngữ (Language)"_s, u"Tiếng Việt, English, 中文..."_s, T::language, glyph::language},
        {{}, u"Cài đặt dịch thuật"_s, u"Dịch tự động tin nhắn đa ngữ"_s, T::translation, glyph::translate},
        {{}, u"Phím tắt bàn phím"_s, u"13 phím tắt nhanh Web & Desktop"_s, T::shortcuts, glyph::keyboard},
        {{}, u"Tuỳ chọn"_s, u"Đang nhập, đã đọc, giờ 12h, dòng thời gian"_s, T::preferences, glyph::tune},
        {u"TIN NHẮN & THÔNG BÁO"_s, u"Thông báo & Âm thanh"_s, u"Chuông báo, popup tin nhắn"_s, T::notifications,
         glyph::notifications},
        {{}, u"Trợ lý AI & Tự động hóa"_s, u"Gemini AI, gợi ý trả lời nhanh"_s, T::aiPreferences, glyph::smartToy,
         true},
        {u"BẢO MẬT & TÀI KHOẢN"_s, u"Mã hóa E2EE & Khóa bảo mật"_s, u"Sao lưu khóa, khôi phục tin"_s, T::privacy,
         glyph::lock},
        {{}, u"Thiết bị & Phiên đăng nhập"_s, u"Đổi tên, hủy phiên lạ từ xa"_s, T::sessions, glyph::devices},
        {{}, u"Quyền riêng tư Mạng xã hội"_s, u"Ai có thể xem bảng tin của bạn"_s, T::socialPrivacy, glyph::shield},
        {{}, u"Đổi mật khẩu"_s, u"Cập nhật mật khẩu Matrix"_s, T::changePassword, glyph::password},
        {u"DỮ LIỆU & LƯU TRỮ"_s, u"Bộ nhớ & Dọn dẹp Cache"_s, u"Giải phóng dung lượng tạm"_s, T::storage,
         glyph::cleaningServices},
        {{}, u"Sao lưu & Khôi phục"_s, u"Lưu trữ đám mây E2EE"_s, T::backup, glyph::backup},
        {u"THÔNG TIN & HỆ THỐNG"_s, u"Thông tin ứng dụng"_s, u"Phiên bản 1.0.0 (Enterprise)"_s, T::about,
         glyph::infoOutline},
        {{}, u"Trợ giúp & Góp ý"_s, u"Báo lỗi, hướng dẫn sử dụng"_s, T::help, glyph::helpOutline},
        {{}, u"Dadu vu & Developer Logs"_s, u"Xem log hệ thống và mã lỗi"_s, T::logs, glyph::bugReport},
    };
    return menu;
}

bool settingsEntryMatches(const SettingsMenuEntry& entry, const QString& query)
{
    if (query.isEmpty())
        return true;
    if (!entry.tab)
        return QString::fromUtf8(kAccountSwitchSearchText).contains(query);
    return entry.title.toLower().contains(query) || entry.subtitle.toLower().contains(query);
}

} // namespace zv
