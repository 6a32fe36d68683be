#include "app/section_rail.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "features/office/office_launcher.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTile = 46;
constexpr int kTileRadius = 14;
constexpr int kIconSize = 22;
const QColor kBadgeRed(0xEF, 0x44, 0x44);
const QColor kBadgeBorder(0x0F, 0x17, 0x2A);

namespace icon {
constexpr char16_t chatBubble = 0xe0cb;
constexpr char16_t person = 0xe7fd;
constexpr char16_t groups = 0xf233;
constexpr char16_t feed = 0xea14;
constexpr char16_t sparkle = 0xe65f;
constexpr char16_t briefcase = 0xeb3f;
constexpr char16_t contacts = 0xe0ba;
constexpr char16_t explore = 0xe87a;
constexpr char16_t accountCircle = 0xe853;
constexpr char16_t settings = 0xe8b8;
constexpr char16_t cloud = 0xe2bd;
constexpr char16_t callHistory = 0xe0b0;
} // namespace icon

struct RailEntry
{
    WebNavSection section;
    char16_t glyph;
    const char* vi;
    const char* en;
    const char* km;
    const char* zh;
};

// The rail's sections, top to bottom, with their labels in the four languages.
const RailEntry kTopEntries[] = {
    {WebNavSection::allChats, icon::chatBubble, "Tất cả tin nhắn", "All Messages", "សារទាំងអស់", "所有消息"},
    {WebNavSection::directMessages, icon::person, "Tin nhắn cá nhân", "Direct Messages", "សារផ្ទាល់ខ្លួន", "私聊消息"},
    {WebNavSection::groups, icon::groups, "Nhóm trò chuyện", "Group Chats", "ក្រុមជជែក", "群聊"},
    {WebNavSection::feed, icon::feed, "Dadu vu & Bảng tin", "Moments & Feed", "កំណត់ហេតុ និងផ្ទាំងព័ត៌មាន",
     "动态与动态圈"},
};
const RailEntry kAssistantEntry = {WebNavSection::aiAssistant, icon::sparkle, "Trợ lý AI QVR", "QVR AI Assistant",
                                   "ជំនួយការ AI QVR", "QVR AI 助手"};
const RailEntry kBottomEntries[] = {
    {WebNavSection::contacts, icon::contacts, "Danh bạ & Bạn bè", "Contacts & Friends", "ទំនាក់ទំនង និងមិត្តភក្តិ",
     "通讯录与好友"},
    {WebNavSection::discover, icon::explore, "Khám phá phòng & Không gian", "Discover Rooms & Spaces",
     "ស្វែងរកបន្ទប់ និងលំហ", "发现群组与空间"},
    {WebNavSection::profile, icon::accountCircle, "Trang cá nhân & Tường nhà", "Profile & Personal Wall",
     "ទំព័រផ្ទាល់ខ្លួន និងជញ្ជាំងផ្ទាល់ខ្លួន", "个人主页与主墙"},
    {WebNavSection::settings, icon::settings, "Cài đặt hệ thống", "System Settings", "ការកំណត់ប្រព័ន្ធ", "系统设置"},
};

QString pickLiteral(const L10n* l10n, const char* vi, const char* en, const char* km, const char* zh)
{
    const QString v = QString::fromUtf8(vi);
    return l10n ? l10n->pick(v, QString::fromUtf8(en), QString::fromUtf8(km), QString::fromUtf8(zh)) : v;
}

QString badgeSuffix(const L10n* l10n)
{
    return pickLiteral(l10n, " mới", " new", " ថ្មី", " 条新消息");
}

QString officeLabel(const L10n* l10n)
{
    return pickLiteral(l10n, "Văn phòng số Korvo", "Korvo Digital Workplace", "ការិយាល័យឌីជីថល Korvo", "Korvo 数字化办公");
}

QString countText(int count)
{
    return count >= 100 ? u"99+"_s : QString::number(count);
}

class RailDivider : public QWidget
{
public:
    explicit RailDivider(QWidget* parent) : QWidget(parent) { setFixedSize(SectionRail::kWidth, 17); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = Qt::white;
        line.setAlphaF(0.14);
        painter.fillRect(QRectF(16, 8, width() - 32, 1), line);
    }
};

} // namespace

RailBadges countRailBadges(const QList<ShellRoom>& rooms)
{
    RailBadges badges;
    for (const ShellRoom& room : rooms) {
        if (room.isSpace)
            continue;
        int adds = 0;
        if (room.membership == u"invite"_s) {
            adds = 1;
            ++badges.invitations;
        } else if (room.membership == u"join"_s && room.unreadCount > 0) {
            adds = room.unreadCount;
        }
        badges.total += adds;
        (room.isDirect ? badges.direct : badges.groups) += adds;
    }
    return badges;
}

RailButton::RailButton(char16_t glyph, const QString& label, WebNavSection section, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), label_(label), section_(section)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setToolTip(label);
}

void RailButton::setSelectedLook(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void RailButton::setLabel(const QString& label, const QString& badgeSuffix)
{
    label_ = label;
    setAccessibleName(label);
    refreshToolTip(badgeSuffix);
}

void RailButton::setBadge(int count, const QString& badgeSuffix)
{
    badge_ = count;
    refreshToolTip(badgeSuffix);
    update();
}

void RailButton::refreshToolTip(const QString& badgeSuffix)
{
    setToolTip(badge_ > 0 ? u"%1 (%2%3)"_s.arg(label_).arg(badge_).arg(badgeSuffix) : label_);
}

QSize RailButton::sizeHint() const
{
    return {SectionRail::kWidth, kTile + 8};
}

void RailButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void RailButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void RailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF tile((width() - kTile) / 2.0, (height() - kTile) / 2.0, kTile, kTile);
    if (selected_ || hovered_ || hasFocus()) {
        QColor fill = AppColors::primaryOf(theme);
        if (!selected_)
            fill.setAlphaF(0.28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
        if (selected_ && !WidgetTheme::isDark(this)) {
            // The light rail is itself a shade of the primary colour: a ring keeps the selection visible.
            painter.setPen(QPen(QColor(255, 255, 255, 220), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), kTileRadius - 1, kTileRadius - 1);
        }
    }
    QColor iconColor = Qt::white;
    if (!selected_)
        iconColor.setAlphaF(0.7);
    drawMaterialGlyph(painter, tile, glyph_, iconColor, kIconSize);

    if (badge_ <= 0)
        return;
    const QString text = countText(badge_);
    QFont font = WidgetTheme::font(QFont::ExtraBold, 9.5, 0);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double inset = badge_ < 10 ? 4 : 4.5;
    const double w = std::max(18.0, textWidth + 2 * inset + 3);
    // At the tile's top right corner, a little outside it.
    const QRectF pill(tile.right() + 4 - w, tile.top() - 3, w, 18);
    painter.setPen(QPen(kBadgeBorder, 1.5));
    painter.setBrush(kBadgeRed);
    painter.drawRoundedRect(pill, 9, 9);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(pill, Qt::AlignCenter, text);
}

SectionRail::SectionRail(platform::state::ProviderContainer& providers, RailInputs inputs, ClientRoomFeed* feed,
                         OfficeLauncher* office, std::function<void(const QString&)> openRoute, QWidget* parent)
    : QWidget(parent), providers_(providers), inputs_(std::move(inputs)), feed_(feed), launcher_(office),
      openRoute_(std::move(openRoute))
{
    setObjectName(u"SectionRail"_s);
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    build();
    refreshTexts();
    recount();
    providers_.listen(l10nProvider, this, [this] { refreshTexts(); });
    if (feed_)
        connect(feed_, &ClientRoomFeed::roomsChanged, this, &SectionRail::recount);
    if (launcher_) {
        connect(launcher_, &OfficeLauncher::changed, this, [this] {
            if (office_ && launcher_)
                office_->setVisible(launcher_->isAvailable());
        });
    }
}

RailButton* SectionRail::buttonFor(WebNavSection section) const
{
    for (RailButton* button : buttons_) {
        if (button->section() == section)
            return button;
    }
    return nullptr;
}

void SectionRail::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    const auto add = [this, column](const RailEntry& entry) {
        auto* button = new RailButton(entry.glyph, QString::fromUtf8(entry.vi), entry.section, this);
        button->setObjectName(u"rail-"_s + toString(entry.section));
        const WebNavSection section = entry.section;
        connect(button, &QAbstractButton::clicked, this, [this, section] { choose(section); });
        buttons_.append(button);
        column->addWidget(button);
    };
    for (const RailEntry& entry : kTopEntries)
        add(entry);
    column->addWidget(new RailDivider(this));
    // Where the spaces of the account are listed once the rail knows them.
    column->addStretch(1);
    column->addWidget(new RailDivider(this));
    add(kAssistantEntry);
    office_ = new RailButton(icon::briefcase, QString(), WebNavSection::allChats, this);
    office_->setObjectName(u"rail-office"_s);
    office_->setVisible(launcher_ && launcher_->isAvailable());
    connect(office_, &QAbstractButton::clicked, this, [this] {
        if (launcher_)
            launcher_->goToOffice(this);
    });
    column->addWidget(office_);
    // The personal cloud stands here until the workspace rail with the account's own entries replaces this one.
    cloud_ = new RailButton(icon::cloud, u"Cloud của tôi"_s, WebNavSection::allChats, this);
    cloud_->setObjectName(u"rail-cloud"_s);
    cloud_->setVisible(bool(openRoute_));
    connect(cloud_, &QAbstractButton::clicked, this, [this] {
        if (openRoute_)
            openRoute_(u"/cloud"_s);
    });
    column->addWidget(cloud_);
    callHistory_ = new RailButton(icon::callHistory, u"Lịch sử cuộc gọi"_s, WebNavSection::allChats, this);
    callHistory_->setObjectName(u"rail-call-history"_s);
    callHistory_->setVisible(bool(openRoute_));
    connect(callHistory_, &QAbstractButton::clicked, this, [this] {
        if (openRoute_)
            openRoute_(u"/calls/history"_s);
    });
    column->addWidget(callHistory_);
    for (const RailEntry& entry : kBottomEntries)
        add(entry);

    for (RailButton* button : buttons_) {
        const WebNavSection section = button->section();
        const bool chat = section == WebNavSection::allChats || section == WebNavSection::directMessages
                          || section == WebNavSection::groups;
        button->setSelectedLook(section == inputs_.activeSection && (!chat || !inputs_.activeSpaceId));
    }
}

void SectionRail::refreshTexts()
{
    const L10n* l10n = providers_.read(l10nProvider);
    const QString suffix = badgeSuffix(l10n);
    const auto relabel = [&](const RailEntry& entry) {
        if (RailButton* button = buttonFor(entry.section))
            button->setLabel(pickLiteral(l10n, entry.vi, entry.en, entry.km, entry.zh), suffix);
    };
    for (const RailEntry& entry : kTopEntries)
        relabel(entry);
    relabel(kAssistantEntry);
    for (const RailEntry& entry : kBottomEntries)
        relabel(entry);
    office_->setLabel(officeLabel(l10n), suffix);
}

void SectionRail::recount()
{
    badges_ = feed_ ? countRailBadges(feed_->rooms().value_or(QList<ShellRoom>())) : RailBadges{};
    const QString suffix = badgeSuffix(providers_.read(l10nProvider));
    const auto set = [&](WebNavSection section, int count) {
        if (RailButton* button = buttonFor(section))
            button->setBadge(count, suffix);
    };
    set(WebNavSection::allChats, badges_.total);
    set(WebNavSection::directMessages, badges_.direct);
    set(WebNavSection::groups, badges_.groups);
    set(WebNavSection::contacts, badges_.invitations);
}

void SectionRail::choose(WebNavSection section)
{
    const bool clearsSpace = section == WebNavSection::allChats || section == WebNavSection::directMessages
                             || section == WebNavSection::groups || section == WebNavSection::feed;
    if (clearsSpace && inputs_.onSpaceSelected)
        inputs_.onSpaceSelected(std::nullopt);
    if (inputs_.onSectionChanged)
        inputs_.onSectionChanged(section);
}

void SectionRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), WidgetTheme::isDark(this) ? AppColors::background(theme) : AppColors::primaryHoverOf(theme));
    QColor edge = AppColors::border(theme);
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), edge);
}

} // namespace zv
