#include "features/social/walls/social_directory.h"

#include "core/matrix/social/social_ids.h"
#include "core/theme/app_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/group_wall_sheets.h"
#include "features/social/walls/social_row_list.h"
#include "features/social/walls/social_sheet_widgets.h"
#include "platform/matrix/client/client.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/toggle_switch.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kDirectorySnackMs = 4000;

class ServiceDirectorySource final : public SocialDirectorySource
{
public:
    explicit ServiceDirectorySource(std::shared_ptr<SocialWallServices> services) : services_(std::move(services)) {}

    QString viewerId() const override
    {
        matrix::Client* client = services_->service().client();
        return client && client->isLogged() ? client->userId() : QString();
    }
    // The service's kept colleague list, filtered here: asked with a query, the service would collect the
    // colleagues from every room's members again on each keystroke.
    std::vector<MatrixProfile> knownColleagues(const QString& query) override
    {
        return filterSocialPeople(services_->service().getKnownColleagues(), query);
    }
    std::vector<socialpages::SocialPageSummary> joinedPages(const QString& query) override
    {
        return services_->service().getJoinedSocialPages(query);
    }
    std::vector<RoomInfo> joinedGroups(const QString& query) override
    {
        return services_->service().getJoinedGroupRooms(query);
    }
    QCoro::Task<std::vector<socialpages::SocialPageSummary>> discoverPages(QString term) override
    {
        return services_->service().discoverPublicSocialPages(std::move(term));
    }
    QCoro::Task<QList<MatrixProfile>> searchUsers(QString text) override
    {
        if (!services_->searchUsers)
            return emptySearch();
        return services_->searchUsers(std::move(text));
    }
    QCoro::Task<bool> followOrJoinPage(QString roomId) override
    {
        return services_->service().followOrJoinSocialPage(std::move(roomId));
    }
    QCoro::Task<QString> createPage(MatrixSocialService::NewSocialPage page) override
    {
        return services_->service().createSocialPage(std::move(page));
    }

private:
    static QCoro::Task<QList<MatrixProfile>> emptySearch() { co_return QList<MatrixProfile>(); }

    std::shared_ptr<SocialWallServices> services_;
};

// A card of a strip: avatar, name and up to two lines under it.
QPushButton* stripCard(const QString& name, const std::optional<QString>& avatarUrl, const QStringList& lines,
                       QWidget* parent, const QString& glyph = {})
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* card = new QPushButton(parent);
    card->setObjectName(u"stripCard"_s);
    card->setAccessibleName(name);
    card->setCursor(Qt::PointingHandCursor);
    card->setFixedSize(150, 150);
    card->setStyleSheet(u"QPushButton#stripCard { background: %1; border: 1px solid %2; border-radius: 14px; }"_s
                            .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 12, 10, 10);
    column->setSpacing(4);
    if (glyph.isEmpty()) {
        auto* avatar = new VanuAvatar(48, card);
        avatar->setAvatarUrl(avatarUrl);
        avatar->setName(name);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
    } else {
        auto* icon = new QLabel(card);
        icon->setPixmap(glyphIcon(glyph, AppColors::primaryOf(theme), 40).pixmap(QSize(40, 40), card->devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedHeight(48);
        column->addWidget(icon);
    }
    const QFont nameFont = WidgetTheme::font(QFont::Bold, 13);
    QLabel* title = WidgetTheme::plainLabel(QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, 128), QFont::Bold,
                                            13, AppColors::textPrimary(theme), card);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    for (const QString& line : lines) {
        const QFont lineFont = WidgetTheme::font(QFont::Normal, 11);
        QLabel* label = WidgetTheme::plainLabel(QFontMetrics(lineFont).elidedText(line, Qt::ElideRight, 128),
                                                QFont::Normal, 11, AppColors::textSecondary(theme), card);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    for (QWidget* child : card->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

QWidget* stripFrame(QWidget* owner, QLabel*& header, QPushButton*& headerButton, QHBoxLayout*& cards,
                    const QString& glyph, const QString& buttonLabel)
{
    const AppThemeData theme = WidgetTheme::of(owner);
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(owner);
    icon->setPixmap(glyphIcon(glyph, AppColors::primaryOf(theme), 20).pixmap(QSize(20, 20), owner->devicePixelRatioF()));
    head->addWidget(icon);
    header = WidgetTheme::plainLabel(QString(), QFont::Bold, 14, AppColors::textPrimary(theme), owner);
    head->addWidget(header, 1);
    headerButton = textButton(buttonLabel, owner);
    head->addWidget(headerButton);
    column->addLayout(head);
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(162);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    WidgetTheme::useThinScrollBar(scroll->horizontalScrollBar());
    auto* row = new QWidget(scroll);
    cards = new QHBoxLayout(row);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    scroll->setWidget(row);
    column->addWidget(scroll);
    return owner;
}

void clearCards(QHBoxLayout* cards)
{
    while (QLayoutItem* item = cards->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

QString pageLine(const socialpages::SocialPageSummary& page)
{
    return socialpages::categoryLabel(page.config.category) + u" • "_s + QString::number(page.memberCount)
        + u" người theo dõi"_s;
}

} // namespace

std::shared_ptr<SocialDirectorySource> serviceDirectorySource(std::shared_ptr<SocialWallServices> services)
{
    return std::make_shared<ServiceDirectorySource>(std::move(services));
}

// -- the strips --

SocialPagesStrip::SocialPagesStrip(std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , source_(std::move(source))
{
    setObjectName(u"SocialPagesStrip"_s);
    QPushButton* explore = nullptr;
    stripFrame(this, header_, explore, cards_, u"flag"_s, u"Khám phá / Tạo mới"_s);
    connect(explore, &QPushButton::clicked, this,
            [this] { SocialDirectorySheet::open(window(), services_, source_, 1); });
    if (services_->providers)
        services_->providers->listen(feedProvider, this, [this] { reload(); });
    reload();
}

void SocialPagesStrip::reload()
{
    clearCards(cards_);
    const std::vector<socialpages::SocialPageSummary> pages = source_->joinedPages({});
    header_->setText(u"Trang thông tin & Fanpage (%1)"_s.arg(pages.size()));
    QPushButton* create = stripCard(u"Tạo Trang mới"_s, std::nullopt, {u"Công ty / Cộng đồng"_s}, this, u"add_circle"_s);
    create->setObjectName(u"createPageCard"_s);
    create->setStyleSheet(create->styleSheet().replace(u"#stripCard"_s, u"#createPageCard"_s));
    connect(create, &QPushButton::clicked, this, [this] { CreateSocialPageSheet::open(window(), services_, source_); });
    create_ = create;
    cards_->addWidget(create);
    for (const socialpages::SocialPageSummary& page : pages) {
        QPushButton* card = stripCard(page.name, page.avatarUrl,
            {socialpages::categoryLabel(page.config.category), u"%1 người theo dõi"_s.arg(page.memberCount)}, this);
        const QString roomId = page.roomId;
        const QString name = page.name;
        const std::optional<QString> avatar = page.avatarUrl;
        connect(card, &QPushButton::clicked, this,
                [this, roomId, name, avatar] { services_->openWall(this, roomId, name, avatar); });
        cards_->addWidget(card);
    }
    cards_->addStretch(1);
}

QString SocialPagesStrip::headerText() const
{
    return header_->text();
}

QStringList SocialPagesStrip::cardNames() const
{
    QStringList names;
    for (int i = 0; i < cards_->count(); ++i)
        if (QWidget* widget = cards_->itemAt(i)->widget(); widget && widget != create_)
            names << widget->accessibleName();
    return names;
}

JoinedGroupsStrip::JoinedGroupsStrip(std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , source_(std::move(source))
{
    setObjectName(u"JoinedGroupsStrip"_s);
    QPushButton* all = nullptr;
    stripFrame(this, header_, all, cards_, u"groups"_s, u"Xem tất cả"_s);
    connect(all, &QPushButton::clicked, this, [this] { SocialDirectorySheet::open(window(), services_, source_, 2); });
    if (services_->providers)
        services_->providers->listen(feedProvider, this, [this] { reload(); });
    reload();
}

void JoinedGroupsStrip::reload()
{
    clearCards(cards_);
    const std::vector<RoomInfo> groups = source_->joinedGroups({});
    hasGroups_ = !groups.empty();
    header_->setText(u"Truy cập nhanh Tường nhóm (%1)"_s.arg(groups.size()));
    for (const RoomInfo& room : groups) {
        QPushButton* card = stripCard(room.name, room.avatarUrl,
            {u"%1 thành viên"_s.arg(room.memberCount.value_or(0))}, this);
        const QString roomId = room.roomId;
        const QString name = room.name;
        const std::optional<QString> avatar = room.avatarUrl;
        connect(card, &QPushButton::clicked, this,
                [this, roomId, name, avatar] { services_->openWall(this, roomId, name, avatar); });
        cards_->addWidget(card);
    }
    cards_->addStretch(1);
    // Without group rooms the strip is not shown at all.
    setMaximumHeight(hasGroups_ ? QWIDGETSIZE_MAX : 0);
    setVisible(hasGroups_);
}

QString JoinedGroupsStrip::headerText() const
{
    return hasGroups_ ? header_->text() : QString();
}

QStringList JoinedGroupsStrip::cardNames() const
{
    QStringList names;
    for (int i = 0; i < cards_->count(); ++i)
        if (QWidget* widget = cards_->itemAt(i)->widget())
            names << widget->accessibleName();
    return names;
}

// -- the directory --

SocialDirectorySheet* SocialDirectorySheet::open(QWidget* context, std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, int initialTabIndex)
{
    DraggableSheet* sheet = openSocialSheet(context, 0.82, 0.50, 0.94);
    auto* content = new SocialDirectorySheet(context, std::move(services), std::move(source),
                                             std::clamp(initialTabIndex, 0, 2), sheet);
    sheet->setContent(content);
    content->firstLookup();
    return content;
}

SocialDirectorySheet::SocialDirectorySheet(QWidget* context, std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, int tab, DraggableSheet* sheet)
    : QWidget(sheet->content())
    , context_(context)
    , services_(std::move(services))
    , source_(std::move(source))
    , sheet_(sheet)
{
    setObjectName(u"SocialDirectorySheet"_s);
    colleagues_ = source_->knownColleagues({});
    pages_ = source_->joinedPages({});
    groups_ = source_->joinedGroups({});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 8);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(sheetTitle(u"Khám phá Đồng nghiệp, Trang & Tường nhóm"_s, this), 1);
    QPushButton* create = textButton(u"Tạo Trang"_s, this);
    create->setObjectName(u"directoryCreatePage"_s);
    const auto openCreate = [this] {
        QPointer<QWidget> context = context_;
        auto services = services_;
        auto source = source_;
        sheet_->dismiss();
        if (context)
            CreateSocialPageSheet::open(context, services, source);
    };
    connect(create, &QPushButton::clicked, this, openCreate);
    header->addWidget(create);
    header->addWidget(closeButton(sheet_, this));
    column->addLayout(header);
    search_ = makeSearchField(u"Tìm đồng nghiệp, Trang thông tin hoặc Tường nhóm..."_s, this);
    connect(search_, &QLineEdit::textChanged, this, &SocialDirectorySheet::search);
    column->addWidget(search_);
    tabs_ = new QTabBar(this);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    for (int i = 0; i < 3; ++i)
        tabs_->addTab(QString());
    column->addWidget(tabs_);
    pagesStack_ = new QStackedWidget(this);
    const QStringList emptyTexts{u"Không tìm thấy đồng nghiệp phù hợp"_s,
                                 u"Chưa có Trang (Page) nào. Bạn có thể tạo Trang đầu tiên cho Phòng ban, Dự án hoặc Cộng đồng!"_s,
                                 u"Bạn chưa tham gia nhóm trò chuyện nào"_s};
    for (int i = 0; i < 3; ++i) {
        auto* stack = new QStackedWidget(pagesStack_);
        models_[i] = new SocialRowModel(this);
        lists_[i] = createSocialRowList(*models_[i], delegates_[i], stack);
        auto* empty = new QWidget(stack);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch(1);
        if (i == 1) {
            auto* flag = new QLabel(empty);
            flag->setAlignment(Qt::AlignCenter);
            flag->setPixmap(glyphIcon(u"flag"_s, AppColors::primaryOf(WidgetTheme::of(this)), 56)
                                .pixmap(QSize(56, 56), devicePixelRatioF()));
            emptyColumn->addWidget(flag);
        }
        QLabel* note = centredNote(empty);
        note->setText(emptyTexts[i]);
        emptyColumn->addWidget(note);
        if (i == 1) {
            QPushButton* first = textButton(u"Tạo Trang mới"_s, empty);
            connect(first, &QPushButton::clicked, this, openCreate);
            emptyColumn->addWidget(first, 0, Qt::AlignHCenter);
        }
        emptyColumn->addStretch(1);
        stack->addWidget(lists_[i]);
        stack->addWidget(empty);
        empties_[i] = empty;
        tabStacks_[i] = stack;
        pagesStack_->addWidget(stack);
        const int tabIndex = i;
        connect(delegates_[i], &SocialRowDelegate::clicked, this,
                [this, tabIndex](const QString& key, SocialRowDelegate::Part, QPoint) { openRow(tabIndex, key); });
    }
    column->addWidget(pagesStack_, 1);
    connect(tabs_, &QTabBar::currentChanged, pagesStack_, &QStackedWidget::setCurrentIndex);
    tabs_->setCurrentIndex(tab);
    pagesStack_->setCurrentIndex(tab);
    applyLists();
}

int SocialDirectorySheet::currentTab() const
{
    return tabs_->currentIndex();
}

SocialRowModel* SocialDirectorySheet::model(int tab) const
{
    return models_[std::clamp(tab, 0, 2)];
}

QString SocialDirectorySheet::emptyText(int tab) const
{
    const int index = std::clamp(tab, 0, 2);
    if (models_[index]->rowCount() > 0)
        return {};
    auto* note = empties_[index]->findChild<QLabel*>(u"sheetEmpty"_s);
    return note ? note->text() : QString();
}

QString SocialDirectorySheet::serverPersonName(const MatrixProfile& person)
{
    const QString name = person.displayName.value_or(QString()).trimmed();
    if (!name.isEmpty() && !DisplayNameSanitizer::isRawOrInvalid(name))
        return name;
    QString local = person.userId.section(u':', 0, 0);
    if (local.startsWith(u'@'))
        local = local.mid(1);
    if (!local.isEmpty() && !DisplayNameSanitizer::isRawOrInvalid(local))
        return local;
    return u"Đồng nghiệp"_s;
}

void SocialDirectorySheet::applyLists(bool people, bool pages, bool groups)
{
    tabs_->setTabText(0, u"👤 Đồng nghiệp (%1)"_s.arg(colleagues_.size()));
    tabs_->setTabText(1, u"📄 Trang (%1)"_s.arg(pages_.size()));
    tabs_->setTabText(2, u"👥 Tường Nhóm (%1)"_s.arg(groups_.size()));
    // Only the lists that changed are rebuilt: a late page answer leaves 5,000 colleague rows alone.
    std::vector<SocialRow> personRows;
    personRows.reserve(people ? colleagues_.size() : 0);
    for (const MatrixProfile& person : people ? colleagues_ : std::vector<MatrixProfile>()) {
        SocialRow row;
        row.key = person.userId;
        row.avatarUrl = person.avatarUrl;
        row.title = person.displayName && !person.displayName->trimmed().isEmpty() ? *person.displayName
                                                                                    : u"Đồng nghiệp"_s;
        row.avatarName = row.title;
        row.subtitle = person.userId;
        row.trailingIcon = u"chevron_right"_s;
        personRows.push_back(std::move(row));
    }
    std::vector<SocialRow> pageRows;
    for (const socialpages::SocialPageSummary& page : pages ? pages_ : std::vector<socialpages::SocialPageSummary>()) {
        SocialRow row;
        row.key = page.roomId;
        row.avatarUrl = page.avatarUrl;
        row.title = page.name;
        row.avatarName = page.name;
        row.tag = page.isJoined ? QString() : u"Khám phá"_s;
        row.subtitle = pageLine(page);
        row.trailingIcon = u"flag"_s;
        pageRows.push_back(std::move(row));
    }
    std::vector<SocialRow> groupRows;
    for (const RoomInfo& room : groups ? groups_ : std::vector<RoomInfo>()) {
        SocialRow row;
        row.key = room.roomId;
        row.avatarUrl = room.avatarUrl;
        row.title = room.name;
        row.avatarName = room.name;
        row.subtitle = u"%1 thành viên • Nhấn để vào Tường Dadu vu nhóm"_s.arg(room.memberCount.value_or(0));
        row.trailingIcon = u"dynamic_feed"_s;
        groupRows.push_back(std::move(row));
    }
    if (people)
        models_[0]->set(std::move(personRows));
    if (pages)
        models_[1]->set(std::move(pageRows));
    if (groups)
        models_[2]->set(std::move(groupRows));
    for (int i = 0; i < 3; ++i)
        tabStacks_[i]->setCurrentWidget(models_[i]->rowCount() ? static_cast<QWidget*>(lists_[i]) : empties_[i]);
}

void SocialDirectorySheet::search(const QString& raw)
{
    text_ = raw.trimmed();
    colleagues_ = source_->knownColleagues(text_);
    pages_ = source_->joinedPages(text_);
    groups_ = source_->joinedGroups(text_);
    applyLists();
    lookUp(text_);
}

QCoro::Task<void> SocialDirectorySheet::firstLookup()
{
    QPointer<SocialDirectorySheet> self = this;
    std::shared_ptr<SocialDirectorySource> source = source_;
    std::vector<socialpages::SocialPageSummary> found;
    try {
        auto discovering = source->discoverPages(QString());
        found = co_await std::move(discovering);
    } catch (...) {
        co_return;
    }
    // Only while the sheet is open and nothing has been typed since.
    if (!self || self->sheet_->isDismissed() || !self->text_.isEmpty())
        co_return;
    self->pages_ = std::move(found);
    self->applyLists(false, true, false);
}

QCoro::Task<void> SocialDirectorySheet::lookUp(QString text)
{
    QPointer<SocialDirectorySheet> self = this;
    std::shared_ptr<SocialDirectorySource> source = source_;
    const auto current = [&self, &text] { return self && !self->sheet_->isDismissed() && self->text_ == text; };
    try {
        auto discovering = source->discoverPages(text);
        std::vector<socialpages::SocialPageSummary> found = co_await std::move(discovering);
        if (current()) {
            self->pages_ = std::move(found);
            self->applyLists(false, true, false);
        }
    } catch (...) {
        // The local list stays.
    }
    if (text.size() < 2 || !current())
        co_return;
    try {
        auto searching = source->searchUsers(text);
        const QList<MatrixProfile> server = co_await std::move(searching);
        if (!current())
            co_return;
        const QString viewer = source->viewerId();
        std::vector<MatrixProfile> merged;
        QSet<QString> seen;
        for (MatrixProfile& person : source->knownColleagues(text)) {
            if (person.userId.isEmpty() || seen.contains(person.userId))
                continue;
            seen.insert(person.userId);
            merged.push_back(std::move(person));
        }
        for (const MatrixProfile& person : server) {
            if (person.userId.isEmpty() || person.userId == viewer || seen.contains(person.userId))
                continue;
            seen.insert(person.userId);
            MatrixProfile listed = person;
            listed.displayName = serverPersonName(person);
            merged.push_back(std::move(listed));
        }
        self->colleagues_ = std::move(merged);
        self->applyLists(true, false, false);
    } catch (...) {
        // The local list stays.
    }
}

void SocialDirectorySheet::openRow(int tab, const QString& key)
{
    QPointer<QWidget> context = context_;
    std::shared_ptr<SocialWallServices> services = services_;
    if (tab == 0) {
        sheet_->dismiss();
        if (context)
            services->openProfile(context, key);
        return;
    }
    if (tab == 1) {
        for (const socialpages::SocialPageSummary& page : pages_)
            if (page.roomId == key) {
                openPage(page);
                return;
            }
        return;
    }
    for (const RoomInfo& room : groups_)
        if (room.roomId == key) {
            const QString name = room.name;
            const std::optional<QString> avatar = room.avatarUrl;
            sheet_->dismiss();
            if (context)
                services->openWall(context, key, name, avatar);
            return;
        }
}

QCoro::Task<void> SocialDirectorySheet::openPage(socialpages::SocialPageSummary page)
{
    QPointer<QWidget> context = context_;
    std::shared_ptr<SocialWallServices> services = services_;
    std::shared_ptr<SocialDirectorySource> source = source_;
    sheet_->dismiss();
    if (!page.isJoined) {
        // A failed join opens the wall all the same.
        try {
            auto joining = source->followOrJoinPage(page.roomId);
            co_await std::move(joining);
        } catch (...) {
        }
    }
    if (context)
        services->openWall(context, page.roomId, page.name, page.avatarUrl);
}

// -- page creation --

CreateSocialPageSheet* CreateSocialPageSheet::open(QWidget* context, std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source)
{
    DraggableSheet* sheet = openSocialSheet(context, 0.88, 0.60, 0.95);
    auto* content = new CreateSocialPageSheet(context, std::move(services), std::move(source), sheet);
    sheet->setContent(content);
    return content;
}

CreateSocialPageSheet::CreateSocialPageSheet(QWidget* context, std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, DraggableSheet* sheet)
    : QWidget(sheet->content())
    , context_(context)
    , services_(std::move(services))
    , source_(std::move(source))
    , sheet_(sheet)
{
    setObjectName(u"CreateSocialPageSheet"_s);
    colleagues_ = source_->knownColleagues({});
    const AppThemeData theme = WidgetTheme::of(context);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 4, 12, 0);
    auto* flag = new QLabel(this);
    flag->setPixmap(glyphIcon(u"flag"_s, primary, 26).pixmap(QSize(26, 26), devicePixelRatioF()));
    header->addWidget(flag, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->addWidget(sheetTitle(u"Tạo Trang (Page) mới"_s, this));
    QLabel* subtitle = WidgetTheme::plainLabel(
        u"Bất kỳ nhân viên nào cũng có thể tạo Trang thông tin, Phòng ban hoặc Cộng đồng (tách biệt với danh sách Chat)"_s,
        QFont::Normal, 12.5, muted, this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    header->addWidget(closeButton(sheet_, this), 0, Qt::AlignTop);
    outer->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(18, 8, 18, 8);
    column->setSpacing(8);
    const QString fieldStyle = u"border: 1px solid %1; border-radius: 10px; padding: 8px 10px; background: transparent; color: %2;"_s
                                   .arg(AppColors::border(theme).name(), text.name());
    const auto label = [&](const QString& caption) {
        QLabel* widget = WidgetTheme::plainLabel(caption, QFont::Bold, 13.5, text, inner);
        column->addWidget(widget);
        return widget;
    };
    label(u"Tên Trang (bắt buộc) *"_s);
    name_ = new QLineEdit(inner);
    name_->setObjectName(u"createPageName"_s);
    name_->setPlaceholderText(u"VD: Thông báo Nhân sự QVR, CLB Chạy bộ, Dự án AI..."_s);
    name_->setStyleSheet(u"QLineEdit { "_s + fieldStyle + u" }"_s);
    column->addWidget(name_);
    label(u"Mô tả giới thiệu Trang"_s);
    description_ = new QTextEdit(inner);
    description_->setAcceptRichText(false);
    description_->setPlaceholderText(u"Giới thiệu mục đích hoạt động hoặc nội dung chính của Trang..."_s);
    description_->setFixedHeight(QFontMetrics(description_->font()).lineSpacing() * 2 + 22);
    description_->setStyleSheet(u"QTextEdit { "_s + fieldStyle + u" }"_s);
    column->addWidget(description_);

    label(u"1. Phân loại Trang"_s);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& value : {u"COMPANY"_s, u"ANNOUNCEMENT"_s, u"COMMUNITY"_s, u"PROJECT"_s}) {
        auto* chip = new QPushButton(buttonText(socialpages::categoryLabel(value)), inner);
        chip->setProperty("category", value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(WidgetTheme::font(QFont::Medium, 12.5));
        chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 15px; padding: 5px 10px; color: %2; background: transparent; }"
                            u"QPushButton:checked { background: %3; border-color: %3; color: white; }"_s
                                .arg(AppColors::border(theme).name(), text.name(), primary.name()));
        connect(chip, &QPushButton::clicked, this, [this, value] { chooseCategory(value); });
        chips_.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    label(u"2. Chế độ hiển thị (Quyền truy cập)"_s);
    auto* publicRow = new QHBoxLayout;
    auto* publicText = new QVBoxLayout;
    publicTitle_ = WidgetTheme::plainLabel(QString(), QFont::DemiBold, 13.5, text, inner);
    publicLine_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 12.5, muted, inner);
    publicLine_->setWordWrap(true);
    publicText->addWidget(publicTitle_);
    publicText->addWidget(publicLine_);
    publicRow->addLayout(publicText, 1);
    publicSwitch_ = themedSwitch(inner);
    connect(publicSwitch_, &QAbstractButton::toggled, this, &CreateSocialPageSheet::setPublic);
    publicRow->addWidget(publicSwitch_);
    column->addLayout(publicRow);

    label(u"3. Chế độ đăng bài trên Trang"_s);
    auto* group = new QButtonGroup(this);
    const auto radio = [&](const QString& title, const QString& detail) {
        auto* button = new QRadioButton(buttonText(title), inner);
        button->setFont(WidgetTheme::font(QFont::DemiBold, 13.5));
        group->addButton(button);
        column->addWidget(button);
        QLabel* line = WidgetTheme::plainLabel(detail, QFont::Normal, 12.5, muted, inner);
        line->setWordWrap(true);
        line->setContentsMargins(26, 0, 0, 4);
        column->addWidget(line);
        return button;
    };
    adminsOnly_ = radio(u"📢 Chỉ Quản trị viên & Biên tập viên được đăng bài"_s,
                        u"Chuẩn Fanpage / Kênh thông báo chính thức (thành viên khác chỉ xem, thả tim & bình luận)"_s);
    allMembers_ = radio(u"💬 Tất cả thành viên đều được đăng bài"_s,
                        u"Chuẩn Trang cộng đồng mở để mọi người cùng chia sẻ bài viết"_s);
    connect(adminsOnly_, &QRadioButton::clicked, this, [this] { setPostingMode(u"ADMINS_ONLY"_s); });
    connect(allMembers_, &QRadioButton::clicked, this, [this] { setPostingMode(u"ALL_MEMBERS"_s); });
    auto* commentsRow = new QHBoxLayout;
    commentsRow->addWidget(WidgetTheme::plainLabel(u"💬 Cho phép thành viên bình luận dưới bài viết"_s, QFont::DemiBold,
                                                   13.5, text, inner), 1);
    commentsSwitch_ = themedSwitch(inner);
    connect(commentsSwitch_, &QAbstractButton::toggled, this, &CreateSocialPageSheet::setCommentsAllowed);
    commentsRow->addWidget(commentsSwitch_);
    column->addLayout(commentsRow);

    auto* inviteHead = new QHBoxLayout;
    inviteHead->addWidget(WidgetTheme::plainLabel(u"4. Mời thành viên & Cấp quyền Biên tập viên (tùy chọn)"_s,
                                                  QFont::Bold, 13.5, text, inner), 1);
    selected_ = WidgetTheme::plainLabel(QString(), QFont::DemiBold, 12.5, primary, inner);
    inviteHead->addWidget(selected_);
    column->addLayout(inviteHead);
    memberSearch_ = makeSearchField(u"Tìm đồng nghiệp để mời hoặc chọn làm Biên tập viên..."_s, inner);
    connect(memberSearch_, &QLineEdit::textChanged, this, [this] { applyChoices(); });
    column->addWidget(memberSearch_);
    auto* box = new QStackedWidget(inner);
    box->setFixedHeight(200);
    model_ = new SocialRowModel(this);
    list_ = createSocialRowList(*model_, delegate_, box);
    empty_ = centredNote(box);
    empty_->setText(u"Không tìm thấy đồng nghiệp phù hợp"_s);
    box->addWidget(list_);
    box->addWidget(empty_);
    column->addWidget(box);
    connect(delegate_, &SocialRowDelegate::clicked, this,
            [this](const QString& userId, SocialRowDelegate::Part part, QPoint) {
                if (part == SocialRowDelegate::Part::chip)
                    toggleEditor(userId);
                else
                    toggleInvitee(userId);
            });
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    submit_ = wideButton(u"Tạo Trang ngay"_s, u"rocket_launch"_s, this);
    submit_->setObjectName(u"createPageSubmit"_s);
    auto* submitRow = new QHBoxLayout;
    submitRow->setContentsMargins(18, 6, 18, 0);
    submitRow->addWidget(submit_);
    outer->addLayout(submitRow);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    applyChoices();
}

void CreateSocialPageSheet::applyChoices()
{
    for (QPushButton* chip : chips_)
        chip->setChecked(chip->property("category").toString() == category_);
    {
        const QSignalBlocker blockPublic(publicSwitch_);
        publicSwitch_->setChecked(public_);
        const QSignalBlocker blockComments(commentsSwitch_);
        commentsSwitch_->setChecked(comments_);
    }
    publicTitle_->setText(public_ ? u"🌐 Công khai toàn công ty"_s : u"🔒 Nội bộ (Chỉ thành viên được mời)"_s);
    publicLine_->setText(public_ ? u"Mọi đồng nghiệp có thể tìm thấy, theo dõi Trang và xem bài đăng trên Bảng tin Công ty"_s
                                 : u"Chỉ những thành viên được mời vào Trang mới xem được bài viết"_s);
    adminsOnly_->setChecked(posting_ == u"ADMINS_ONLY"_s);
    allMembers_->setChecked(posting_ == u"ALL_MEMBERS"_s);
    selected_->setText(selectedCountText());
    std::vector<SocialRow> rows;
    const QString needle = memberSearch_->text().trimmed().toLower();
    for (const MatrixProfile& person : colleagues_) {
        const QString name = person.displayName && !person.displayName->trimmed().isEmpty() ? *person.displayName
                                                                                            : u"Đồng nghiệp"_s;
        if (!needle.isEmpty() && !person.displayName.value_or(QString()).toLower().contains(needle)
            && !person.userId.toLower().contains(needle))
            continue;
        SocialRow row;
        row.key = person.userId;
        row.avatarUrl = person.avatarUrl;
        row.title = name;
        row.avatarName = name;
        row.subtitle = person.userId;
        row.checked = invitees_.contains(person.userId);
        if (*row.checked) {
            row.chipSelected = editors_.contains(person.userId);
            row.chip = row.chipSelected ? u"🛡️ Biên tập viên"_s : u"Thành viên"_s;
        }
        rows.push_back(std::move(row));
    }
    model_->set(std::move(rows));
    static_cast<QStackedWidget*>(list_->parentWidget())->setCurrentWidget(model_->rowCount() ? static_cast<QWidget*>(list_) : empty_);
    submit_->setEnabled(!submitting_);
    submit_->setText(submitting_ ? u"Đang khởi tạo Trang..."_s : u"Tạo Trang ngay"_s);
    submit_->setIcon(submitting_ ? QIcon() : glyphIcon(u"rocket_launch"_s, Qt::white, 18));
}

void CreateSocialPageSheet::chooseCategory(const QString& category)
{
    category_ = category;
    if (category == u"COMMUNITY"_s)
        posting_ = u"ALL_MEMBERS"_s;
    else if (category == u"ANNOUNCEMENT"_s)
        posting_ = u"ADMINS_ONLY"_s;
    applyChoices();
}

void CreateSocialPageSheet::setPostingMode(const QString& mode)
{
    posting_ = mode;
    applyChoices();
}

void CreateSocialPageSheet::setPublic(bool on)
{
    public_ = on;
    applyChoices();
}

void CreateSocialPageSheet::setCommentsAllowed(bool on)
{
    comments_ = on;
    applyChoices();
}

void CreateSocialPageSheet::toggleInvitee(const QString& userId)
{
    if (invitees_.contains(userId)) {
        invitees_.removeAll(userId);
        editors_.removeAll(userId);
    } else {
        invitees_.append(userId);
    }
    applyChoices();
}

void CreateSocialPageSheet::toggleEditor(const QString& userId)
{
    if (!invitees_.contains(userId))
        return;
    if (editors_.contains(userId))
        editors_.removeAll(userId);
    else
        editors_.append(userId);
    applyChoices();
}

QString CreateSocialPageSheet::selectedCountText() const
{
    return invitees_.isEmpty() ? QString() : u"Đã chọn %1"_s.arg(invitees_.size());
}

QCoro::Task<void> CreateSocialPageSheet::submit()
{
    if (submitting_)
        co_return;
    QPointer<CreateSocialPageSheet> self = this;
    QPointer<QWidget> context = context_;
    QPointer<DraggableSheet> sheet = sheet_;
    std::shared_ptr<SocialWallServices> services = services_;
    std::shared_ptr<SocialDirectorySource> source = source_;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        if (context)
            SnackBarOverlay::show(context, u"Vui lòng nhập tên Trang trước khi tạo"_s, kDirectorySnackMs);
        co_return;
    }
    submitting_ = true;
    applyChoices();
    MatrixSocialService::NewSocialPage page;
    page.name = name;
    page.topic = description_->toPlainText().trimmed();
    page.category = category_;
    page.visibilityMode = public_ ? u"PUBLIC"_s : u"PRIVATE"_s;
    page.postingMode = posting_;
    page.allowComments = comments_;
    page.memberUserIds = invitees_;
    page.editorUserIds = editors_;
    QString failure;
    QString roomId;
    try {
        auto creating = source->createPage(std::move(page));
        roomId = co_await std::move(creating);
    } catch (const std::exception& error) {
        failure = socialErrorText(error);
    }
    if (!failure.isEmpty()) {
        if (self) {
            self->submitting_ = false;
            self->applyChoices();
        }
        if (context)
            SnackBarOverlay::show(context, u"Không thể tạo Trang: "_s + failure, kDirectorySnackMs);
        co_return;
    }
    // Closed meanwhile: the page exists, nothing is shown.
    if (!sheet || sheet->isDismissed())
        co_return;
    sheet->dismiss();
    if (!context)
        co_return;
    SnackBarOverlay::show(context, u"🎉 Đã tạo Trang \""_s + name + u"\" thành công!"_s, kDirectorySnackMs);
    services->openWall(context, roomId, name, std::nullopt);
}

} // namespace zv
