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

} // namespace zv
