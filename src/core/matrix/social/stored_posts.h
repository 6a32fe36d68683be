#pragma once

#include "core/time/micro_date_time.h"
#include "core/vanu/social_records.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <vector>

// Reading the post lists kept in account data (own posts, bookmarks), and telling a video or a document from a
// picture by its address.
namespace zv {

// The posts of a stored list: empty when the value is no list; elements that are no object are skipped, and
// one that does not read as a post is skipped with a console line. The brand words of older stored texts are
// renamed in the text, the author's name and the hashtags.
std::vector<PostDto> postsFromRawList(const nlohmann::json& value, const MicroDateTime& now = MicroDateTime::nowLocal());

// A hint containing "video", else an address containing "#video" or "media_type=video" or ending in a video
// file's extension (the whole address, query included).
bool isVideoMediaUrl(const std::optional<QString>& url, const std::optional<QString>& mediaType = std::nullopt);
// A hint "file", "m.file", "document", "application/..." or "text/...", else an address containing "#file" or
// "media_type=file" or ending in a document's extension.
bool isDocumentMediaUrl(const std::optional<QString>& url, const std::optional<QString>& mediaType = std::nullopt);

} // namespace zv
