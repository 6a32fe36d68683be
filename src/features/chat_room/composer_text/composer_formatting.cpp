#include "features/chat_room/composer_text/composer_formatting.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

int clampIntoText(int offset, const QString& text)
{
    return std::clamp(offset, 0, int(text.size()));
}

ComposerValue selected(QString text, int start, int end)
{
    ComposerValue value;
    value.text = std::move(text);
    value.selectionBase = start;
    value.selectionExtent = end;
    return value;
}

} // namespace

ComposerValue applyMarkdownFormatting(const ComposerValue& value, const QString& prefix, const QString& suffix)
{
    const QString& text = value.text;
    if (!value.hasSelection() || value.isCollapsed())
        return ComposerValue::collapsed(text + prefix + suffix, int(text.size() + prefix.size()));
    const int start = clampIntoText(value.selectionStart(), text);
    const int end = clampIntoText(value.selectionEnd(), text);
    const QString inside = text.mid(start, end - start);
    const int innerStart = start + int(prefix.size());
    return selected(text.left(start) + prefix + inside + suffix + text.mid(end), innerStart,
        innerStart + int(inside.size()));
}

ComposerValue applyLinePrefix(const ComposerValue& value, const QString& prefix)
{
    const QString& text = value.text;
    const int caret = value.hasSelection() ? clampIntoText(value.selectionStart(), text) : int(text.size());
    // QString::lastIndexOf reads a negative start as "from the end", so the first position is its own case.
    const int lastBreak = caret == 0 ? -1 : int(text.lastIndexOf(u'\n', caret - 1));
    const bool oneFilledLineCaretAtEnd = !text.trimmed().isEmpty() && lastBreak < 0 && caret == text.size();
    if (oneFilledLineCaretAtEnd) {
        const QString added = u"\n"_s + prefix;
        return ComposerValue::collapsed(text + added, caret + int(added.size()));
    }
    const int lineStart = lastBreak + 1;
    QString result = text;
    result.insert(lineStart, prefix);
    return ComposerValue::collapsed(result, caret + int(prefix.size()));
}

ComposerValue insertEmoji(const ComposerValue& value, const QString& emoji)
{
    const QString& text = value.text;
    if (!value.hasSelection())
        return ComposerValue::atEnd(text + emoji);
    const int start = clampIntoText(value.selectionStart(), text);
    const int end = clampIntoText(value.selectionEnd(), text);
    return ComposerValue::collapsed(text.left(start) + emoji + text.mid(end), start + int(emoji.size()));
}

ComposerValue FormattingOption::apply(const ComposerValue& value) const
{
    return linePrefix ? applyLinePrefix(value, prefix) : applyMarkdownFormatting(value, prefix, suffix);
}

const std::vector<FormattingOption>& formattingOptions()
{
    static const std::vector<FormattingOption> options{
        {FormattingStyle::Bold, u"In đậm"_s, u"**văn bản**"_s, u"**"_s, u"**"_s},
        {FormattingStyle::Italic, u"In nghiêng"_s, u"*văn bản*"_s, u"*"_s, u"*"_s},
        {FormattingStyle::Strikethrough, u"Gạch ngang"_s, u"~~văn bản~~"_s, u"~~"_s, u"~~"_s},
        {FormattingStyle::Code, u"Mã lệnh"_s, u"`code`"_s, u"`"_s, u"`"_s},
        {FormattingStyle::CodeBlock, u"Khối mã"_s, u"```khối code```"_s, u"```\n"_s, u"\n```"_s},
        {FormattingStyle::Quote, u"Trích dẫn"_s, u"> trích dẫn"_s, u"> "_s, {}, true},
        {FormattingStyle::List, u"Danh sách"_s, u"- mục danh sách"_s, u"- "_s, {}, true},
        {FormattingStyle::Link, u"Liên kết"_s, u"[nhãn](https://...)"_s, u"["_s, u"](https://)"_s},
    };
    return options;
}

const QStringList& composerEmoji()
{
    static const QStringList emoji = u"😀 😃 😄 😁 😆 😅 😂 🤣 😊 😇 🙂 🙃 😉 😌 😍 🥰 😘 😗 😙 😚 😋 😛 😝 😜 🤪 🤨 🧐 "
                                     u"🤓 😎 🤩 🥳 😏 😒 😞 😔 😟 😕 🙁 😣 😖 😫 😩 🥺 😢 😭 😤 😠 😡 🤬 🤯 😳 🥵 🥶 "
                                     u"😱 😨 😰 😥 😓 🤗 🤔 🤭 🤫 🤥 😶 😐 😑 😬 🙄 😯 😦 👍 👎 👌 \u270C\uFE0F 🤞 🤟 "
                                     u"🤘 🤙 👈 👉 👆 👇 \u261D\uFE0F ✋ 🤚 \U0001F590\uFE0F 🖖 👋 💪 🙏 👏 🤝 🙌 👐 🤲 "
                                     u"🔥 ✨ 🎉 \u2764\uFE0F 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 💯"_s.split(u' ');
    return emoji;
}

const QStringList& quickMessageTexts()
{
    static const QStringList texts{
        u"Tôi đang bận, sẽ phản hồi lại bạn sau nhé! 🙏"_s,
        u"Đã nhận được thông tin, cảm ơn bạn! ✅"_s,
        u"OK bạn nhé! 👍"_s,
        u"Vui lòng kiểm tra lại tài liệu / báo cáo giúp tôi."_s,
        u"Báo cáo tiến độ đã được cập nhật."_s,
        u"Xin chào! Rất vui được trao đổi công việc cùng bạn. 🤝"_s,
        u"Chúc bạn một ngày làm việc tràn đầy năng lượng! 🚀✨"_s,
    };
    return texts;
}

} // namespace zv
