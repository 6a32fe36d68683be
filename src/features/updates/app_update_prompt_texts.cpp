#include "features/updates/app_update_prompt_texts.h"

using namespace Qt::StringLiterals;

namespace zv {

AppUpdatePromptTexts AppUpdatePromptTexts::forLanguage(const std::optional<QString>& languageCode)
{
    const QString language = languageCode ? languageCode->section(u'_', 0, 0).section(u'-', 0, 0).toLower() : u"vi"_s;
    if (language == u"vi"_s)
        return {u"Tải bản cài đặt macOS (.dmg)"_s, u"Đã có bản mới "_s,
                u"Bản cài đặt macOS (.dmg) công chứng đã sẵn sàng tải về."_s, u"Để sau"_s};
    if (language == u"km"_s)
        return {u"ទាញយកសម្រាប់ macOS (.dmg)"_s, u"មានកំណែថ្មី "_s,
                u"កញ្ចប់ដំឡើង macOS (.dmg) បានរួចរាល់សម្រាប់ការទាញយក។"_s, u"ពេលក្រោយ"_s};
    if (language == u"zh"_s)
        return {u"下载 macOS 安装包 (.dmg)"_s, u"发现新版本 "_s, u"经公证的 macOS 安装包 (.dmg) 已准备就绪。"_s, u"稍后"_s};
    return {u"Download macOS (.dmg)"_s, u"New version available "_s,
            u"Notarized macOS installer (.dmg) is ready to download."_s, u"Later"_s};
}

} // namespace zv
