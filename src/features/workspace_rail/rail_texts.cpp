#include "features/workspace_rail/rail_texts.h"

#include "core/l10n/l10n.h"

namespace zv {

RailTexts RailTexts::of(const L10n* l10n)
{
    const auto pick = [l10n](const char* vi, const char* en, const char* zh, const char* km) {
        const QString v = QString::fromUtf8(vi);
        return l10n ? l10n->pick(v, QString::fromUtf8(en), QString::fromUtf8(km), QString::fromUtf8(zh)) : v;
    };
    RailTexts t;
    t.avatarTooltipSuffix = pick(" (Nhấn để chuyển tài khoản hoặc xem hồ sơ)", " (Click to switch account or view profile)",
                                 " (点击切换账号或查看主页)", " (ចុចដើម្បីប្តូរគណនី ឬមើលប្រវត្តិរូប)");
    t.allChats = pick("Tất cả tin nhắn", "All Messages", "所有消息", "សារទាំងអស់");
    t.directMessages = pick("Tin nhắn cá nhân", "Direct Messages", "私聊消息", "សារផ្ទាល់ខ្លួន");
    t.groups = pick("Nhóm trò chuyện", "Group Chats", "群聊", "ក្រុមជជែក");
    t.feed = pick("Dadu vu & Bảng tin", "Moments & Feed", "动态与动态圈", "កំណត់ហេតុ និងផ្ទាំងព័ត៌មាន");
    t.aiAssistant = pick("Trợ lý AI QVR", "QVR AI Assistant", "QVR AI 助手", "ជំនួយការ AI QVR");
    t.office = pick("Văn phòng số Korvo", "Korvo Digital Workplace", "Korvo 数字化办公", "ការិយាល័យឌីជីថល Korvo");
    t.contacts = pick("Danh bạ & Bạn bè", "Contacts & Friends", "通讯录与好友", "ទំនាក់ទំនង និងមិត្តភក្តិ");
    t.discover = pick("Khám phá phòng & Không gian", "Discover Rooms & Spaces", "发现群组与空间", "ស្វែងរកបន្ទប់ និងលំហ");
    t.profile = pick("Trang cá nhân & Tường nhà", "Profile & Personal Wall", "个人主页与主墙",
                     "ទំព័រផ្ទាល់ខ្លួន និងជញ្ជាំងផ្ទាល់ខ្លួន");
    t.settings = pick("Cài đặt hệ thống", "System Settings", "系统设置", "ការកំណត់ប្រព័ន្ធ");
    t.badgeSuffix = pick(" mới", " new", " 条新消息", " ថ្មី");
    t.spaceTooltipPrefix = pick("Không gian: ", "Space: ", "空间: ", "លំហ: ");
    t.createSpace = pick("Tạo không gian", "Create a Space", "创建空间", "បង្កើតលំហ");
    t.dialogText = pick("Không gian (Spaces) là cách hiệu quả để tổ chức và phân loại các phòng trò chuyện của bạn.",
                        "Spaces are an effective way to organize and categorize your chat rooms.",
                        "空间 (Spaces) 是组织和分类聊天群组的高效方式。",
                        "លំហ (Spaces) គឺជាវិធីដ៏មានប្រសិទ្ធភាពក្នុងការរៀបចំ និងចាត់ថ្នាក់បន្ទប់ជជែករបស់អ្នក។");
    t.publicTitle = pick("Công khai", "Public", "公开", "ជាសាធារណៈ");
    t.publicText = pick("Bất kỳ ai cũng có thể tìm thấy và tham gia. Tốt nhất cho cộng đồng.",
                        "Anyone can find and join. Best for open communities.", "任何人都可以找到并加入。适合开放社区。",
                        "នរណាក៏អាចស្វែងរក និងចូលរួមបាន។ ល្អបំផុតសម្រាប់សហគមន៍បើកចំហ។");
    t.privateTitle = pick("Riêng tư", "Private", "私密", "ឯកជន");
    t.privateText = pick("Chỉ tham gia khi được mời. Phù hợp cho nhóm làm việc hoặc cá nhân.",
                         "Join by invite only. Best for work teams or personal groups.", "仅限受邀加入。适合工作团队或个人分组。",
                         "ចូលរួមបានតែតាមការអញ្ជើញប៉ុណ្ណោះ។ ស័ក្តិសមសម្រាប់ក្រុមការងារ ឬបុគ្គល។");
    t.searchSpaces = pick("Tìm kiếm không gian công khai", "Search Public Spaces", "搜索公开空间", "ស្វែងរកលំហសាធារណៈ");
    t.formTitlePublic = pick("Tạo không gian công khai", "Create Public Space", "创建公开空间", "បង្កើតលំហសាធារណៈ");
    t.formTitlePrivate = pick("Tạo không gian riêng tư", "Create Private Space", "创建私密空间", "បង្កើតលំហឯកជន");
    t.nameLabel = pick("Tên không gian *", "Space Name *", "空间名称 *", "ឈ្មោះលំហ *");
    t.nameHint = pick("Ví dụ: Đội ngũ Kỹ thuật, Dự án Vanu...", "e.g. Engineering Team, Project Alpha...",
                      "例如：技术团队、Vanu 项目...", "ឧទាហរណ៍៖ ក្រុមបច្ចេកទេស, គម្រោង Vanu...");
    t.topicLabel = pick("Chủ đề / Mô tả ngắn", "Topic / Short Description", "主题 / 简要描述", "ប្រធានបទ / ការពិពណ៌នាសង្ខេប");
    t.topicHint = pick("Mô tả mục đích của không gian này", "Describe the purpose of this space", "描述此空间的协作目的",
                       "ពិពណ៌នាអំពីគោលបំណងនៃលំហនេះ");
    t.cancel = pick("Hủy", "Cancel", "取消", "បោះបង់");
    t.create = pick("Tạo ngay", "Create Now", "立即创建", "បង្កើតឥឡូវនេះ");
    return t;
}

} // namespace zv
