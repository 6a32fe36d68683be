#include "features/workspace_rail/web_navigation_rail.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/accounts/matrix_account_session.h"
#include "core/matrix/server/error_description.h"
#include "core/theme/app_colors.h"
#include "features/workspace_rail/create_space_dialogs.h"
#include "features/workspace_rail/rail_buttons.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace rail_icon {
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
constexpr char16_t callHistory = 0xe0b0;
} // namespace icon

const QColor kFeedRed(0xEF, 0x44, 0x44);

class RailDivider : public QWidget
{
public:
    explicit RailDivider(QWidget* parent) : QWidget(parent) { setFixedSize(WebNavigationRail::kWidth, 13); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = Qt::white;
        line.setAlphaF(0.14);
        painter.fillRect(QRectF(16, 6, width() - 32, 1), line);
    }
};

} // namespace

WebNavigationRail::WebNavigationRail(platform::state::ProviderContainer& providers, WorkspaceRailServices& services,
                                     FeedBadgeSource* feed, RailInputs inputs, QWidget* parent)
    : QWidget(parent), providers_(providers), services_(&services), feed_(feed), inputs_(std::move(inputs))
{
    setObjectName(u"WebNavigationRail"_s);
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    texts_ = RailTexts::of(providers_.read(l10nProvider));
    build();
    refreshTexts();
    refreshSelection();
    rebuildSpaces();
    refreshBadges();
    refreshProfile();
    providers_.listen(l10nProvider, this, [this] {
        texts_ = RailTexts::of(providers_.read(l10nProvider));
        refreshTexts();
        rebuildSpaces();
    });
    connect(services_, &WorkspaceRailServices::roomsChanged, this, [this] {
        rebuildSpaces();
        refreshBadges();
    });
    connect(services_, &WorkspaceRailServices::signedIn, this, [this] { loadProfile(); });
    connect(services_, &WorkspaceRailServices::ownProfileChanged, this, [this] { loadProfile(); });
    connect(services_, &WorkspaceRailServices::officeChanged, this, [this] {
        office_->setVisible(services_ && services_->officeAvailable());
    });
    if (feed_)
        connect(feed_, &FeedBadgeSource::changed, this, &WebNavigationRail::refreshBadges);
    loadProfile();
}

WebNavigationRail::~WebNavigationRail() = default;

RailItemButton* WebNavigationRail::itemFor(WebNavSection section) const
{
    const qsizetype index = itemSections_.indexOf(section);
    return index < 0 ? nullptr : items_.at(index);
}

RailItemButton* WebNavigationRail::addItem(QVBoxLayout* column, WebNavSection section, char16_t glyph)
{
    auto* button = new RailItemButton(glyph, this);
    button->setObjectName(u"rail-"_s + toString(section));
    connect(button, &QAbstractButton::clicked, this, [this, section] { choose(section); });
    items_.append(button);
    itemSections_.append(section);
    column->addWidget(button);
    return button;
}

void WebNavigationRail::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 10);
    column->setSpacing(2);

    avatar_ = new RailAvatarButton(this);
    avatar_->setObjectName(u"rail-avatar"_s);
    connect(avatar_, &QAbstractButton::clicked, this, [this] {
        if (inputs_.onSectionChanged)
            inputs_.onSectionChanged(WebNavSection::profile);
    });
    connect(avatar_, &RailAvatarButton::secondaryClicked, this, [this] {
        if (services_)
            services_->showAccountSwitcher(this);
    });
    column->addWidget(avatar_);
    chip_ = new RailGlyphButton(RailGlyphButton::Shape::chip, this);
    chip_->setObjectName(u"rail-account-chip"_s);
    chip_->setToolTip(QString::fromUtf8(kSwitchAccountTooltip));
    chip_->setAccessibleName(QString::fromUtf8(kSwitchAccountTooltip));
    connect(chip_, &QAbstractButton::clicked, this, [this] {
        if (services_)
            services_->showAccountSwitcher(this);
    });
    column->addWidget(chip_);
    column->addWidget(new RailDivider(this));

    addItem(column, WebNavSection::allChats, rail_icon::chatBubble);
    addItem(column, WebNavSection::directMessages, rail_icon::person);
    addItem(column, WebNavSection::groups, rail_icon::groups);
    addItem(column, WebNavSection::feed, rail_icon::feed);
    column->addWidget(new RailDivider(this));

    // The spaces take the remaining height and scroll.
    auto* scroll = new QScrollArea(this);
    spaceScroll_ = scroll;
    scroll->setObjectName(u"rail-spaces"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    spaceColumn_ = new QWidget;
    spaceColumn_->setAutoFillBackground(false);
    spaceLayout_ = new QVBoxLayout(spaceColumn_);
    spaceLayout_->setContentsMargins(0, 4, 0, 4);
    spaceLayout_->setSpacing(2);
    createSpace_ = new RailGlyphButton(RailGlyphButton::Shape::plusCircle, spaceColumn_);
    createSpace_->setObjectName(u"rail-create-space"_s);
    connect(createSpace_, &QAbstractButton::clicked, this, [this] { showCreateSpaceDialog(); });
    spaceLayout_->addWidget(createSpace_);
    spaceLayout_->addStretch(1);
    scroll->setWidget(spaceColumn_);
    // The rail's own colour shows through (setWidget turns the column's background on).
    spaceColumn_->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(new RailDivider(this));

    addItem(column, WebNavSection::aiAssistant, rail_icon::sparkle);
    office_ = new RailItemButton(rail_icon::briefcase, this);
    office_->setObjectName(u"rail-office"_s);
    office_->setVisible(services_ && services_->officeAvailable());
    connect(office_, &QAbstractButton::clicked, this, [this] {
        if (services_)
            services_->goToOffice(this);
    });
    column->addWidget(office_);
    addItem(column, WebNavSection::contacts, rail_icon::contacts);
    // Calls have no section of their own: their history stays reachable from here.
    callHistory_ = new RailItemButton(rail_icon::callHistory, this);
    callHistory_->setObjectName(u"rail-call-history"_s);
    callHistory_->setVisible(services_ && services_->canOpenLocations());
    connect(callHistory_, &QAbstractButton::clicked, this, [this] {
        if (services_)
            services_->openLocation(u"/calls/history"_s);
    });
    column->addWidget(callHistory_);
    addItem(column, WebNavSection::discover, rail_icon::explore);
    addItem(column, WebNavSection::profile, rail_icon::accountCircle);
    addItem(column, WebNavSection::settings, rail_icon::settings);
}

void WebNavigationRail::refreshTexts()
{
    const auto label = [this](WebNavSection section, const QString& text) {
        itemFor(section)->setLabel(text, texts_.badgeSuffix);
    };
    label(WebNavSection::allChats, texts_.allChats);
    label(WebNavSection::directMessages, texts_.directMessages);
    label(WebNavSection::groups, texts_.groups);
    label(WebNavSection::feed, texts_.feed);
    label(WebNavSection::aiAssistant, texts_.aiAssistant);
    label(WebNavSection::contacts, texts_.contacts);
    label(WebNavSection::discover, texts_.discover);
    label(WebNavSection::profile, texts_.profile);
    label(WebNavSection::settings, texts_.settings);
    office_->setLabel(texts_.office, texts_.badgeSuffix);
    callHistory_->setLabel(QString::fromUtf8(kCallHistoryLabel), texts_.badgeSuffix);
    createSpace_->setToolTip(texts_.createSpace);
    createSpace_->setAccessibleName(texts_.createSpace);
    refreshProfile();
}

void WebNavigationRail::refreshSelection()
{
    const bool noSpace = !inputs_.activeSpaceId.has_value();
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const WebNavSection section = itemSections_.at(i);
        const bool selected = section == inputs_.activeSection && (!isChatSection(section) || noSpace);
        items_.at(i)->setSelectedLook(selected);
    }
    avatar_->setRingActive(inputs_.activeSection == WebNavSection::profile);
}

void WebNavigationRail::refreshBadges()
{
    badges_ = services_ ? RailBadges::from(services_->rooms()) : RailBadges{};
    const auto set = [this](WebNavSection section, int count, std::optional<QColor> color = std::nullopt) {
        itemFor(section)->setBadge(count, color, texts_.badgeSuffix);
    };
    set(WebNavSection::allChats, badges_.total);
    set(WebNavSection::directMessages, badges_.direct);
    set(WebNavSection::groups, badges_.groups);
    set(WebNavSection::contacts, badges_.invitations);
    const SocialFeedBadges feed = feed_ ? feed_->state() : SocialFeedBadges{};
    set(WebNavSection::feed, feed.unreadNotificationsCount,
        feed.hasUnreadFeedContent ? std::optional<QColor>(kFeedRed) : std::nullopt);
    for (SpaceButton* button : spaceButtons_)
        button->setBadge(services_ ? badges_.forSpace(services_->roomsInSpace(button->spaceId())) : 0);
}

void WebNavigationRail::rebuildSpaces()
{
    const QList<RailSpace> spaces = services_ ? services_->spaces() : QList<RailSpace>();
    // Most syncs change no space: the buttons stay (and keep their hover); only their badges follow.
    if (spacesShown_ && *spacesShown_ == spaces && spaceTooltipPrefix_ == texts_.spaceTooltipPrefix)
        return;
    spacesShown_ = spaces;
    spaceTooltipPrefix_ = texts_.spaceTooltipPrefix;
    qDeleteAll(spaceButtons_);
    spaceButtons_.clear();
    int index = 0;
    for (const RailSpace& space : spaces) {
        auto* button = new SpaceButton(space.id, space.name, spaceColumn_);
        button->setObjectName(u"rail-space"_s);
        button->setToolTip(texts_.spaceTooltipPrefix + space.name);
        button->setSelectedLook(inputs_.activeSpaceId == space.id);
        button->setBadge(badges_.forSpace(services_->roomsInSpace(space.id)));
        const QString id = space.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { chooseSpace(id); });
        spaceLayout_->insertWidget(index++, button);
        spaceButtons_.append(button);
        if (button->isSelectedLook())
            QTimer::singleShot(0, button, [this, button] { spaceScroll_->ensureWidgetVisible(button); });
    }
}

QString WebNavigationRail::displayName() const
{
    if (profile_ && profile_->displayName && !profile_->displayName->isEmpty())
        return *profile_->displayName;
    const std::optional<QString> userId = services_ ? services_->currentUserId() : std::nullopt;
    return userId ? MatrixAccountSession::localPartOf(*userId) : QString();
}

void WebNavigationRail::refreshProfile()
{
    const QString name = displayName();
    avatar_->avatar()->setName(name);
    avatar_->avatar()->setAvatarUrl(profile_ ? profile_->avatarUrl : std::nullopt);
    avatar_->setToolTip(name + texts_.avatarTooltipSuffix);
    avatar_->setAccessibleName(name);
}

QCoro::Task<void> WebNavigationRail::loadProfile()
{
    QPointer<WebNavigationRail> self(this);
    QPointer<WorkspaceRailServices> services = services_;
    if (!services)
        co_return;
    std::optional<RailProfile> loaded;
    try {
        auto loading = services->currentUserProfile();
        loaded = co_await std::move(loading);
    } catch (...) {
        // A profile that cannot be read leaves the name taken from the user id.
    }
    if (!self || !loaded)
        co_return;
    profile_ = std::move(loaded);
    refreshProfile();
}

void WebNavigationRail::choose(WebNavSection section)
{
    const bool clearsSpace = isChatSection(section) || section == WebNavSection::feed;
    if (clearsSpace && inputs_.onSpaceSelected)
        inputs_.onSpaceSelected(std::nullopt);
    if (section == WebNavSection::feed && feed_)
        feed_->markFeedAsSeen();
    if (inputs_.onSectionChanged)
        inputs_.onSectionChanged(section);
}

void WebNavigationRail::chooseSpace(const QString& spaceId)
{
    if (inputs_.onSpaceSelected)
        inputs_.onSpaceSelected(spaceId);
    if (inputs_.onSectionChanged)
        inputs_.onSectionChanged(WebNavSection::allChats);
}

CreateSpaceDialog* WebNavigationRail::showCreateSpaceDialog()
{
    auto* dialog = new CreateSpaceDialog(texts_, this);
    connect(dialog, &CreateSpaceDialog::kindChosen, this, [this](bool isPublic) { showSpaceDetailsForm(isPublic); });
    connect(dialog, &CreateSpaceDialog::searchChosen, this, [this] {
        if (inputs_.onSectionChanged)
            inputs_.onSectionChanged(WebNavSection::discover);
    });
    dialog->open();
    return dialog;
}

SpaceDetailsForm* WebNavigationRail::showSpaceDetailsForm(bool isPublic)
{
    auto* form = new SpaceDetailsForm(texts_, isPublic, this);
    QPointer<SpaceDetailsForm> guarded(form);
    connect(form, &SpaceDetailsForm::createRequested, this, [this, guarded] { createSpace(guarded); });
    form->open();
    return form;
}

QCoro::Task<void> WebNavigationRail::createSpace(QPointer<SpaceDetailsForm> form)
{
    if (!form || form->isCreating())
        co_return;
    const QString name = form->trimmedName();
    if (name.isEmpty())
        co_return;
    const QString topic = form->trimmedTopic();
    const bool isPublic = form->isPublic();
    QPointer<WebNavigationRail> self(this);
    QPointer<QWidget> page = window();
    QPointer<WorkspaceRailServices> services = services_;
    const RailInputs inputs = inputs_;
    form->setCreating(true);
    try {
        std::optional<QString> roomId;
        if (services) {
            auto creating = services->createSpace(isPublic, name, topic);
            roomId = co_await std::move(creating);
        }
        if (form)
            form->accept();
        if (roomId) {
            if (inputs.onSpaceSelected)
                inputs.onSpaceSelected(*roomId);
            if (inputs.onSectionChanged)
                inputs.onSectionChanged(WebNavSection::allChats);
        }
        if (self) {
            self->rebuildSpaces();
            self->refreshBadges();
        }
    } catch (...) {
        const QString error = server_detail::errorText(std::current_exception());
        if (form)
            form->setCreating(false);
        if (page)
            SnackBarOverlay::show(page, QString::fromUtf8(kCreateSpaceErrorPrefix) + error);
    }
}

void WebNavigationRail::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void WebNavigationRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), WidgetTheme::isDark(this) ? AppColors::background(theme) : AppColors::primaryHoverOf(theme));
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), AppColors::border(theme));
}

} // namespace zv
