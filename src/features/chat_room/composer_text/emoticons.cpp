#include "features/chat_room/composer_text/emoticons.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct CompiledEmoticon
{
    EmoticonEntry entry;
    // Emoticons only: the key with no non-blank character right before or after it. Zero-width on both sides,
    // so blanks between two keys serve both (":) :)" converts twice).
    QRegularExpression alone;
};

const std::vector<CompiledEmoticon>& compiledTable()
{
    static const std::vector<CompiledEmoticon> table = [] {
        std::vector<CompiledEmoticon> compiled;
        for (const EmoticonEntry& entry : emoticonTable()) {
            QRegularExpression alone;
            if (!entry.isShortcode()) {
                alone = QRegularExpression(u"(?<!\\S)"_s + QRegularExpression::escape(entry.key) + u"(?!\\S)"_s,
                    QRegularExpression::UseUnicodePropertiesOption);
            }
            compiled.push_back({entry, alone});
        }
        return compiled;
    }();
    return table;
}

} // namespace

bool EmoticonEntry::isShortcode() const
{
    return key.size() > 1 && key.startsWith(u':') && key.endsWith(u':');
}

const std::vector<EmoticonEntry>& emoticonTable()
{
    static const QString heart = u"\u2764\uFE0F"_s;
    static const std::vector<EmoticonEntry> table{
        {u":d"_s, u"😀"_s}, {u":D"_s, u"😀"_s},
        {u":-)"_s, u"😊"_s}, {u":)"_s, u"😊"_s},
        {u":-("_s, u"🙁"_s}, {u":("_s, u"🙁"_s},
        {u";-)"_s, u"😉"_s}, {u";)"_s, u"😉"_s},
        {u":-p"_s, u"😛"_s}, {u":p"_s, u"😛"_s}, {u":-P"_s, u"😛"_s}, {u":P"_s, u"😛"_s},
        {u":-o"_s, u"😮"_s}, {u":o"_s, u"😮"_s}, {u":-O"_s, u"😮"_s}, {u":O"_s, u"😮"_s},
        {u":-'("_s, u"😢"_s}, {u":'("_s, u"😢"_s},
        {u":-*"_s, u"😘"_s}, {u":*"_s, u"😘"_s},
        {u"<3"_s, heart}, {u"(heart)"_s, heart},
        {u"(y)"_s, u"👍"_s}, {u"(Y)"_s, u"👍"_s}, {u"(like)"_s, u"👍"_s},
        {u"(n)"_s, u"👎"_s}, {u"(N)"_s, u"👎"_s},
        {u":fire:"_s, u"🔥"_s}, {u":clap:"_s, u"👏"_s}, {u":ok:"_s, u"👌"_s}, {u":100:"_s, u"💯"_s},
        {u":star:"_s, u"⭐"_s}, {u":tada:"_s, u"🎉"_s}, {u":love:"_s, u"😍"_s}, {u":heart:"_s, heart},
        {u":smile:"_s, u"😄"_s}, {u":grin:"_s, u"😁"_s}, {u":joy:"_s, u"😂"_s}, {u":rofl:"_s, u"🤣"_s},
        {u":cool:"_s, u"😎"_s}, {u":thinking:"_s, u"🤔"_s}, {u":pray:"_s, u"🙏"_s}, {u":cry:"_s, u"😭"_s},
        {u":angry:"_s, u"😡"_s}, {u":sunglasses:"_s, u"😎"_s},
        {u"8)"_s, u"😎"_s}, {u"8-)"_s, u"😎"_s},
        {u":poop:"_s, u"💩"_s}, {u":wave:"_s, u"👋"_s}, {u":party:"_s, u"🥳"_s}, {u":muscle:"_s, u"💪"_s},
        {u":happy:"_s, u"😊"_s}, {u":sad:"_s, u"😢"_s}, {u":wow:"_s, u"😲"_s}, {u":hug:"_s, u"🤗"_s},
    };
    return table;
}

QString processAllEmoticons(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    for (const CompiledEmoticon& row : compiledTable()) {
        if (!result.contains(row.entry.key))
            continue;
        if (row.entry.isShortcode())
            result.replace(row.entry.key, row.entry.emoji);
        else
            result.replace(row.alone, row.entry.emoji);
    }
    return result;
}

std::optional<ComposerValue> emoticonAutoReplace(const ComposerValue& value)
{
    const QString& text = value.text;
    // Only a change that ends the whole text with a blank or a colon can complete a key.
    if (!(text.endsWith(u' ') || text.endsWith(u':') || text.endsWith(u'\n')))
        return std::nullopt;
    const int caret = value.selectionBase;
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    QString before = text.left(caret);
    const QString after = text.mid(caret);
    bool replaced = false;
    for (const EmoticonEntry& row : emoticonTable()) {
        if (before.endsWith(row.key + u' ')) {
            before.chop(row.key.size() + 1);
            before += row.emoji + u' ';
            replaced = true;
            break;
        }
        if (row.isShortcode() && before.endsWith(row.key)) {
            before.chop(row.key.size());
            before += row.emoji;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        return std::nullopt;
    return ComposerValue::collapsed(before + after, int(before.size()));
}

} // namespace zv
