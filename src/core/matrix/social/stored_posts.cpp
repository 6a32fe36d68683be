#include "core/matrix/social/stored_posts.h"

#include <QDebug>

#include <array>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using Renames = std::initializer_list<std::pair<QStringView, QStringView>>;

QString renamed(QString text, Renames renames)
{
    for (const auto& [from, to] : renames)
        text.replace(from.toString(), to.toString());
    return text;
}

// Names of the product that older posts were written under.
const Renames kTextRenames = {
    {u"Vanu Social", u"i-Zentrivo@QVR"},
    {u"Vanu Chat", u"i-Zentrivo"},
    {u"ZidiRera", u"iZentrivo"},
    {u"VanuLife", u"QVRLife"},
    {u"Vanu Team", u"Ban Quản Trị QVR"},
    {u"Vanu", u"QVR"},
};
const Renames kNameRenames = {{u"Vanu Team", u"Ban Quản Trị QVR"}, {u"Vanu", u"QVR"}};
const Renames kHashtagRenames = {{u"VanuLife", u"QVRLife"}, {u"Vanu", u"QVR"}};

bool endsWithAny(const QString& text, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings) {
        if (text.endsWith(QLatin1StringView(ending)))
            return true;
    }
    return false;
}

} // namespace

std::vector<PostDto> postsFromRawList(const nlohmann::json& value, const MicroDateTime& now)
{
    std::vector<PostDto> posts;
    if (!value.is_array())
        return posts;
    posts.reserve(value.size());
    for (const nlohmann::json& element : value) {
        if (!element.is_object())
            continue;
        try {
            PostDto post = PostDto::fromJson(element, now);
            post.content = renamed(std::move(post.content), kTextRenames);
            if (post.author.displayName)
                post.author.displayName = renamed(*post.author.displayName, kNameRenames);
            for (QString& hashtag : post.hashtags)
                hashtag = renamed(std::move(hashtag), kHashtagRenames);
            posts.push_back(std::move(post));
        } catch (const std::exception& failure) {
            qDebug().noquote() << u"⚠️ Ignored malformed social post in Account Data: "_s + QString::fromUtf8(failure.what());
        }
    }
    return posts;
}

bool isVideoMediaUrl(const std::optional<QString>& url, const std::optional<QString>& mediaType)
{
    if (mediaType && mediaType->toLower().contains(u"video"))
        return true;
    if (!url || url->isEmpty())
        return false;
    const QString lower = url->toLower();
    return lower.contains(u"#video") || lower.contains(u"media_type=video")
        || endsWithAny(lower, {".mp4", ".mov", ".webm", ".m4v", ".avi", ".mkv"});
}

bool isDocumentMediaUrl(const std::optional<QString>& url, const std::optional<QString>& mediaType)
{
    if (mediaType) {
        const QString hint = mediaType->toLower();
        if (hint == u"file" || hint == u"m.file" || hint == u"document" || hint.startsWith(u"application/")
            || hint.startsWith(u"text/"))
            return true;
    }
    if (!url || url->isEmpty())
        return false;
    const QString lower = url->toLower();
    return lower.contains(u"#file") || lower.contains(u"media_type=file")
        || endsWithAny(lower, {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".csv", ".txt", ".zip",
                                  ".rar", ".7z"});
}

} // namespace zv
