#include "features/chat_room/message_actions/message_action_catalogue.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace glyphs {
constexpr char16_t reply = 0xe15e;
constexpr char16_t copy = 0xe14d;
constexpr char16_t image = 0xe3f4;
constexpr char16_t forward = 0xe154;
constexpr char16_t forum = 0xe0bf;
constexpr char16_t download = 0xf090;
constexpr char16_t task = 0xe2e6;
constexpr char16_t alarm = 0xe855;
constexpr char16_t pin = 0xf10d;
constexpr char16_t pinOutline = 0xf10d;
constexpr char16_t cloud = 0xe2c3;
constexpr char16_t edit = 0xe3c9;
constexpr char16_t deleteOutline = 0xe92e;
constexpr char16_t undo = 0xe166;
constexpr char16_t flag = 0xe153;
constexpr char16_t star = 0xe838;
constexpr char16_t starBorder = 0xe83a;
constexpr char16_t flash = 0xe3e7;
constexpr char16_t visibility = 0xe8f4;
constexpr char16_t link = 0xe157;
constexpr char16_t share = 0xe80d;
constexpr char16_t code = 0xe86f;
constexpr char16_t selectText = 0xe262;
constexpr char16_t sparkles = 0xe65f;
constexpr char16_t translate = 0xe8e2;
constexpr char16_t volume = 0xe050;
constexpr char16_t info = 0xe88e;
} // namespace glyphs

namespace {

constexpr int kPurple = 0x8B5CF6;
constexpr int kPink = 0xEC4899;
constexpr int kViolet = 0x7C3AED;
constexpr int kAmber = 0xF59E0B;
constexpr int kBlue = 0x3B82F6;
constexpr int kGreen = 0x10B981;
constexpr int kGrey = 0x64748B;
constexpr int kOrange = 0xF97316;
constexpr int kRed = 0xEF4444;

bool isMediaKind(MessageType type)
{
    return type == MessageType::image || type == MessageType::file || type == MessageType::video
        || type == MessageType::audio;
}

MessageMenuEntry entry(MessageActionId id, QString label, char16_t glyph, int accent = 0)
{
    MessageMenuEntry e = MessageMenuEntry::of(id, std::move(label), glyph);
    e.accentRgb = accent;
    return e;
}

void applyAvailability(std::vector<MessageMenuEntry>& entries, const std::function<bool(MessageActionId)>& available)
{
    if (!available)
        return;
    for (MessageMenuEntry& e : entries)
        e.enabled = available(e.id);
}

QString pick(L10n::Language language, const char* vi, const char* en, const char* zh, const char* km)
{
    switch (language) {
    case L10n::Language::vi:
        return QString::fromUtf8(vi);
    case L10n::Language::en:
        return QString::fromUtf8(en);
    case L10n::Language::zh:
        return QString::fromUtf8(zh);
    case L10n::Language::km:
        return QString::fromUtf8(km);
    }
    return QString::fromUtf8(vi);
}

} // namespace

MessageMenuFacts MessageMenuFacts::of(const TimelineMessage& message, bool canRedactOthers, bool pinned, bool starred)
{
    MessageMenuFacts facts;
    facts.own = message.isMe;
    facts.canRecall = message.isMe || canRedactOthers;
    facts.pinned = pinned;
    facts.starred = starred;
    facts.media = isMediaKind(message.type);
    facts.image = message.type == MessageType::image;
    facts.text = message.type == MessageType::text;
    const bool hasBody = !message.body.trimmed().isEmpty();
    facts.canCreateTask = !message.isRedacted && message.type != MessageType::redacted
        && message.type != MessageType::poll && message.type != MessageType::task && hasBody;
    facts.canSelectText = !message.isRedacted && message.type != MessageType::redacted && hasBody;
    return facts;
}

ContextMenuContent MessageActionCatalogue::contextMenu(const MessageMenuFacts& facts,
    const std::function<bool(MessageActionId)>& available)
{
    using Id = MessageActionId;
    ContextMenuContent menu;
    menu.group1.push_back(entry(Id::reply, u"Trả lời"_s, glyphs::reply));
    menu.group1.push_back(entry(Id::copy, facts.image ? u"Sao chép ảnh"_s : u"Sao chép"_s,
        facts.image ? glyphs::image : glyphs::copy));
    menu.group1.push_back(entry(Id::forward, u"Chuyển tiếp"_s, glyphs::forward));
    menu.group1.push_back(entry(Id::openThread, u"Mở luồng thảo luận"_s, glyphs::forum));
    if (facts.media)
        menu.group1.push_back(entry(Id::download, u"Tải tệp về máy"_s, glyphs::download));

    if (facts.canCreateTask)
        menu.group2.push_back(entry(Id::createTask, u"Tạo việc / Lịch"_s, glyphs::task));
    menu.group2.push_back(entry(Id::reminder, u"Nhắc hẹn"_s, glyphs::alarm));
    MessageMenuEntry pin = entry(Id::pin, facts.pinned ? u"Bỏ ghim tin nhắn"_s : u"Ghim tin nhắn"_s,
        facts.pinned ? glyphs::pin : glyphs::pinOutline);
    pin.active = facts.pinned;
    menu.group2.push_back(pin);
    menu.group2.push_back(entry(Id::saveToCloud, u"Lưu vào BST"_s, glyphs::cloud));

    menu.ai.push_back(entry(Id::aiExplain, u"Hỏi AI"_s, glyphs::sparkles));
    menu.ai.push_back(entry(Id::aiTranslate, u"Dịch AI"_s, glyphs::translate));
    menu.ai.push_back(entry(Id::speak, u"Đọc to"_s, glyphs::volume));

    if (facts.own && facts.text)
        menu.group3.push_back(entry(Id::edit, u"Chỉnh sửa"_s, glyphs::edit));
    menu.group3.push_back(entry(Id::deleteForMe, u"Xóa phía tôi"_s, glyphs::deleteOutline));
    if (facts.canRecall) {
        MessageMenuEntry recall = entry(Id::recall, facts.own ? u"Thu hồi"_s : u"Thu hồi (Admin)"_s, glyphs::undo);
        recall.danger = true;
        menu.group3.push_back(recall);
    }
    if (!facts.own) {
        MessageMenuEntry report = entry(Id::report, u"Báo cáo"_s, glyphs::flag);
        report.danger = true;
        menu.group3.push_back(report);
    }

    MessageMenuEntry star = entry(Id::star, facts.starred ? u"Bỏ đánh dấu sao"_s : u"Đánh dấu sao"_s,
        facts.starred ? glyphs::star : glyphs::starBorder);
    star.active = facts.starred;
    menu.footer.push_back(star);
    menu.footer.push_back(entry(Id::quickTemplate, u"Tin nhanh"_s, glyphs::flash));
    menu.footer.push_back(entry(Id::readReceipts, u"Chi tiết đã xem"_s, glyphs::visibility));
    menu.footer.push_back(entry(Id::copyLink, u"Sao chép liên kết"_s, glyphs::link));
    menu.footer.push_back(entry(Id::share, u"Chia sẻ ngoài"_s, glyphs::share));
    menu.footer.push_back(entry(Id::eventSource, u"Mã nguồn sự kiện"_s, glyphs::code));

    for (auto* group : {&menu.group1, &menu.group2, &menu.group3, &menu.ai, &menu.footer})
        applyAvailability(*group, available);
    return menu;
}

std::vector<MessageMenuEntry> MessageActionCatalogue::optionsGrid(const MessageMenuFacts& facts,
    L10n::Language language, const std::function<bool(MessageActionId)>& available)
{
    using Id = MessageActionId;
    std::vector<MessageMenuEntry> grid;
    grid.push_back(entry(Id::reply, pick(language, "Trả lời", "Reply", "回复", "ឆ្លើយតប"), glyphs::reply));
    grid.push_back(entry(Id::copy, pick(language, "Sao chép", "Copy", "复制", "ចម្លង"), glyphs::copy));
    grid.push_back(entry(Id::forward, pick(language, "Chuyển tiếp", "Forward", "转发", "បញ្ជូនបន្ត"), glyphs::forward));
    if (facts.canCreateTask)
        grid.push_back(entry(Id::createTask, u"Tạo việc / Lịch"_s, glyphs::task, kPurple));
    grid.push_back(entry(Id::reminder, u"Nhắc hẹn"_s, glyphs::alarm, kPink));
    grid.push_back(entry(Id::openThread, u"Mở luồng"_s, glyphs::forum, kViolet));
    MessageMenuEntry pin = entry(Id::pin,
        facts.pinned ? pick(language, "Bỏ ghim", "Unpin", "取消置顶", "ដោះខ្ទាស់")
                     : pick(language, "Ghim", "Pin", "置顶", "ខ្ទាស់"),
        glyphs::pin, kAmber);
    pin.active = facts.pinned;
    grid.push_back(pin);
    grid.push_back(entry(Id::saveToCloud, u"Lưu vào BST"_s, glyphs::cloud));
    if (facts.canSelectText)
        grid.push_back(entry(Id::selectText, u"Chọn văn bản"_s, glyphs::selectText));
    MessageMenuEntry star = entry(Id::star, facts.starred ? u"Bỏ đánh dấu"_s : u"Đánh dấu sao"_s,
        facts.starred ? glyphs::star : glyphs::starBorder, kAmber);
    star.active = facts.starred;
    grid.push_back(star);
    grid.push_back(entry(Id::quickTemplate, u"Tin nhanh"_s, glyphs::flash, kBlue));
    MessageMenuEntry ask = entry(Id::aiExplain, u"Hỏi AI"_s, glyphs::sparkles, kViolet);
    ask.badge = u"AI"_s;
    grid.push_back(ask);
    MessageMenuEntry translate = entry(Id::aiTranslate, u"Dịch AI"_s, glyphs::translate, kGreen);
    translate.badge = u"AI"_s;
    grid.push_back(translate);
    MessageMenuEntry speak = entry(Id::speak, u"Đọc văn bản"_s, glyphs::volume, kGreen);
    speak.badge = u"MỚI"_s;
    grid.push_back(speak);
    grid.push_back(entry(Id::readReceipts, u"Chi tiết"_s, glyphs::info, kGrey));
    grid.push_back(entry(Id::copyLink, u"Sao chép liên kết"_s, glyphs::link, kGrey));
    if (facts.own && facts.text)
        grid.push_back(entry(Id::edit, u"Chỉnh sửa"_s, glyphs::edit, kBlue));
    if (facts.media)
        grid.push_back(entry(Id::download, u"Tải về"_s, glyphs::download));
    grid.push_back(entry(Id::share, u"Chia sẻ ngoài"_s, glyphs::share, kGreen));
    grid.push_back(entry(Id::deleteForMe, u"Xóa phía tôi"_s, glyphs::deleteOutline, kOrange));
    if (facts.canRecall) {
        MessageMenuEntry recall = entry(Id::recall,
            facts.own ? pick(language, "Thu hồi", "Recall", "撤回", "ដកហូត")
                      : pick(language, "Thu hồi (Admin)", "Recall (Admin)", "撤回 (管理员)", "ដកហូត (Admin)"),
            glyphs::undo, kRed);
        recall.danger = true;
        grid.push_back(recall);
    }
    if (!facts.own) {
        MessageMenuEntry report = entry(Id::report, pick(language, "Báo cáo", "Report", "举报", "រាយការណ៍"),
            glyphs::flag, kOrange);
        report.danger = true;
        grid.push_back(report);
    }
    applyAvailability(grid, available);
    return grid;
}

QRect MessageActionCatalogue::placeContextMenu(QSize overlay, QPoint at, int rows)
{
    const qreal W = overlay.width();
    const qreal H = overlay.height();
    const qreal h = estimatedHeight(rows);
    const qreal left = std::clamp<qreal>(at.x(), 8, std::max<qreal>(8, W - (kMenuWidth + 8)));
    qreal top = 0;
    if (at.y() + h > H - 8)
        top = std::clamp<qreal>(at.y() - h, 8, std::max<qreal>(8, H - h - 8));
    else
        top = std::max<qreal>(at.y(), 8);
    const qreal height = std::min(h, std::max<qreal>(H - 16, 120));
    return QRect(int(std::lround(left)), int(std::lround(top)), kMenuWidth, int(std::ceil(height)));
}

bool MessageActionCatalogue::mayOpenContextMenu(std::optional<qint64> lastOpenedMs, qint64 nowMs)
{
    return !lastOpenedMs || nowMs - *lastOpenedMs >= kDebounce.count();
}

QString MessageActionCatalogue::downloadFileName(const TimelineMessage& message, qint64 nowMs)
{
    if (message.filename && !message.filename->isEmpty())
        return *message.filename;
    if (message.type == MessageType::image)
        return u"image_"_s + QString::number(nowMs) + u".jpg"_s;
    return u"file_"_s + QString::number(nowMs);
}

} // namespace zv
