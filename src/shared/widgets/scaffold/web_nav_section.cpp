#include "shared/widgets/scaffold/web_nav_section.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr std::array<std::pair<WebNavSection, const char*>, 9> kSectionNames{{
    {WebNavSection::allChats, "allChats"},
    {WebNavSection::directMessages, "directMessages"},
    {WebNavSection::groups, "groups"},
    {WebNavSection::feed, "feed"},
    {WebNavSection::aiAssistant, "aiAssistant"},
    {WebNavSection::contacts, "contacts"},
    {WebNavSection::discover, "discover"},
    {WebNavSection::profile, "profile"},
    {WebNavSection::settings, "settings"},
}};

} // namespace

QString toString(WebNavSection section)
{
    for (const auto& [value, name] : kSectionNames) {
        if (value == section)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<WebNavSection> webNavSectionFromString(const QString& name)
{
    for (const auto& [value, text] : kSectionNames) {
        if (name == QLatin1StringView(text))
            return value;
    }
    return std::nullopt;
}

bool isChatSection(WebNavSection section)
{
    return section == WebNavSection::allChats || section == WebNavSection::directMessages
        || section == WebNavSection::groups;
}

bool isWideWindow(const QSize& size)
{
    return size.width() >= 768 || (size.width() >= 600 && size.width() > size.height());
}

const platform::state::NotifierProvider<WebActiveSectionHolder> webActiveSectionProvider(
    [](platform::state::Ref&) { return std::make_unique<WebActiveSectionHolder>(WebNavSection::allChats); });

const platform::state::NotifierProvider<WebSelectedRoomHolder> webSelectedRoomProvider(
    [](platform::state::Ref&) { return std::make_unique<WebSelectedRoomHolder>(std::nullopt); });

} // namespace zv
