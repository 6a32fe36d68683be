#include "features/create_group/create_group_screen.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/media_saver/snack_bar_host.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/create_group/create_group_rules.h"
#include "features/create_group/create_group_widgets.h"
#include "features/create_group/group_candidate_list.h"
#include "platform/async/background.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

constexpr int kMaxColumnWidth = 680;
constexpr auto kSearchDebounce = 350ms;
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kGreen(0x2E, 0x7D, 0x32);


QString defaultImageChoice(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, u"Chọn ảnh đại diện nhóm"_s,
                                        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                        u"Ảnh (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.heic)"_s);
}

// A rounded panel on the theme's surface colour.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.setBrush(AppColors::surface(theme));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// A chosen member: a small avatar, the shown name and a delete mark, on an accent tint.
class MemberChip : public QWidget
{
public:
    MemberChip(const MatrixProfile& profile, std::function<void()> remove, QWidget* parent) : QWidget(parent)
    {
        const AppThemeData theme = WidgetTheme::of(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(6);
        auto* avatar = new VanuAvatar(22, this);
        avatar->setAvatarUrl(profile.avatarUrl);
        avatar->setName(shownProfileName(profile));
        row->addWidget(avatar);
        auto* name = new ThemedLabel(QString(), 500, 13, ThemedLabel::Role::text, this);
        name->setTextFormat(Qt::PlainText);
        name->setText(shownProfileName(profile));
        row->addWidget(name);
        remove_ = new QToolButton(this);
        remove_->setAutoRaise(true);
        remove_->setIcon(glyphIcon(u"cancel"_s, AppColors::textSecondary(theme), 18));
        remove_->setIconSize(QSize(18, 18));
        remove_->setToolTip(u"Bỏ chọn"_s);
        remove_->setCursor(Qt::PointingHandCursor);
        // Queued: removing the member rebuilds the chips, this one included.
        QObject::connect(remove_, &QToolButton::clicked, this, std::move(remove), Qt::QueuedConnection);
        row->addWidget(remove_);
    }

    QAbstractButton* removeButton() const { return remove_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        QColor fill = AppColors::primaryOf(theme);
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QToolButton* remove_ = nullptr;
};

QLabel* iconLabel(const QString& ligature, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(glyphIcon(ligature, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A label in the theme's colours that never reads its text as markup (it may hold what users typed).
ThemedLabel* plainLabel(const QString& text, int weight, double size, ThemedLabel::Role role, QWidget* parent)
{
    auto* label = new ThemedLabel(QString(), weight, size, role, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QToolButton* textButton(const QString& ligature, const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    button->setFont(WidgetTheme::font(600, 13));
    if (!ligature.isEmpty()) {
        button->setIcon(glyphIcon(ligature, color, 18));
        button->setIconSize(QSize(18, 18));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setStyleSheet(u"QToolButton { color: %1; border: none; padding: 2px 6px; }"_s.arg(color.name()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CreateGroupScreen::CreateGroupScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                     QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , chooseImage_(defaultImageChoice)
{
    setObjectName(u"CreateGroupScreen"_s);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background(WidgetTheme::of(this)));
    setPalette(background);

    MatrixProfileService::Dependencies dependencies;
    dependencies.session = std::make_shared<ProviderProfileSession>(providers_);
    profiles_ = std::make_shared<MatrixProfileService>(std::move(dependencies));

    searchDebounce_.setSingleShot(true);
    searchDebounce_.setInterval(kSearchDebounce);
    connect(&searchDebounce_, &QTimer::timeout, this, [this] { performSearch(pendingQuery_); });

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget(this);
    columnWidget->setMaximumWidth(kMaxColumnWidth);
    outer->addStretch(0);
    outer->addWidget(columnWidget, 1);
    outer->addStretch(0);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    column->addWidget(buildDetailsCard());
    column->addWidget(buildSelectedBar());
    column->addWidget(buildSearchBar());
    column->addWidget(buildCandidates(), 1);

    fab_ = new PillButton(u"group_add"_s, u"Tạo nhóm"_s, 48, true, this);
    connect(fab_, &QAbstractButton::clicked, this, [this] { createGroup(); });

    connect(nameEdit(), &QLineEdit::textChanged, this, &CreateGroupScreen::onFormChanged);
    connect(searchEdit(), &QLineEdit::textChanged, this, &CreateGroupScreen::onSearchChanged);
    try {
        providers_.listen(companyDirectoryProvider, this, [this] { refreshCandidates(); });
    } catch (const std::exception& error) {
        AppLogService::info(u"Company directory unavailable: "_s + QString::fromUtf8(error.what()), u"GROUP"_s);
    }
    setPublic(false);
    refreshSelection();
    refreshCandidates();
    onFormChanged();
}

CreateGroupScreen::~CreateGroupScreen() = default;

QWidget* CreateGroupScreen::buildHeader()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* back = new GlyphButton(glyph::arrowBack, u"Quay lại"_s, header);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (router_)
            platform::router::popOrGo(*router_, u"/"_s);
    });
    back_ = back;
    row->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(u"Tạo nhóm trò chuyện mới"_s, 700, 19, ThemedLabel::Role::text, header));
    subtitle_ = plainLabel(QString(), 400, 13, ThemedLabel::Role::muted, header);
    titles->addWidget(subtitle_);
    row->addLayout(titles, 1);
    create_ = new PillButton(u"check"_s, u"Tạo nhóm"_s, 40, false, header);
    connect(create_, &QAbstractButton::clicked, this, [this] { createGroup(); });
    row->addWidget(create_);
    return header;
}

QWidget* CreateGroupScreen::buildDetailsCard()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* card = new Card(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* avatarBox = new QWidget(card);
    avatarBox->setFixedSize(66, 66);
    avatar_ = new GroupAvatarButton(60, avatarBox);
    avatar_->move(0, 6);
    avatar_->setToolTip(u"Nhấn để chọn ảnh đại diện nhóm"_s);
    avatar_->setAccessibleName(u"Nhấn để chọn ảnh đại diện nhóm"_s);
    connect(avatar_, &QAbstractButton::clicked, this, [this] { pickGroupAvatar(); });
    auto* remove = new RemoveBadgeButton(avatarBox);
    remove->move(44, 0);
    remove->hide();
    connect(remove, &QAbstractButton::clicked, this, [this] {
        avatarBytes_.reset();
        avatarFileName_.reset();
        avatar_->setImageBytes({});
        removeAvatar_->hide();
    });
    removeAvatar_ = remove;
    top->addWidget(avatarBox, 0, Qt::AlignTop);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    name_ = new FormField(u"Tên nhóm trò chuyện *"_s, u"Ví dụ: Phòng Kế toán, Dự án Logistics..."_s, glyph::textFields,
                          card);
    suggest_ = textButton(u"auto_fix_high"_s, u"Gợi ý tên"_s, AppColors::primaryOf(theme), card);
    connect(suggest_, &QAbstractButton::clicked, this, &CreateGroupScreen::applySuggestedName);
    name_->addTrailing(suggest_);
    clearName_ = glyphToolButton(u"close"_s, AppColors::textSecondary(theme), u"Xóa"_s, card);
    connect(clearName_, &QAbstractButton::clicked, this, [this] { nameEdit()->clear(); });
    name_->addTrailing(clearName_);
    connect(name_, &FormField::submitted, this, [this] { topicEdit()->setFocus(); });
    fields->addWidget(name_);
    topic_ = new FormField(u"Mô tả / Chủ đề nhóm (tùy chọn)"_s, u"Nhập mục đích hoặc ghi chú cho nhóm..."_s,
                           glyph::infoOutline, card);
    fields->addWidget(topic_);
    top->addLayout(fields, 1);
    column->addLayout(top);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    privateChip_ = new ChoiceChip(u"lock"_s, u"Nhóm riêng tư"_s, card);
    publicChip_ = new ChoiceChip(u"public"_s, u"Nhóm công khai"_s, card);
    encryptionChip_ = new ChoiceChip(u"enhanced_encryption"_s, u"Mã hóa E2EE"_s, card, kGreen);
    connect(privateChip_, &QAbstractButton::clicked, this, [this] { setPublic(false); });
    connect(publicChip_, &QAbstractButton::clicked, this, [this] { setPublic(true); });
    connect(encryptionChip_, &QAbstractButton::clicked, this, [this](bool on) { enableEncryption_ = on; });
    chips->addWidget(privateChip_);
    chips->addWidget(publicChip_);
    chips->addWidget(encryptionChip_);
    chips->addStretch(1);
    column->addLayout(chips);
    return card;
}

QWidget* CreateGroupScreen::buildSelectedBar()
{
    const AppThemeData theme = WidgetTheme::of(this);
    selectedBar_ = new QWidget(this);
    auto* column = new QVBoxLayout(selectedBar_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(iconLabel(u"people"_s, AppColors::primaryOf(theme), 20, selectedBar_));
    selectedTitle_ = plainLabel(QString(), 600, 14, ThemedLabel::Role::text, selectedBar_);
    head->addWidget(selectedTitle_, 1);
    clearSelection_ = textButton(QString(), u"Bỏ chọn tất cả"_s, kRed, selectedBar_);
    connect(clearSelection_, &QAbstractButton::clicked, this, [this] {
        selected_.clear();
        refreshSelection();
    });
    head->addWidget(clearSelection_);
    column->addLayout(head);

    auto* scroller = new QScrollArea(selectedBar_);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFixedHeight(48);
    scroller->viewport()->setAutoFillBackground(false);
    chipRow_ = new QWidget(scroller);
    chipRow_->setAutoFillBackground(false);
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(8);
    chipLayout_->addStretch(1);
    scroller->setWidget(chipRow_);
    // The scroll area makes its widget fill itself; the chips sit on the page's own background.
    chipRow_->setAutoFillBackground(false);
    column->addWidget(scroller);
    return selectedBar_;
}

QWidget* CreateGroupScreen::buildSearchBar()
{
    const AppThemeData theme = WidgetTheme::of(this);
    search_ = new FormField(QString(), u"Tìm kiếm đồng nghiệp theo tên (có/không dấu) hoặc Matrix ID..."_s,
                            glyph::search, this);
    clearSearch_ = glyphToolButton(u"close"_s, AppColors::textSecondary(theme), u"Xóa"_s, this);
    connect(clearSearch_, &QAbstractButton::clicked, this, [this] { searchEdit()->clear(); });
    search_->addTrailing(clearSearch_);
    clearSearch_->hide();
    return search_;
}

QWidget* CreateGroupScreen::buildCandidates()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(8);
    caption_ = plainLabel(QString(), 600, 13, ThemedLabel::Role::muted, box);
    captionRow->addWidget(caption_);
    captionSpinner_ = new BusySpinner(14, box);
    captionSpinner_->hide();
    captionRow->addWidget(captionSpinner_);
    captionRow->addStretch(1);
    column->addLayout(captionRow);

    auto* stackHolder = new QWidget(box);
    listStack_ = new QStackedLayout(stackHolder);
    avatarPainter_ = new ListAvatarPainter(this);
    model_ = new GroupCandidateModel(this);
    candidates_ = createPaintedList(*model_, new GroupCandidateDelegate(avatarPainter_), *avatarPainter_, stackHolder);
    connect(candidates_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!isCreating_ && index.isValid())
            toggleContact(model_->profileAt(index.row()));
    });
    listStack_->addWidget(candidates_);

    searchingView_ = new QWidget(stackHolder);
    auto* searchingColumn = new QVBoxLayout(searchingView_);
    searchingColumn->addStretch(1);
    searchingColumn->addWidget(new BusySpinner(32, searchingView_), 0, Qt::AlignHCenter);
    searchingColumn->addStretch(2);
    listStack_->addWidget(searchingView_);

    emptyView_ = new QWidget(stackHolder);
    auto* emptyColumn = new QVBoxLayout(emptyView_);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(iconLabel(u"person_search"_s, AppColors::textSecondary(theme), 56, emptyView_), 0,
                           Qt::AlignHCenter);
    emptyText_ = plainLabel(QString(), 500, 14, ThemedLabel::Role::muted, emptyView_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyColumn->addWidget(emptyText_);
    emptyError_ = plainLabel(QString(), 400, 12.5, ThemedLabel::Role::error, emptyView_);
    emptyError_->setAlignment(Qt::AlignCenter);
    emptyError_->setWordWrap(true);
    emptyColumn->addWidget(emptyError_);
    emptyColumn->addStretch(2);
    listStack_->addWidget(emptyView_);
    column->addWidget(stackHolder, 1);
    return box;
}

QLineEdit* CreateGroupScreen::nameEdit() const
{
    return name_->edit();
}

QLineEdit* CreateGroupScreen::topicEdit() const
{
    return topic_->edit();
}

QLineEdit* CreateGroupScreen::searchEdit() const
{
    return search_->edit();
}

QList<QWidget*> CreateGroupScreen::memberChips() const
{
    QList<QWidget*> chips;
    for (int i = 0; i < chipLayout_->count(); ++i) {
        if (QWidget* chip = chipLayout_->itemAt(i)->widget())
            chips.append(chip);
    }
    return chips;
}

QString CreateGroupScreen::suggestedGroupName() const
{
    return buildSuggestedGroupName(selected_);
}

QString CreateGroupScreen::ownUserId() const
{
    try {
        return providers_.read(currentUserIdProvider).value_or(QString());
    } catch (...) {
        return QString();
    }
}

QList<MatrixProfile> CreateGroupScreen::currentDirectory() const
{
    try {
        const auto directory = providers_.read(companyDirectoryProvider);
        if (directory.hasValue())
            return directory.value().entries;
    } catch (...) {
        // The session has no client: the directory is built from the rooms below, or stays empty.
    }
    try {
        const auto rooms = providers_.read(roomsProvider);
        return buildCompanyDirectory(ownUserId(), rooms, ViewerPeerIdentityStore::instance()).entries;
    } catch (...) {
        return {};
    }
}

void CreateGroupScreen::onFormChanged()
{
    const QString text = nameEdit()->text();
    const bool blank = text.trimmed().isEmpty();
    create_->setFaded(blank);
    suggest_->setVisible(blank && !selected_.isEmpty());
    clearName_->setVisible(!suggest_->isVisible() && !text.isEmpty());
}

void CreateGroupScreen::setPublic(bool isPublic)
{
    isPublic_ = isPublic;
    if (isPublic)
        enableEncryption_ = false;
    privateChip_->setChecked(!isPublic);
    publicChip_->setChecked(isPublic);
    encryptionChip_->setChecked(enableEncryption_);
    encryptionChip_->setVisible(!isPublic);
}

void CreateGroupScreen::setLocked(bool locked)
{
    isCreating_ = locked;
    back_->setEnabled(!locked);
    create_->setEnabled(!locked);
    create_->setBusy(locked);
    create_->setLabel(locked ? u"Đang tạo..."_s : u"Tạo nhóm"_s);
    fab_->setEnabled(!locked);
    fab_->setBusy(locked);
    avatar_->setEnabled(!locked);
    removeAvatar_->setEnabled(!locked);
    name_->setEnabled(!locked);
    topic_->setEnabled(!locked);
    privateChip_->setEnabled(!locked);
    publicChip_->setEnabled(!locked);
    encryptionChip_->setEnabled(!locked);
    clearSelection_->setEnabled(!locked);
    for (QWidget* chip : memberChips())
        static_cast<MemberChip*>(chip)->removeButton()->setEnabled(!locked);
    candidates_->setEnabled(!locked);
    refreshSelection();
}

void CreateGroupScreen::refreshSelection()
{
    const int count = int(selected_.size());
    subtitle_->setText(count == 0 ? u"Đặt tên nhóm và chọn đồng nghiệp tham gia"_s
                                  : u"Đã chọn %1 thành viên"_s.arg(count));
    if (isCreating_)
        fab_->setLabel(u"Đang tạo nhóm..."_s);
    else
        fab_->setLabel(count == 0 ? u"Tạo nhóm"_s : u"Tạo nhóm (%1)"_s.arg(count));
    placeFloatingButton();
    selectedBar_->setVisible(count > 0);
    selectedTitle_->setText(u"Thành viên đã chọn (%1)"_s.arg(count));
    rebuildMemberChips();
    QSet<QString> chosen;
    for (const MatrixProfile& profile : selected_)
        chosen.insert(profile.userId);
    model_->setChosen(chosen);
    onFormChanged();
}

void CreateGroupScreen::rebuildMemberChips()
{
    while (chipLayout_->count() > 1) {
        QLayoutItem* item = chipLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int position = 0;
    for (const MatrixProfile& profile : selected_) {
        auto* chip = new MemberChip(profile, [this, profile] { toggleContact(profile); }, chipRow_);
        chip->removeButton()->setEnabled(!isCreating_);
        chipLayout_->insertWidget(position++, chip);
    }
}

void CreateGroupScreen::refreshCandidates()
{
    const QString query = searchEdit()->text().trimmed();
    const QList<MatrixProfile> shown = resolveDisplayedCandidates(currentDirectory(), searchResults_, query, ownUserId());
    QSet<QString> chosen;
    for (const MatrixProfile& profile : selected_)
        chosen.insert(profile.userId);
    const int scroll = candidates_->verticalScrollBar()->value();
    model_->setCandidates(shown, chosen);
    candidates_->verticalScrollBar()->setValue(scroll);
    const int count = int(shown.size());
    caption_->setText(query.isEmpty() ? u"Danh bạ đồng nghiệp (%1)"_s.arg(count)
                                      : u"Kết quả tìm kiếm (%1)"_s.arg(count));
    caption_->setVisible(count > 0);
    captionSpinner_->setVisible(count > 0 && isSearching_);
    if (count > 0) {
        listStack_->setCurrentWidget(candidates_);
    } else if (isSearching_) {
        listStack_->setCurrentWidget(searchingView_);
    } else {
        emptyText_->setText(query.isEmpty() ? u"Chưa có danh sách đồng nghiệp"_s
                                            : u"Không tìm thấy đồng nghiệp phù hợp với \"%1\""_s.arg(query));
        emptyError_->setText(searchError_ ? u"Chi tiết: "_s + *searchError_ : QString());
        emptyError_->setVisible(searchError_.has_value());
        listStack_->setCurrentWidget(emptyView_);
    }
    emit candidatesChanged();
}

void CreateGroupScreen::toggleContact(const MatrixProfile& profile)
{
    const auto found = std::find_if(selected_.begin(), selected_.end(),
                                    [&](const MatrixProfile& chosen) { return chosen.userId == profile.userId; });
    if (found != selected_.end())
        selected_.erase(found);
    else
        selected_.append(profile);
    refreshSelection();
}

void CreateGroupScreen::applySuggestedName()
{
    nameEdit()->setText(suggestedGroupName());
    nameEdit()->setCursorPosition(int(nameEdit()->text().size()));
    onFormChanged();
}

void CreateGroupScreen::onSearchChanged(const QString& text)
{
    searchDebounce_.stop();
    clearSearch_->setVisible(!text.isEmpty());
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        searchError_.reset();
        pendingQuery_ = trimmed;
        searchDebounce_.start();
    } else {
        searchResults_.clear();
        isSearching_ = false;
        searchError_.reset();
    }
    refreshCandidates();
}

QCoro::Task<void> CreateGroupScreen::performSearch(QString query)
{
    QPointer<CreateGroupScreen> self(this);
    const std::shared_ptr<MatrixProfileService> profiles = profiles_;
    isSearching_ = true;
    searchError_.reset();
    refreshCandidates();
    emit searchStarted(query);
    try {
        auto searching = profiles->searchUsers(query);
        QList<MatrixProfile> results = co_await std::move(searching);
        if (!self)
            co_return;
        // A result for an older text is dropped: the newer text has its own search.
        if (searchEdit()->text().trimmed() != query)
            co_return;
        searchResults_ = std::move(results);
        isSearching_ = false;
        refreshCandidates();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        AppLogService::info(u"Colleague search failed: "_s + QString::fromUtf8(error.what()), u"GROUP"_s);
        searchError_ = QString::fromUtf8(error.what());
        isSearching_ = false;
        refreshCandidates();
    }
}

QCoro::Task<void> CreateGroupScreen::pickGroupAvatar()
{
    if (isCreating_)
        co_return;
    QPointer<CreateGroupScreen> self(this);
    try {
        QString path;
        if (chooseImage_)
            path = chooseImage_(this);
        if (path.isEmpty())
            co_return;
        auto loading = platform::async::runInBackground(loadGroupAvatarImage, path);
        GroupAvatarImage image = co_await std::move(loading);
        if (!self || image.bytes.isEmpty())
            co_return;
        avatarBytes_ = image.bytes;
        avatarFileName_ = image.fileName;
        if (image.fileName.isEmpty())
            avatarFileName_ = u"group_avatar.jpg"_s;
        avatar_->setImageBytes(image.bytes);
        removeAvatar_->show();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        AppLogService::info(u"Group picture not usable: "_s + QString::fromUtf8(error.what()), u"GROUP"_s);
        SnackBar failure;
        failure.text = u"Không thể chọn ảnh đại diện nhóm: "_s + QString::fromUtf8(error.what());
        showSnackBar(failure);
    }
}

QCoro::Task<void> CreateGroupScreen::createGroup()
{
    if (isCreating_)
        co_return;
    const QString name = nameEdit()->text().trimmed();
    if (name.isEmpty()) {
        nameEdit()->setFocus(Qt::OtherFocusReason);
        SnackBar notice;
        notice.text = u"Vui lòng nhập tên nhóm trò chuyện"_s;
        if (!selected_.isEmpty()) {
            notice.actionLabel = u"Gợi ý tên"_s;
            notice.action = [self = QPointer<CreateGroupScreen>(this)] {
                if (self)
                    self->applySuggestedName();
            };
        }
        showSnackBar(notice);
        co_return;
    }
    const QString topicText = topicEdit()->text().trimmed();
    std::optional<QString> topic;
    if (!topicText.isEmpty())
        topic = topicText;
    QStringList invites;
    for (const MatrixProfile& profile : selected_)
        invites.append(profile.userId);
    setLocked(true);
    searchError_.reset();

    QPointer<CreateGroupScreen> self(this);
    const std::optional<QByteArray> avatarBytes = avatarBytes_;
    const std::optional<QString> avatarFileName = avatarFileName_;
    const bool encrypted = enableEncryption_;
    const bool isPublic = isPublic_;
    try {
        MatrixRoomService* rooms = providers_.read(matrixRoomServiceProvider);
        if (!rooms)
            throw std::runtime_error("Matrix client not initialized");
        auto creating = rooms->createGroup(avatarBytes, avatarFileName, encrypted, invites, isPublic,
                                           std::optional<QString>(name), topic);
        const QString roomId = co_await std::move(creating);
        if (!self)
            co_return;
        SnackBar done;
        done.text = u"✓ Đã tạo nhóm \"%1\" thành công"_s.arg(name);
        done.duration = 2000ms;
        SnackBarOverlay::show(window(), done);
        openCreatedRoom(roomId);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        AppLogService::info(u"Group creation failed: "_s + QString::fromUtf8(error.what()), u"GROUP"_s);
        setLocked(false);
        SnackBar failure;
        failure.text = u"Không thể tạo nhóm: "_s + QString::fromUtf8(error.what());
        showSnackBar(failure);
    }
}

void CreateGroupScreen::openCreatedRoom(const QString& roomId)
{
    const QString location = u"/chats/"_s + roomId;
    const QPointer<platform::router::Router> router = router_;
    if (isWideWindow(window()->size())) {
        providers_.read(webSelectedRoomProvider).set(roomId);
        auto& section = providers_.read(webActiveSectionProvider);
        if (section.value() != WebNavSection::groups)
            section.set(WebNavSection::allChats);
        if (router)
            router->go(location);
        return;
    }
    // The room takes this page's place; the page may be gone once the router moved.
    if (!router)
        return;
    if (router->canPop()) {
        router->pushReplacement(location);
    } else {
        router->go(location);
    }
}

void CreateGroupScreen::showSnackBar(const SnackBar& snackBar)
{
    SnackBarOverlay* overlay = SnackBarOverlay::show(this, snackBar);
    if (overlay && overlay != snackBar_) {
        snackBar_ = overlay;
        overlay->installEventFilter(this);
    }
    placeFloatingButton();
}

bool CreateGroupScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The floating button moves up over a snack bar, and back down when it goes.
    if (watched == snackBar_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            placeFloatingButton();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CreateGroupScreen::placeFloatingButton()
{
    if (!fab_)
        return;
    fab_->resize(fab_->sizeHint());
    const int left = width() - fab_->width() - 20;
    int bottom = height() - 16;
    if (snackBar_ && snackBar_->isVisible() && snackBar_->geometry().right() >= left)
        bottom = std::min(bottom, snackBar_->geometry().top() - 8);
    fab_->move(left, bottom - fab_->height());
    fab_->raise();
}

void CreateGroupScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

} // namespace zv
