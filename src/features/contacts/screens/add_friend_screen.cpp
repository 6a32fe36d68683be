#include "features/contacts/screens/add_friend_screen.h"

#include "core/matrix/contacts/friends_repository.h"
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/contacts/logic/contact_list.h"
#include "features/contacts/screens/contacts_rules.h"
#include "features/contacts/screens/contacts_theme.h"
#include "features/contacts/user_profile_modal.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/qr/qr_code_renderer.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "features/contacts/screens/contacts_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/share_text.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kAddFriendRed(0xE5, 0x39, 0x35);
const QColor kAddFriendGreen(0x2E, 0x7D, 0x32);


MatrixRoomServiceImpl* addFriendRoomService(platform::state::ProviderContainer& providers)
{
    try {
        return qobject_cast<MatrixRoomServiceImpl*>(providers.read(matrixRoomServiceProvider));
    } catch (...) {
        return nullptr;
    }
}

matrix::Client* addFriendClient(platform::state::ProviderContainer& providers)
{
    try {
        MatrixSessionAccess* session = providers.read(matrixServiceProvider);
        return session ? session->currentClient() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// A rounded card on the theme's surface.
class AddFriendCard : public QWidget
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

// One quick option: tinted round icon, bold title, subtitle, chevron; a tap runs the action.
class OptionRow : public QWidget
{
public:
    OptionRow(char16_t icon, QColor colour, QString title, QString subtitle, std::function<void()> action,
              QWidget* parent)
        : QWidget(parent), icon_(icon), colour_(std::move(colour)), title_(std::move(title)),
          subtitle_(std::move(subtitle)), action_(std::move(action))
    {
        setFixedHeight(68);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title_);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        if (underMouse())
            painter.fillRect(rect(), AppColors::primaryLightOf(theme));
        QColor tint = colour_;
        tint.setAlphaF(0.14);
        const QRectF circle(12, height() / 2.0 - 22, 44, 44);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        drawIconGlyph(painter, circle.adjusted(10, 10, -10, -10), icon_, colour_, 24);
        painter.setPen(AppColors::textPrimary(theme));
        painter.setFont(WidgetTheme::font(700, 15));
        const QRect text(68, 0, width() - 68 - 40, height());
        painter.drawText(text.adjusted(0, 12, 0, -height() / 2), Qt::AlignLeft | Qt::AlignBottom, title_);
        painter.setPen(AppColors::textSecondary(theme));
        painter.setFont(WidgetTheme::font(400, 13));
        painter.drawText(text.adjusted(0, height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(painter.font()).elidedText(subtitle_, Qt::ElideRight, text.width()));
        drawIconGlyph(painter, QRectF(width() - 34, height() / 2.0 - 11, 22, 22), glyph::chevronRight,
                      AppColors::textSecondary(theme), 22);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
            action_();
    }

private:
    char16_t icon_;
    QColor colour_;
    QString title_;
    QString subtitle_;
    std::function<void()> action_;
};

// The own avatar of the QR card.
class CardAvatar : public QWidget
{
public:
    CardAvatar(ListAvatarPainter& avatars, QWidget* parent) : QWidget(parent), avatars_(avatars)
    {
        setFixedSize(64, 64);
    }
    void set(std::optional<QString> url, QString name)
    {
        url_ = std::move(url);
        name_ = std::move(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        avatars_.paint(painter, QRectF(rect()), url_, name_, WidgetTheme::of(this), devicePixelRatioF());
    }

private:
    ListAvatarPainter& avatars_;
    std::optional<QString> url_;
    QString name_;
};

// A button of the app's own style (white text on the primary colour) with a white icon.
QPushButton* cardButton(const QString& text, char16_t icon, QWidget* parent)
{
    auto* button = new QPushButton(glyphIcon(icon, QColor(Qt::white), 18), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setFont(WidgetTheme::font(600, 13));
    return button;
}

} // namespace

QImage renderAddFriendQrCode(const QString& payload, int size, const QColor& finderColour)
{
    const platform::QrSymbol symbol =
        platform::QrCodeRenderer::encode(payload.toUtf8(), platform::QrErrorCorrection::medium);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (symbol.width <= 0)
        return image;
    // A quiet zone of two modules on each side, whole pixels per module.
    const int modules = symbol.width + 4;
    const int cell = qMax(1, size / modules);
    const int offset = (size - cell * symbol.width) / 2;
    auto finder = [&](int x, int y) {
        const int far = symbol.width - 7;
        return (x < 7 && y < 7) || (x >= far && y < 7) || (x < 7 && y >= far);
    };
    QPainter painter(&image);
    for (int y = 0; y < symbol.width; ++y) {
        for (int x = 0; x < symbol.width; ++x) {
            if (symbol.isDark(x, y))
                painter.fillRect(offset + x * cell, offset + y * cell, cell, cell,
                                 finder(x, y) ? finderColour : QColor(Qt::black));
        }
    }
    return image;
}

AddFriendScreen::AddFriendScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 AddFriendServices services, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , services_(std::move(services))
    , avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"AddFriendScreen"_s);
    colours_ = std::make_unique<ContactsThemeColours>(this);
    if (!services_.scheduler)
        services_.scheduler = std::make_shared<TimerContactListScheduler>();
    if (!services_.searchUsers) {
        MatrixProfileService::Dependencies dependencies;
        dependencies.session = std::make_shared<ProviderProfileSession>(providers_);
        auto profiles = std::make_shared<MatrixProfileService>(std::move(dependencies));
        services_.searchUsers = [profiles](QString query) { return profiles->searchUsers(std::move(query)); };
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 8, 0);
    auto* back = new GlyphButton(glyph::arrowBack, u"Back"_s, bar);
    back->setObjectName(u"add_friend_back"_s);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (router_ && router_->canPop())
            router_->pop();
    });
    barLayout->addWidget(back);
    QLabel* heading = WidgetTheme::plainLabel(u"Thêm bạn & Kết nối"_s, 700, 18,
                                              AppColors::textPrimary(WidgetTheme::of(this)), bar);
    colours_->text(heading, ContactsThemeColours::Tone::primaryText);
    barLayout->addWidget(heading, 1);
    layout->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(16, 12, 16, 24);
    content_ = new QWidget(page);
    content_->setMaximumWidth(960);
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(20);
    grid_->setVerticalSpacing(16);
    pageLayout->addWidget(content_, 0, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    auto* left = new QWidget(content_);
    left->setObjectName(u"add_friend_left"_s);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(16);
    buildSearchBar(left);
    buildResults(left);
    buildQuickOptions(left);
    leftLayout->addStretch(1);
    buildQrCard(content_);

    connect(search_, &QLineEdit::textChanged, this, [this] { onSearchInputChanged(); });
    providers_.listen(roomListStreamProvider, this, [this] { refreshQrCard(); });
    refreshResults();
    refreshQrCard();
    arrange();
    colours_->also([this](const AppThemeData&) {
        shownQrId_.clear();
        refreshQrCard();
    });
    colours_->apply();
}

AddFriendScreen::~AddFriendScreen()
{
    if (pending_)
        pending_->cancel();
}

void AddFriendScreen::buildSearchBar(QWidget* parent)
{
    searchBar_ = new QWidget(parent);
    auto* row = new QHBoxLayout(searchBar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    search_ = new QLineEdit(searchBar_);
    search_->setObjectName(u"add_friend_search"_s);
    search_->setPlaceholderText(u"Nhập Matrix ID (@user:domain), Tên hoặc SĐT..."_s);
    search_->setMinimumHeight(40);
    search_->addAction(glyphIcon(glyph::search, AppColors::textSecondary(WidgetTheme::of(this)), 20),
                       QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::returnPressed, this, [this] { performSearch(search_->text()); });
    row->addWidget(search_, 1);
    auto* clear = new GlyphButton(glyph::close, u"Xóa"_s, searchBar_);
    clear->setObjectName(u"add_friend_clear"_s);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        search_->clear();
        resetSearch();
    });
    row->addWidget(clear);
    auto* go = new GlyphButton(glyph::arrowForward, u"Tìm"_s, searchBar_);
    go->setObjectName(u"add_friend_go"_s);
    connect(go, &QAbstractButton::clicked, this, [this] { performSearch(search_->text()); });
    row->addWidget(go);
    buttons_.insert(u"clear"_s, clear);
    buttons_.insert(u"go"_s, go);
    parent->layout()->addWidget(searchBar_);
}

void AddFriendScreen::buildResults(QWidget* parent)
{
    resultsSection_ = new QWidget(parent);
    resultsSection_->setObjectName(u"add_friend_results"_s);
    auto* layout = new QVBoxLayout(resultsSection_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const AppThemeData theme = WidgetTheme::of(this);
    searchingLabel_ = WidgetTheme::plainLabel(u"Đang tìm kiếm người dùng trên hệ thống Matrix..."_s, 500, 14,
                                              AppColors::textSecondary(theme), resultsSection_);
    searchingLabel_->setAlignment(Qt::AlignCenter);
    colours_->text(searchingLabel_, ContactsThemeColours::Tone::secondaryText);
    layout->addWidget(searchingLabel_);
    resultsHeading_ = WidgetTheme::plainLabel(QString(), 700, 15, AppColors::textPrimary(theme), resultsSection_);
    colours_->text(resultsHeading_, ContactsThemeColours::Tone::primaryText);
    layout->addWidget(resultsHeading_);
    resultsList_ = new ContactRowsView(*avatars_, resultsSection_);
    resultsList_->setObjectName(u"add_friend_result_list"_s);
    resultsList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(resultsList_, &ContactRowsView::rowTapped, this, &AddFriendScreen::resultTapped);
    layout->addWidget(resultsList_);

    directCard_ = new AddFriendCard(resultsSection_);
    directCard_->setObjectName(u"add_friend_direct_card"_s);
    auto* card = new QVBoxLayout(directCard_);
    card->setContentsMargins(20, 20, 20, 20);
    card->setSpacing(8);
    auto* icon = new QLabel(directCard_);
    icon->setPixmap(glyphIcon(contacts_glyph::personAdd, AppColors::primaryOf(theme), 40).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    card->addWidget(icon);
    auto* title = WidgetTheme::plainLabel(u"Kết nối trực tiếp với Matrix ID"_s, 700, 16,
                                          AppColors::textPrimary(theme), directCard_);
    title->setAlignment(Qt::AlignCenter);
    colours_->text(title, ContactsThemeColours::Tone::primaryText);
    card->addWidget(title);
    directTarget_ = WidgetTheme::plainLabel(QString(), 600, 15, AppColors::primaryOf(theme), directCard_);
    directTarget_->setObjectName(u"add_friend_direct_target"_s);
    directTarget_->setAlignment(Qt::AlignCenter);
    colours_->text(directTarget_, ContactsThemeColours::Tone::accent);
    directTarget_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->addWidget(directTarget_);
    auto* text = WidgetTheme::plainLabel(
        u"Bạn có thể gửi lời mời kết bạn và mở phòng trò chuyện trực tiếp đến ID này ngay lập tức."_s, 400, 13,
        AppColors::textSecondary(theme), directCard_);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    colours_->text(text, ContactsThemeColours::Tone::secondaryText);
    card->addWidget(text);
    QPushButton* start = cardButton(u"Bắt đầu trò chuyện && Kết bạn"_s, glyph::chatBubbleOutline, directCard_);
    start->setAccessibleName(u"Bắt đầu trò chuyện & Kết bạn"_s);
    start->setObjectName(u"add_friend_direct_start"_s);
    connect(start, &QPushButton::clicked, this, [this] { startChat(directCardTarget()); });
    card->addWidget(start);
    buttons_.insert(u"directStart"_s, start);
    layout->addWidget(directCard_);
    const QString example = serverName().isEmpty() ? u"@nguyenvana:example.com"_s : u"@nguyenvana:"_s + serverName();
    auto* tip = WidgetTheme::plainLabel(u"💡 Mẹo: Nhập đầy đủ định dạng @tên:máy_chủ (Ví dụ: %1)"_s.arg(example), 400,
                                        12, AppColors::textSecondary(theme), resultsSection_);
    tip->setObjectName(u"add_friend_tip"_s);
    tip->setWordWrap(true);
    colours_->text(tip, ContactsThemeColours::Tone::secondaryText);
    layout->addWidget(tip);
    parent->layout()->addWidget(resultsSection_);
}

void AddFriendScreen::buildQuickOptions(QWidget* parent)
{
    quickOptions_ = new AddFriendCard(parent);
    quickOptions_->setObjectName(u"add_friend_quick_options"_s);
    auto* layout = new QVBoxLayout(quickOptions_);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(0);
    auto* scan = new OptionRow(contacts_glyph::qrCodeScanner, QColor(0x9333ea), u"Quét mã QR"_s,
                               u"Quét mã QR để kết bạn & nhắn tin tức thì"_s,
                               [this] {
                                   if (router_)
                                       router_->push(u"/qr-scanner"_s);
                               },
                               quickOptions_);
    auto* phone = new OptionRow(contacts_glyph::contactPhone, QColor(0x16, 0xa3, 0x4a), u"Danh bạ điện thoại"_s,
                                u"Tìm bạn bè từ danh bạ lưu trên máy"_s,
                                [this] { snack(u"Máy tính này không có danh bạ điện thoại để đồng bộ."_s, {}); },
                                quickOptions_);
    auto* group = new OptionRow(contacts_glyph::groupAdd, AppColors::primaryOf(WidgetTheme::of(this)), u"Tạo nhóm mới"_s,
                                u"Tạo phòng chat nhóm làm việc hoặc gia đình"_s,
                                [this] {
                                    if (router_)
                                        router_->push(u"/create-group"_s);
                                },
                                quickOptions_);
    buttons_.insert(u"scan"_s, scan);
    buttons_.insert(u"phone"_s, phone);
    buttons_.insert(u"group"_s, group);
    layout->addWidget(scan);
    layout->addWidget(phone);
    layout->addWidget(group);
    parent->layout()->addWidget(quickOptions_);
}

void AddFriendScreen::buildQrCard(QWidget* parent)
{
    qrCard_ = new AddFriendCard(parent);
    qrCard_->setObjectName(u"add_friend_qr_card"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    auto* layout = new QVBoxLayout(qrCard_);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    auto* avatar = new CardAvatar(*avatars_, qrCard_);
    qrAvatar_ = avatar;
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    qrName_ = WidgetTheme::plainLabel(QString(), 700, 17, AppColors::textPrimary(theme), qrCard_);
    qrName_->setAlignment(Qt::AlignCenter);
    colours_->text(qrName_, ContactsThemeColours::Tone::primaryText);
    layout->addWidget(qrName_);
    qrId_ = WidgetTheme::plainLabel(QString(), 400, 13, AppColors::textSecondary(theme), qrCard_);
    qrId_->setObjectName(u"add_friend_own_id"_s);
    qrId_->setAlignment(Qt::AlignCenter);
    colours_->text(qrId_, ContactsThemeColours::Tone::secondaryText);
    layout->addWidget(qrId_);
    auto* frame = new QWidget(qrCard_);
    frame->setObjectName(u"add_friend_qr_frame"_s);
    frame->setStyleSheet(u"#add_friend_qr_frame { background: white; border: 1px solid #E5E7EB; border-radius: 12px; }"_s);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(10, 10, 10, 10);
    qrImage_ = new QLabel(frame);
    qrImage_->setObjectName(u"add_friend_qr"_s);
    qrImage_->setFixedSize(kQrSize, kQrSize);
    frameLayout->addWidget(qrImage_);
    layout->addWidget(frame, 0, Qt::AlignHCenter);
    auto* caption = WidgetTheme::plainLabel(u"Quét mã này để kết bạn và nhắn tin trực tiếp với bạn"_s, 400, 13,
                                            AppColors::textSecondary(theme), qrCard_);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    colours_->text(caption, ContactsThemeColours::Tone::secondaryText);
    layout->addWidget(caption);
    auto* actions = new QHBoxLayout();
    QPushButton* copy = cardButton(u"Sao chép ID"_s, contacts_glyph::contentCopy, qrCard_);
    copy->setObjectName(u"add_friend_copy_id"_s);
    connect(copy, &QPushButton::clicked, this, [this] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(ownId());
        snack(u"📋 Đã sao chép Matrix ID của bạn!"_s, {}, 2000);
    });
    QPushButton* share = cardButton(u"Chia sẻ"_s, contacts_glyph::share, qrCard_);
    share->setObjectName(u"add_friend_share"_s);
    connect(share, &QPushButton::clicked, this, [this] {
        shareTextThroughClipboard(this, u"Kết bạn với tôi trên i-Zentrivo qua Matrix ID: "_s + ownId());
    });
    buttons_.insert(u"copy"_s, copy);
    buttons_.insert(u"share"_s, share);
    actions->addWidget(copy);
    actions->addWidget(share);
    layout->addLayout(actions);
}

QWidget* AddFriendScreen::button(const QString& name) const
{
    return buttons_.value(name);
}

QString AddFriendScreen::serverName() const
{
    if (!services_.defaultServerName.isEmpty())
        return services_.defaultServerName;
    // Without a setting, the signed-in user's own server.
    if (matrix::Client* client = addFriendClient(providers_)) {
        const QString id = client->userId();
        const qsizetype colon = id.indexOf(u':');
        if (colon > 0)
            return id.mid(colon + 1);
    }
    return {};
}

QString AddFriendScreen::ownId() const
{
    if (matrix::Client* client = addFriendClient(providers_)) {
        if (!client->userId().isEmpty())
            return client->userId();
    }
    return u"@user:"_s + serverName();
}

QString AddFriendScreen::directCardTarget() const
{
    return addFriendTargetId(search_->text(), serverName());
}

void AddFriendScreen::onSearchInputChanged()
{
    const QString text = search_->text().trimmed();
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    if (text.isEmpty()) {
        resetSearch();
        return;
    }
    QPointer<AddFriendScreen> self(this);
    pending_ = services_.scheduler->schedule(std::chrono::milliseconds(kDebounceMs), [self, text] {
        if (self)
            self->performSearch(text);
    });
    refreshResults();
}

void AddFriendScreen::resetSearch()
{
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    searching_ = false;
    results_.clear();
    hasSearched_ = false;
    refreshResults();
}

QCoro::Task<void> AddFriendScreen::performSearch(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QPointer<AddFriendScreen> self(this);
    searching_ = true;
    hasSearched_ = true;
    ++searchesStarted_;
    refreshResults();
    try {
        auto searching = services_.searchUsers(trimmed);
        QList<MatrixProfile> found = co_await std::move(searching);
        if (!self)
            co_return;
        // Only the answer for what the field holds now is kept: a slower, older search must not overwrite it.
        if (self->search_->text().trimmed() != trimmed)
            co_return;
        self->results_ = std::move(found);
        self->searching_ = false;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Search user error: "_s + QString::fromUtf8(error.what());
        if (!self)
            co_return;
        if (self->search_->text().trimmed() != trimmed)
            co_return;
        self->results_.clear();
        self->searching_ = false;
    }
    self->refreshResults();
    emit self->searchSettled();
}

void AddFriendScreen::refreshResults()
{
    const bool hasQuery = !search_->text().trimmed().isEmpty();
    const bool showResults = hasQuery || hasSearched_;
    buttons_.value(u"clear"_s)->setVisible(!search_->text().isEmpty());
    buttons_.value(u"go"_s)->setVisible(!search_->text().isEmpty());
    resultsSection_->setVisible(showResults);
    quickOptions_->setVisible(!showResults);
    searchingLabel_->setVisible(searching_);
    const bool listResults = !searching_ && !results_.isEmpty();
    resultsHeading_->setVisible(listResults);
    resultsList_->setVisible(listResults);
    directCard_->setVisible(!searching_ && results_.isEmpty());
    findChild<QLabel*>(u"add_friend_tip"_s)->setVisible(!searching_ && results_.isEmpty());
    directTarget_->setText(directCardTarget());
    QList<ContactRow> rows;
    for (const MatrixProfile& profile : results_) {
        ContactRow row;
        row.kind = ContactRowKind::invite;
        const QString name = profile.displayName.value_or(QString());
        row.title = name.isEmpty() ? FriendsRepository::localpartOf(profile.userId) : name;
        row.subtitle = profile.userId;
        row.userId = profile.userId;
        row.avatarUrl = profile.avatarUrl;
        row.buttons = {u"Hồ sơ"_s, u"Kết bạn"_s, u"Nhắn tin"_s};
        rows.append(row);
    }
    resultsHeading_->setText(u"Kết quả tìm kiếm (%1)"_s.arg(results_.size()));
    resultsList_->rowsModel()->setRows(std::move(rows));
    int height = 0;
    for (const ContactRow& row : resultsList_->rowsModel()->rows())
        height += ContactRowsView::heightOf(row);
    resultsList_->setFixedHeight(height);
    arrange();
}

void AddFriendScreen::refreshQrCard()
{
    const QString id = ownId();
    const QString localpart = FriendsRepository::localpartOf(id);
    std::optional<QString> avatar;
    if (MatrixRoomServiceImpl* rooms = addFriendRoomService(providers_)) {
        for (const std::shared_ptr<matrix::Room>& room : rooms->client().rooms().rooms()) {
            const std::optional<matrix::Member> member = room->member(id);
            if (member) {
                if (!member->avatarUrl().isEmpty())
                    avatar = rooms->mxcToHttpUrl(member->avatarUrl());
                break;
            }
        }
    }
    static_cast<CardAvatar*>(qrAvatar_)->set(avatar, localpart);
    qrName_->setText(localpart);
    qrId_->setText(id);
    if (id != shownQrId_) {
        shownQrId_ = id;
        try {
            const qreal ratio = devicePixelRatioF();
            QImage image = renderAddFriendQrCode(id, int(kQrSize * ratio), AppColors::primaryOf(WidgetTheme::of(this)));
            image.setDevicePixelRatio(ratio);
            qrImage_->setPixmap(QPixmap::fromImage(image));
        } catch (const std::exception& error) {
            AppLogService::info(u"Own QR code failed: "_s + QString::fromUtf8(error.what()), u"CONTACTS"_s);
        }
    }
}

void AddFriendScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AddFriendScreen::arrange()
{
    const bool two = width() >= kTwoColumns;
    QWidget* left = findChild<QWidget*>(u"add_friend_left"_s);
    if (!arranged_ || two != twoColumns_) {
        arranged_ = true;
        twoColumns_ = two;
        grid_->removeWidget(left);
        grid_->removeWidget(qrCard_);
        grid_->setColumnStretch(0, 0);
        grid_->setColumnStretch(1, 0);
        if (two) {
            grid_->addWidget(left, 0, 0, Qt::AlignTop);
            grid_->addWidget(qrCard_, 0, 1, Qt::AlignTop);
            grid_->setColumnStretch(0, 5);
            grid_->setColumnStretch(1, 4);
        } else {
            grid_->addWidget(left, 0, 0);
            grid_->addWidget(qrCard_, 1, 0);
            grid_->setColumnStretch(0, 1);
        }
    }
    content_->setMinimumWidth(qMin(960, qMax(0, width() - 32)));
    const bool showResults = !search_->text().trimmed().isEmpty() || hasSearched_;
    qrCard_->setVisible(twoColumns_ || !showResults);
}

void AddFriendScreen::resultTapped(int index, ContactRowHit hit)
{
    const ContactRow row = resultsList_->rowsModel()->rowAt(index);
    const auto found = std::find_if(results_.cbegin(), results_.cend(),
                                    [&](const MatrixProfile& profile) { return profile.userId == row.userId; });
    if (found == results_.cend())
        return;
    if (hit.part == ContactRowHit::Part::avatar) {
        UserProfileModal::show(this, found->userId, found->displayName, found->avatarUrl);
        return;
    }
    if (hit.part != ContactRowHit::Part::button)
        return;
    switch (hit.button) {
    case 0:
        if (services_.openSocialWall)
            services_.openSocialWall(this, found->userId);
        return;
    case 1:
        sendFriendRequest(*found);
        return;
    default:
        startChat(found->userId);
        return;
    }
}

void AddFriendScreen::snack(const QString& text, const std::optional<QColor>& background, int durationMs)
{
    SnackBarLook look;
    look.background = background;
    SnackBarOverlay::show(this, text, durationMs, look);
}

QCoro::Task<void> AddFriendScreen::startChat(QString userId)
{
    QPointer<AddFriendScreen> self(this);
    QPointer<QDialog> progress = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
    progress->setObjectName(u"add_friend_progress"_s);
    progress->setModal(true);
    auto* layout = new QHBoxLayout(progress);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(WidgetTheme::plainLabel(u"Đang kết nối cuộc trò chuyện..."_s, 500, 14,
                                              AppColors::textPrimary(WidgetTheme::of(this)), progress));
    progress->show();
    try {
        MatrixRoomServiceImpl* rooms = addFriendRoomService(providers_);
        if (!rooms)
            throw std::runtime_error("Room service not available");
        auto creating = rooms->creation().createDM(userId);
        const QString roomId = co_await std::move(creating);
        if (!self)
            co_return;
        delete progress.data();
        if (self->router_)
            self->router_->push(u"/chats/"_s + roomId);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        delete progress.data();
        self->snack(u"Không thể tạo cuộc trò chuyện: "_s + QString::fromUtf8(error.what()), kAddFriendRed);
    }
    if (self)
        emit self->chatSettled();
}

QCoro::Task<void> AddFriendScreen::sendFriendRequest(MatrixProfile profile)
{
    QPointer<AddFriendScreen> self(this);
    const QString ownUserId = ownId();
    try {
        QPointer<MatrixRoomServiceImpl> rooms = addFriendRoomService(providers_);
        if (!rooms)
            throw std::runtime_error("Room service not available");
        auto creating = rooms->creation().createDM(profile.userId);
        const QString roomId = co_await std::move(creating);
        if (!rooms)
            throw std::runtime_error("Room service not available");
        const std::shared_ptr<matrix::Room> room = rooms->getRoomById(roomId);
        QString ownName;
        if (room)
            ownName = rooms->safeGetUserFromMemory(*room, ownUserId).displayName();
        if (!room || DisplayNameSanitizer::isRawOrInvalid(ownName))
            ownName = DisplayNameSanitizer::cleanMatrixId(ownUserId, u"mình"_s);
        QString peerName = profile.displayName.value_or(QString());
        if (DisplayNameSanitizer::isRawOrInvalid(profile.displayName))
            peerName = DisplayNameSanitizer::cleanMatrixId(profile.userId);
        const QString text = friendGreetingText(peerName, ownName);
        auto sending = rooms->sends().sendMessage(text, roomId);
        const std::optional<QString> eventId = co_await std::move(sending);
        if (!self)
            co_return;
        // No event id: the room was not there to send into.
        if (!eventId)
            throw std::runtime_error("Không tìm thấy phòng chat. Vui lòng tải lại ứng dụng.");
        self->snack(u"✅ Đã gửi lời chào & kết nối với %1!"_s.arg(peerName), kAddFriendGreen);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        self->snack(u"Lỗi kết nối: "_s + QString::fromUtf8(error.what()), kAddFriendRed);
    }
    if (self)
        emit self->friendRequestSettled();
}

} // namespace zv
