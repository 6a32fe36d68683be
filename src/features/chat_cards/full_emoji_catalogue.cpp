#include "features/chat_cards/full_emoji_catalogue.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zv::FullEmojiCatalogue {

namespace {

struct Popular
{
    QString emoji;
    QString keywords;
};

const std::vector<Popular>& popular()
{
    static const std::vector<Popular> table{
        {u"❤️"_s, u"tim heart love yeu do"_s},
        {u"👍"_s, u"like thich tot ok dong y hand"_s},
        {u"😆"_s, u"cuoi haha vui laugh lol haha"_s},
        {u"😲"_s, u"ngac nhien wow o ooh shock"_s},
        {u"😭"_s, u"khoc cry buon sad tears"_s},
        {u"😡"_s, u"gian angry buc tc mad tức"_s},
        {u"🙏"_s, u"cam on please pray thank chuc"_s},
        {u"🔥"_s, u"lua fire hot dinh chay"_s},
        {u"🎉"_s, u"party mung chuc celebration vui"_s},
        {u"😍"_s, u"love me yeu thich crush tim"_s},
        {u"🥰"_s, u"yeu thuong hanh phuc love sweet"_s},
        {u"😘"_s, u"hon kiss love moa"_s},
        {u"👏"_s, u"vo tay clap gioi khen"_s},
        {u"💯"_s, u"100 diem point perfect chuan"_s},
        {u"✨"_s, u"sao lap lanh star spark magic"_s},
        {u"👌"_s, u"ok ngon duoc ok_hand"_s},
        {u"🤣"_s, u"cuoi bo rofl haha funny"_s},
        {u"😎"_s, u"ngau cool sunglasses chat"_s},
        {u"🥳"_s, u"sinh nhat party birthday vui"_s},
        {u"💪"_s, u"manh me co len strong muscle"_s},
        {u"💖"_s, u"tim hong pink heart sparkling"_s},
        {u"🤝"_s, u"bat tay hop tac handshake deal"_s},
        {u"🤩"_s, u"sao star eyes me man"_s},
        {u"🥺"_s, u"lam nung please puppy eyes xin"_s},
        {u"🤤"_s, u"them thèm drool yummy ngon"_s},
        {u"🤐"_s, u"im lang silence zip secret bi mat"_s},
        {u"🤗"_s, u"om hug om yeu thuong"_s},
        {u"🌟"_s, u"sao sang star vang gold"_s},
        {u"💐"_s, u"hoa flower tang hoa bouquet"_s},
        {u"🎂"_s, u"banh kem cake sinh nhat birthday"_s},
    };
    return table;
}

} // namespace

const std::vector<Category>& categories()
{
    static const std::vector<Category> table = [] {
        std::vector<Category> all;
        QStringList popularEmoji;
        for (const Popular& p : popular())
            popularEmoji << p.emoji;
        all.push_back({u"Phổ biến"_s, popularEmoji});
        all.push_back({u"Mặt cười"_s, {
        u"😀"_s, u"😃"_s, u"😄"_s, u"😁"_s, u"😆"_s, u"😅"_s, u"🤣"_s, u"😂"_s, u"🙂"_s, u"🙃"_s, u"😉"_s, u"😊"_s,
        u"😇"_s, u"🥰"_s, u"😍"_s, u"🤩"_s, u"😘"_s, u"😗"_s, u"😚"_s, u"😋"_s, u"😛"_s, u"😜"_s, u"🤪"_s, u"😝"_s,
        u"🤑"_s, u"🤗"_s, u"🤭"_s, u"🤫"_s, u"🤔"_s, u"🤐"_s, u"🤨"_s, u"😐"_s, u"😑"_s, u"😶"_s, u"😏"_s, u"😒"_s,
        u"🙄"_s, u"😬"_s, u"🤥"_s, u"😌"_s, u"😔"_s, u"😪"_s, u"🤤"_s, u"😴"_s, u"😷"_s, u"🤒"_s, u"🤕"_s, u"🤢"_s,
        u"🤮"_s, u"🤧"_s, u"🥵"_s, u"🥶"_s, u"🥴"_s, u"😵"_s, u"🤯"_s, u"🤠"_s, u"🥳"_s, u"😎"_s, u"🤓"_s, u"🧐"_s,
        u"😕"_s, u"😟"_s, u"🙁"_s, u"😮"_s, u"😯"_s, u"😲"_s, u"😳"_s, u"🥺"_s, u"😦"_s, u"😧"_s, u"😨"_s, u"😰"_s,
        u"😥"_s, u"😢"_s, u"😭"_s, u"😱"_s, u"😖"_s, u"😣"_s, u"😞"_s, u"😓"_s, u"😩"_s, u"😫"_s, u"🥱"_s, u"😤"_s,
        u"😡"_s, u"😠"_s, u"🤬"_s, u"😈"_s, u"👿"_s, u"💀"_s,
        }});
        all.push_back({u"Bàn tay"_s, {
        u"👍"_s, u"👎"_s, u"👌"_s, u"🤌"_s, u"🤏"_s, u"✌️"_s, u"🤞"_s, u"🤟"_s, u"🤘"_s, u"🤙"_s, u"👈"_s, u"👉"_s,
        u"👆"_s, u"🖕"_s, u"👇"_s, u"☝️"_s, u"👋"_s, u"🤚"_s, u"🖐️"_s, u"✋"_s, u"🖖"_s, u"✊"_s, u"👊"_s, u"🤛"_s,
        u"🤜"_s, u"👏"_s, u"🙌"_s, u"👐"_s, u"🤲"_s, u"🤝"_s, u"🙏"_s, u"✍️"_s, u"💅"_s, u"🤳"_s, u"💪"_s, u"🦾"_s,
        u"🦿"_s, u"🦵"_s, u"🦶"_s, u"👂"_s,
        }});
        all.push_back({u"Trái tim"_s, {
        u"❤️"_s, u"🧡"_s, u"💛"_s, u"💚"_s, u"💙"_s, u"💜"_s, u"🤎"_s, u"🖤"_s, u"🤍"_s, u"💔"_s, u"❣️"_s, u"💕"_s,
        u"💞"_s, u"💓"_s, u"💗"_s, u"💖"_s, u"💘"_s, u"💝"_s, u"💟"_s, u"💌"_s, u"💋"_s, u"💯"_s, u"💢"_s, u"💥"_s,
        u"💫"_s, u"💦"_s, u"💨"_s, u"💬"_s, u"💭"_s, u"💤"_s,
        }});
        all.push_back({u"Đồ vật & Biểu tượng"_s, {
        u"🔥"_s, u"⭐"_s, u"🌟"_s, u"✨"_s, u"⚡"_s, u"☄️"_s, u"🎉"_s, u"🎊"_s, u"🎈"_s, u"🎁"_s, u"🏆"_s, u"🥇"_s,
        u"🥈"_s, u"🥉"_s, u"🏅"_s, u"🎖️"_s, u"🎫"_s, u"🎟️"_s, u"🎪"_s, u"🎭"_s, u"🎨"_s, u"🎬"_s, u"🎤"_s, u"🎧"_s,
        u"🎼"_s, u"🎹"_s, u"🥁"_s, u"🎷"_s, u"🎺"_s, u"🎸"_s, u"🎯"_s, u"🎲"_s, u"♟️"_s, u"🎳"_s, u"🎮"_s, u"🎰"_s,
        u"🧩"_s, u"🚀"_s, u"💡"_s, u"🔔"_s,
        }});
        all.push_back({u"Động vật & Tự nhiên"_s, {
        u"🐶"_s, u"🐱"_s, u"🐭"_s, u"🐹"_s, u"🐰"_s, u"🦊"_s, u"🐻"_s, u"🐼"_s, u"🐨"_s, u"🐯"_s, u"🦁"_s, u"🐮"_s,
        u"🐷"_s, u"🐸"_s, u"🐵"_s, u"🐔"_s, u"🐧"_s, u"🐦"_s, u"🐤"_s, u"🦆"_s, u"🦅"_s, u"🦉"_s, u"🦇"_s, u"🐺"_s,
        u"🐗"_s, u"🐴"_s, u"🦄"_s, u"🐝"_s, u"🐛"_s, u"🦋"_s, u"🌸"_s, u"🌺"_s, u"🌹"_s, u"🌻"_s, u"🌼"_s, u"🌷"_s,
        u"🌱"_s, u"🌲"_s, u"🌳"_s, u"🌴"_s,
        }});
        return all;
    }();
    return table;
}

QString keywordsOf(const QString& emoji)
{
    static const QHash<QString, QString> byEmoji = [] {
        QHash<QString, QString> map;
        for (const Popular& p : popular())
            map.insert(p.emoji, p.keywords);
        return map;
    }();
    return byEmoji.value(emoji);
}

QString normalizedQuery(const QString& fieldText)
{
    return fieldText.trimmed().toLower();
}

QStringList search(const QString& query)
{
    QStringList found;
    if (query.isEmpty())
        return found;
    QSet<QString> seen;
    for (const Category& category : categories()) {
        for (const QString& emoji : category.emoji) {
            if (seen.contains(emoji))
                continue;
            if (emoji.contains(query) || keywordsOf(emoji).toLower().contains(query)) {
                seen.insert(emoji);
                found << emoji;
            }
        }
    }
    return found;
}

} // namespace zv::FullEmojiCatalogue
