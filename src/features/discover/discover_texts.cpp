#include "features/discover/discover_texts.h"

using namespace Qt::StringLiterals;

namespace zv {

DiscoverTexts DiscoverTexts::of(const L10n& l, const QString& assistantName)
{
    DiscoverTexts t;
    t.headerTitle = l.pick(u"Khám phá"_s, u"Discover"_s, u"ស្វែងរក"_s, u"发现"_s);
    t.aiSearchHint = l.pick(u"Hỏi AI hoặc tìm kiếm dịch vụ..."_s, u"Ask AI or search services..."_s,
                            u"សួរ AI ឬស្វែងរកសេវាកម្ម..."_s, u"询问 AI 或搜索服务..."_s);
    t.spotlightBadge = l.pick(u"Mới"_s, u"New"_s, u"ថ្មី"_s, u"新"_s);
    t.spotlightTitle = l.pick(u"Trợ lý %1"_s, u"%1 Assistant"_s, u"ជំនួយការ %1"_s, u"%1 助手"_s).arg(assistantName).trimmed();
    t.spotlightDescription = l.pick(
        u"Giải pháp nhắn tin, gọi thoại/video và điều phối công việc thời gian thực dành riêng cho Cán bộ Nhân viên & Đối tác QVR."_s,
        u"Real-time messaging, crystal-clear voice/video calls, and agile logistics coordination for QVR teams & partners."_s,
        u"បទពិសោធន៍ផ្ញើសារដែលអ្នកធ្លាប់ស្គាល់ ឥឡូវនេះត្រូវបានពង្រឹងដោយ AI។ ភ្ជាប់ឥឡូវនេះ និងទទួលបានការណែនាំដ៏ឆ្លាតវៃ។"_s,
        u"熟悉的日常消息体验，现在由 AI 增强。立即连接并获取智能建议。"_s);
    t.tryNow = l.pick(u"Thử ngay"_s, u"Try now"_s, u"សាកល្បងឥឡូវនេះ"_s, u"立即尝试"_s);
    t.utilitiesTitle = l.pick(u"Tiện ích"_s, u"Utilities"_s, u"ឧបករណ៍ប្រើប្រាស់"_s, u"工具"_s);
    t.allButton = l.pick(u"Tất cả"_s, u"All"_s, u"ទាំងអស់"_s, u"全选"_s);
    t.suggestionsTitle = l.pick(u"Gợi ý cho bạn"_s, u"Suggestions for you"_s, u"ការណែនាំសម្រាប់អ្នក"_s, u"为您推荐"_s);
    t.newsTitle = l.pick(u"Tin tức 24h"_s, u"24h News"_s, u"ព័ត៌មាន ២៤ម៉ោង"_s, u"24小时新闻"_s);
    t.firstNewsTime = l.pick(u"2 giờ trước"_s, u"2 hours ago"_s, u"2 ម៉ោងមុន"_s, u"2 小时前"_s);
    t.secondNewsTime = l.pick(u"3 giờ trước"_s, u"3 hours ago"_s, u"3 ម៉ោងមុន"_s, u"3 小时前"_s);
    return t;
}

} // namespace zv
