#include "features/onboarding/models/onboarding_slide.h"

#include "features/onboarding/onboarding_style.h"

using namespace Qt::StringLiterals;

namespace zv::onboarding {

QList<SlideData> onboardingSlides(const QString& localeCode, const OnboardingCompany& company)
{
    const bool vi = localeCode == u"vi"_s;

    SlideData chat;
    chat.tag = u"SIÊU LIÊN LẠC DOANH NGHIỆP"_s;
    chat.highlight = u"i-Zentrivo@QVR"_s;
    chat.icon = glyph::chatBubbleOutline;
    chat.accentColor = palette::blue;
    chat.illustration = IllustrationType::chat;
    if (vi) {
        chat.title = u"Siêu liên lạc & Điều phối Doanh nghiệp"_s;
        chat.description = u"Giải pháp nhắn tin, gọi thoại/video và điều phối công việc thời gian thực tốc độ cao dành "
                           u"riêng cho Cán bộ Nhân viên & Đối tác QVR."_s;
        chat.features = {u"⚡ Tốc độ tức thì"_s, u"📦 Điều phối vận đơn"_s, u"👥 Nhóm phòng ban"_s};
    } else {
        chat.title = u"Enterprise Zentrivo & Logistics Dispatch"_s;
        chat.description = u"Real-time messaging, voice/video calls, and agile logistics coordination for QVR teams & "
                           u"partners."_s;
        chat.features = {u"⚡ Ultra-fast"_s, u"📦 Logistics Dispatch"_s, u"👥 Team Workspaces"_s};
    }

    SlideData security;
    security.tag = u"CHUẨN BẢO MẬT MATRIX"_s;
    security.highlight = u"Matrix E2EE"_s;
    security.icon = glyph::shield;
    security.accentColor = palette::green;
    security.illustration = IllustrationType::security;
    if (vi) {
        security.title = u"Bảo mật Tuyệt đối & Mã hóa Đầu cuối"_s;
        security.description = u"Mọi tin nhắn, chứng từ vận đơn và tài liệu trao đổi đều được mã hóa bằng giao thức "
                               u"Matrix chuẩn quân đội, đảm bảo quyền riêng tư trọn vẹn."_s;
        security.features = {u"🔒 Mã hóa 2 chiều"_s, u"🛡️ Không lưu trung gian"_s, u"🔑 Chủ quyền dữ liệu"_s};
    } else {
        security.title = u"Military-grade Matrix E2EE Security"_s;
        security.description =
            u"All messages, waybills, and sensitive documents are end-to-end encrypted with Matrix Megolm protocol."_s;
        security.features = {u"🔒 End-to-End Encrypted"_s, u"🛡️ Zero Knowledge"_s, u"🔑 Data Sovereignty"_s};
    }

    SlideData ai;
    ai.tag = u"TRỢ LÝ AI & MẠNG XÃ HỘI"_s;
    ai.highlight = u"AI & Social"_s;
    ai.icon = glyph::sparkles;
    ai.accentColor = palette::violet;
    ai.illustration = IllustrationType::ai;
    if (vi) {
        ai.title = u"Trợ lý AI & Bảng tin Tri thức QVR"_s;
        ai.description = u"Tích hợp AI thông minh giải đáp nghiệp vụ, tóm tắt tài liệu và Mạng xã hội gắn kết văn hóa "
                         u"doanh nghiệp QVR."_s;
        ai.features = {u"🤖 AI Thông minh"_s, u"📰 Bảng tin QVR"_s, u"💬 Tương tác tức thì"_s};
    } else {
        ai.title = u"Smart AI Assistant & Company Feed"_s;
        ai.description = u"Built-in AI for workflows & document summary, paired with an internal social feed celebrating "
                         u"QVR culture."_s;
        ai.features = {u"🤖 Smart AI Bot"_s, u"📰 Company Feed"_s, u"💬 Agile Reactions"_s};
    }

    SlideData companySlide;
    companySlide.tag = u"HỆ SINH THÁI DOANH NGHIỆP"_s;
    companySlide.highlight = u"QVR"_s;
    companySlide.icon = glyph::business;
    companySlide.accentColor = palette::green;
    companySlide.illustration = IllustrationType::company;
    // The legal name in the slide's language; a deployment that set only the other form shows that one, and
    // one that set neither names the company as every other slide does rather than leaving the slide untitled.
    companySlide.title = vi ? company.legalNameVi : company.legalNameEn;
    if (companySlide.title.isEmpty())
        companySlide.title = vi ? company.legalNameEn : company.legalNameVi;
    if (companySlide.title.isEmpty())
        companySlide.title = companySlide.highlight;
    companySlide.description = vi ? u"Đồng bộ liền mạch trên Web, Android, iOS và Desktop. Đồng hành cùng sự phát triển "
                                    u"bền vững và bứt phá của doanh nghiệp."_s
                                  : u"Seamless synchronization across Web, Android, iOS, and Desktop. Empowering "
                                    u"logistics innovation."_s;
    if (const QString host = company.websiteHost(); !host.isEmpty())
        companySlide.features.append(u"🌐 "_s + host);
    if (!company.contactEmail.isEmpty())
        companySlide.features.append(u"✉️ "_s + company.contactEmail);
    companySlide.features.append(u"📱 Đa nền tảng"_s);

    return {chat, security, ai, companySlide};
}

} // namespace zv::onboarding
