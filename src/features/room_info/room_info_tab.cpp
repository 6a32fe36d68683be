#include "features/room_info/room_info_tab.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/theme/app_colors.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/room_info/room_info_dialogs.h"
#include "features/room_info/room_info_widgets.h"
#include "features/room_info/room_info_member_list.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/popup_placement.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString outlinedButtonStyle(const QColor& color)
{
    return u"QPushButton { border: 1px solid %1; color: %1; border-radius: 10px; padding: 10px 12px; background: transparent; font-weight: 600; }"
           "QPushButton:hover { background: rgba(127,127,127,0.08); }"_s.arg(color.name());
}

QString rgba(const QColor& color, double alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// The default picture chooser: one image file, scaled to fit 800 × 800, as JPEG at quality 85.
std::optional<PickedRoomImage> pickImageFromFile(QWidget* context)
{
    const QString path = QFileDialog::getOpenFileName(context, u"Chọn ảnh phòng"_s, QString(),
                                                      u"Ảnh (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"_s);
    if (path.isEmpty())
        return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    if (image.width() > 800 || image.height() > 800)
        image = image.scaled(800, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return PickedRoomImage{bytes, QFileInfo(path).fileName(), u"image/jpeg"_s};
}

// The "⋯" of a member line opens its menu; a tap elsewhere on the line opens the profile, on the link the next
// page. From the keyboard, Enter, Space or the menu key on the current line opens its menu (or the next page).
class MemberClickFilter : public QObject
{
public:
    MemberClickFilter(QListView* view, std::function<void(int row, bool onOptions, QPoint global)> onClick)
        : QObject(view), view_(view), onClick_(std::move(onClick))
    {
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        view->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const QModelIndex current = view_->currentIndex();
            if (!current.isValid() || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space
                                       && key != Qt::Key_Menu))
                return false;
            const QRect rect = view_->visualRect(current);
            onClick_(current.row(), true, view_->viewport()->mapToGlobal(RoomInfoMemberDelegate::optionsRect(rect).center()));
            return true;
        }
        if (watched != view_->viewport() || event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return false;
        const QRect rect = view_->visualRect(index);
        const bool onOptions = RoomInfoMemberDelegate::optionsRect(rect).contains(mouse->position().toPoint());
        onClick_(index.row(), onOptions, mouse->globalPosition().toPoint());
        return true;
    }

private:
    QListView* view_;
    std::function<void(int, bool, QPoint)> onClick_;
};

// A small text button in the primary colour with an icon before it (add a topic, copy the link).
QPushButton* linkButton(const QString& icon, const QString& text, int weight, QWidget* parent)
{
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(parent));
    auto* button = new QPushButton(glyphIcon(icon, primary, 14), text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { border: none; background: transparent; color: %1; font-size: 12px; font-weight: %2; padding: 2px 6px; }"_s
                              .arg(primary.name())
                              .arg(weight));
    return button;
}

// A painted button that draws itself again when the pointer enters or leaves it.
class HoverButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// One cell of the quick action bar: a 36-px round icon and its label under it, at one readable size for every
// cell: a label wider than its cell breaks between its words onto a second line (a single word too long for the
// cell shrinks a little, then is cut with an ellipsis). The highlighted cell has a primary circle, a white icon
// and a bold primary label.
class QuickActionCell : public HoverButton
{
public:
    static constexpr double kLabelSize = 11;
    static constexpr double kSmallestLabelSize = 10;
    static constexpr int kLabelTop = 42;

    QuickActionCell(QString icon, QString label, bool highlight, QWidget* parent)
        : HoverButton(parent), icon_(std::move(icon)), highlight_(highlight)
    {
        setText(label);
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(36);
    }

    // Room for the icon and two lines of the label.
    QSize sizeHint() const override
    {
        return {52, kLabelTop + 2 * QFontMetrics(WidgetTheme::font(700, kLabelSize, 0)).lineSpacing() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        const QColor primary = AppColors::primaryOf(theme);
        // The glyph depends only on the theme: made once for both.
        const QString key = primary.name() + (theme.isDark() ? u"d"_s : u"l"_s);
        if (key != glyphKey_) {
            glyphKey_ = key;
            glyph_ = glyphIcon(icon_, highlight_ ? QColor(Qt::white) : AppColors::textPrimary(theme), 18).pixmap(18, 18);
        }
        fit();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - 36) / 2.0, 2, 36, 36);
        QColor fill = highlight_ ? primary : AppColors::surface(theme);
        if (!highlight_ && underMouse())
            fill = fill.darker(theme.isDark() ? 70 : 106);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        painter.drawPixmap(circle.adjusted(9, 9, -9, -9).toRect(), glyph_);
        painter.setFont(font_);
        painter.setPen(highlight_ ? primary : AppColors::textSecondary(theme));
        const int line = QFontMetrics(font_).lineSpacing();
        for (int i = 0; i < int(lines_.size()); ++i)
            painter.drawText(QRect(0, kLabelTop + i * line, width(), line), Qt::AlignHCenter | Qt::AlignTop, lines_[i]);
    }

private:
    // Breaks the label for the current width, once per width.
    void fit() const
    {
        if (fittedWidth_ == width())
            return;
        fittedWidth_ = width();
        const int available = width() - 2;
        const QStringList words = text().split(u' ', Qt::SkipEmptyParts);
        double size = kLabelSize;
        font_ = WidgetTheme::font(highlight_ ? 700 : 500, size, 0);
        // Fractional widths: a word that fits only after rounding would still be cut.
        const auto widest = [&] {
            qreal most = 0;
            for (const QString& word : words)
                most = std::max(most, QFontMetricsF(font_).horizontalAdvance(word));
            return most;
        };
        while (size > kSmallestLabelSize && widest() > available - 1) {
            size -= 0.5;
            font_ = WidgetTheme::font(highlight_ ? 700 : 500, size, 0);
        }
        const QFontMetricsF metrics(font_);
        lines_.clear();
        QString current;
        for (const QString& word : words) {
            const QString joined = current.isEmpty() ? word : current + u' ' + word;
            if (current.isEmpty() || metrics.horizontalAdvance(joined) <= available - 1) {
                current = joined;
                continue;
            }
            lines_.append(current);
            current = word;
        }
        if (!current.isEmpty())
            lines_.append(current);
        if (lines_.size() > 2) {
            const QString rest = QStringList(lines_.mid(1)).join(u' ');
            lines_ = QStringList{lines_.front(), rest};
        }
        const QFontMetrics whole(font_);
        for (QString& line : lines_)
            line = whole.elidedText(line, Qt::ElideRight, available);
    }

    QString icon_;
    bool highlight_;
    QString glyphKey_;
    QPixmap glyph_;
    mutable int fittedWidth_ = -1;
    mutable QFont font_;
    mutable QStringList lines_;
};

// A row of the administration block: its labels and icons are laid out inside; it draws only the hover wash.
class AdminTile : public HoverButton
{
public:
    using HoverButton::HoverButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse() || cursor().shape() != Qt::PointingHandCursor)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(127, 127, 127, 20));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

RoomInfoTab::RoomInfoTab(platform::state::ProviderContainer& providers, RoomInfoTabServices services, QString roomId,
    RoomInfoTabHooks hooks, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , services_(std::move(services))
    , roomId_(std::move(roomId))
    , hooks_(std::move(hooks))
{
    setObjectName(u"RoomInfoTab"_s);
    if (!hooks_.pickAvatarImage)
        hooks_.pickAvatarImage = pickImageFromFile;
    build();
    follow();
    refresh();
    // The tab pins its colours in style sheets and in its painted lines: a new theme builds it again.
    new ThemeChangeWatcher(this, [this] { rebuildForTheme(); });
}

void RoomInfoTab::rebuildForTheme()
{
    const QString query = search_->text();
    const int visible = visibleMemberCount_;
    const int scrolled = scroll_->verticalScrollBar()->value();
    delete dialog_.data();
    // The member list's delegate goes with its view, inside the scroll area.
    delete scroll_;
    delete notFound_;
    delete memberModel_;
    delete avatars_;
    delete layout();
    quickCells_.clear();
    adminTexts_.clear();
    build();
    search_->setText(query);
    visibleMemberCount_ = visible;
    refresh();
    // Widgets added to a tab already on screen show only once the event loop runs: lay them out now, so that
    // the scroll position can be put back.
    content_->adjustSize();
    scroll_->verticalScrollBar()->setValue(scrolled);
}

RoomInfoTab::~RoomInfoTab() = default;

QString RoomInfoTab::languagePick(const QString& vi, const QString& en, const QString& km, const QString& zh) const
{
    try {
        if (const L10n* l10n = providers_.read(l10nProvider))
            return l10n->pick(vi, en, km, zh);
    } catch (const std::exception&) {
    }
    return vi;
}

void RoomInfoTab::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    notFound_ = plainThemedLabel(u"Không tìm thấy thông tin phòng"_s, 400, 14, ThemedLabel::Role::muted, this);
    notFound_->setAlignment(Qt::AlignCenter);
    outer->addWidget(notFound_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The member list changes the content's height at every search keystroke.
    WidgetTheme::useThinScrollBar(scroll_->verticalScrollBar());
    content_ = new QWidget(scroll_);
    content_->setObjectName(u"roomInfoContent"_s);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 20, 16, 24);
    column->setSpacing(14);
    buildHeader(column);
    buildQuickActions(column);
    peerCard_ = new DirectPeerContactCard(services_.peer, content_);
    peerCard_->setOnShowDetails([this] {
        if (hooks_.showMemberProfile && state_)
            hooks_.showMemberProfile(this, {state_->directPeerId, title_, avatarUrl_, roomId_});
    });
    column->addWidget(peerCard_);
    buildAdminBlock(column);
    buildMembersBlock(column);
    buildBottom(column);
    column->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_);
    Q_UNUSED(theme);
}

void RoomInfoTab::buildHeader(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* avatarBox = new QWidget(content_);
    avatarBox->setFixedSize(80, 76);
    avatar_ = new VanuAvatar(72, avatarBox);
    avatar_->move(4, 0);
    camera_ = new QToolButton(avatarBox);
    camera_->setObjectName(u"cameraButton"_s);
    camera_->setToolTip(u"Thay đổi ảnh phòng (Admin)"_s);
    camera_->setCursor(Qt::PointingHandCursor);
    camera_->setFixedSize(26, 26);
    camera_->setIcon(glyphIcon(u"photo_camera"_s, Qt::white, 14));
    camera_->setIconSize(QSize(14, 14));
    camera_->setStyleSheet(u"QToolButton { background: %1; border: 2px solid %2; border-radius: 13px; }"_s.arg(
        AppColors::primaryOf(theme).name(), AppColors::background(theme).name()));
    camera_->move(54, 50);
    connect(camera_, &QAbstractButton::clicked, this, [this] { changeRoomAvatar(); });
    column->addWidget(avatarBox, 0, Qt::AlignHCenter);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    titleRow->addStretch(1);
    titleLabel_ = plainThemedLabel(QString(), 700, 18, ThemedLabel::Role::text, content_);
    titleLabel_->setObjectName(u"roomInfoTitle"_s);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setWordWrap(true);
    titleLabel_->setMaximumHeight(titleLabel_->fontMetrics().lineSpacing() * 2 + 4);
    titleRow->addWidget(titleLabel_, 0);
    renamePencil_ = new GlyphButton(0xe3c9, u"Đổi tên phòng (Admin)"_s, content_, 16, 28);
    renamePencil_->setTone(GlyphButton::Tone::secondaryText);
    connect(renamePencil_, &QAbstractButton::clicked, this, [this] { showEditRoomNameDialog(); });
    titleRow->addWidget(renamePencil_);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto* topicRow = new QHBoxLayout;
    topicRow->setSpacing(4);
    topicRow->addStretch(1);
    topic_ = plainThemedLabel(QString(), 400, 13, ThemedLabel::Role::muted, content_);
    topic_->setObjectName(u"roomInfoTopic"_s);
    topic_->setAlignment(Qt::AlignCenter);
    topic_->setWordWrap(true);
    topicRow->addWidget(topic_);
    topicPencil_ = new GlyphButton(0xe3c9, QString(), content_, 14, 24);
    topicPencil_->setTone(GlyphButton::Tone::secondaryText);
    connect(topicPencil_, &QAbstractButton::clicked, this, [this] { showEditRoomTopicDialog(); });
    topicRow->addWidget(topicPencil_);
    addTopic_ = linkButton(u"add"_s, u"Thêm mô tả / chủ đề phòng"_s, 400, content_);
    addTopic_->setObjectName(u"addTopicButton"_s);
    connect(addTopic_, &QPushButton::clicked, this, [this] { showEditRoomTopicDialog(); });
    topicRow->addWidget(addTopic_);
    topicRow->addStretch(1);
    column->addLayout(topicRow);

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(10);
    chipRow->addStretch(1);
    chip_ = fixedColourLabel(QString(), 600, 12, QString(), content_);
    chip_->setObjectName(u"roleChip"_s);
    chip_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    chipRow->addWidget(chip_, 0, Qt::AlignVCenter);
    copyLink_ = linkButton(u"content_copy"_s, u"Sao chép liên kết"_s, 600, content_);
    copyLink_->setObjectName(u"copyLinkButton"_s);
    connect(copyLink_, &QPushButton::clicked, this, [this] { copyRoomLink(); });
    chipRow->addWidget(copyLink_);
    chipRow->addStretch(1);
    column->addLayout(chipRow);
}

void RoomInfoTab::buildQuickActions(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    quickBar_ = new QWidget(content_);
    quickBar_->setObjectName(u"quickActionBar"_s);
    quickBar_->setAttribute(Qt::WA_StyledBackground);
    quickBar_->setStyleSheet(u"QWidget#quickActionBar { background: %1; border-radius: 14px; }"_s.arg(
        rgba(AppColors::textSecondary(theme), 0.08)));
    auto* row = new QHBoxLayout(quickBar_);
    row->setContentsMargins(6, 10, 6, 10);
    row->setSpacing(2);
    struct Cell
    {
        QString key;
        QString label;
        QString icon;
        bool highlight;
        std::function<void()> tap;
    };
    const std::vector<Cell> cells{
        {u"diary"_s, u"Dadu vu"_s, u"article"_s, false, [this] {
             if (hooks_.openPeerWall && state_ && !state_->directPeerId.isEmpty())
                 hooks_.openPeerWall(state_->directPeerId);
         }},
        {u"groupWall"_s, u"Tường nhóm"_s, u"dynamic_feed"_s, false, [this] {
             if (hooks_.openGroupWall)
                 hooks_.openGroupWall(title_, avatarUrl_);
         }},
        {u"search"_s, u"Tìm kiếm"_s, u"search"_s, false, [this] {
             if (hooks_.onTabChanged)
                 hooks_.onTabChanged(RightPanelTab::search);
         }},
        {u"media"_s, u"Ảnh & File"_s, u"photo_library"_s, false, [this] {
             if (hooks_.openMediaGallery)
                 hooks_.openMediaGallery(this, 0);
         }},
        {u"polls"_s, u"Bình chọn"_s, u"how_to_vote"_s, false, [this] {
             if (hooks_.openMediaGallery)
                 hooks_.openMediaGallery(this, 3);
         }},
        {u"pinned"_s, u"Đã ghim"_s, u"push_pin"_s, false, [this] {
             if (hooks_.onTabChanged)
                 hooks_.onTabChanged(RightPanelTab::pinned);
         }},
        {u"notifications"_s, u"Thông báo"_s, u"notifications"_s, false, [this] { showMuteDialog(); }},
        {u"addMember"_s, u"Thêm TV"_s, u"person_add"_s, true, [this] {
             if (hooks_.openAddMember)
                 hooks_.openAddMember(this);
         }},
    };
    for (const Cell& cell : cells) {
        auto* button = new QuickActionCell(cell.icon, cell.label, cell.highlight, quickBar_);
        button->setObjectName(u"quick_"_s + cell.key);
        connect(button, &QAbstractButton::clicked, this, cell.tap);
        row->addWidget(button, 1);
        quickCells_[cell.key] = button;
    }
    column->addWidget(quickBar_);
}

void RoomInfoTab::buildAdminBlock(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor amber(u"#F59E0B"_s);
    adminBlock_ = new QWidget(content_);
    adminBlock_->setObjectName(u"roomAdminBlock"_s);
    adminBlock_->setAttribute(Qt::WA_StyledBackground);
    adminBlock_->setStyleSheet(u"QWidget#roomAdminBlock { border: 1px solid %1; border-radius: 14px; background: %2; }"_s.arg(
        rgba(amber, 0.45), rgba(amber, 0.05)));
    auto* block = new QVBoxLayout(adminBlock_);
    block->setContentsMargins(12, 12, 12, 8);
    block->setSpacing(2);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(adminBlock_);
    icon->setPixmap(glyphIcon(u"admin_panel_settings"_s, amber, 18).pixmap(18, 18));
    head->addWidget(icon);
    auto* heading = fixedColourLabel(u"QUẢN TRỊ PHÒNG CHAT"_s, 700, 12, u"color: #D97706; letter-spacing: 1px;"_s, adminBlock_);
    head->addWidget(heading, 1);
    block->addLayout(head);
    const QStringList icons{u"edit"_s, u"person_add"_s, u"security"_s, u"settings"_s};
    for (int i = 0; i < 4; ++i) {
        auto* tile = new AdminTile(adminBlock_);
        tile->setObjectName(u"adminTile%1"_s.arg(i + 1));
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(6, 8, 6, 8);
        line->setSpacing(10);
        auto* glyph = new QLabel(tile);
        glyph->setPixmap(glyphIcon(icons[i], amber, 20).pixmap(20, 20));
        line->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = plainThemedLabel(QString(), 600, 13, ThemedLabel::Role::text, tile);
        auto* subtitle = plainThemedLabel(QString(), 400, 11, ThemedLabel::Role::muted, tile);
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        adminTexts_ << title << subtitle;
        line->addLayout(texts, 1);
        if (i != 2) {
            auto* chevron = new QLabel(tile);
            chevron->setPixmap(glyphIcon(u"chevron_right"_s, AppColors::textSecondary(theme), 18).pixmap(18, 18));
            line->addWidget(chevron);
            tile->setCursor(Qt::PointingHandCursor);
        }
        tile->setMinimumHeight(56);
        connect(tile, &QAbstractButton::clicked, this, [this, i] {
            if (i == 0)
                showEditRoomNameDialog();
            else if (i == 1 && hooks_.openAddMember)
                hooks_.openAddMember(this);
            else if (i == 3 && state_ && hooks_.openRoomSettings)
                hooks_.openRoomSettings(this, canEdit_);
        });
        block->addWidget(tile);
    }
    column->addWidget(adminBlock_);
}

void RoomInfoTab::buildMembersBlock(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    membersBlock_ = new QWidget(content_);
    auto* block = new QVBoxLayout(membersBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    auto* head = new QHBoxLayout;
    membersHeading_ = plainThemedLabel(QString(), 700, 12, ThemedLabel::Role::muted, membersBlock_);
    membersHeading_->setObjectName(u"membersHeading"_s);
    head->addWidget(membersHeading_, 1);
    invite_ = new QPushButton(glyphIcon(u"person_add"_s, AppColors::primaryOf(theme), 16), QString(), membersBlock_);
    invite_->setObjectName(u"inviteMembersButton"_s);
    invite_->setCursor(Qt::PointingHandCursor);
    invite_->setStyleSheet(u"QPushButton { border: none; color: %1; font-weight: 600; font-size: 12px; background: %2; border-radius: 12px; padding: 4px 10px; }"_s.arg(
        AppColors::primaryOf(theme).name(), rgba(AppColors::primaryOf(theme), 0.1)));
    connect(invite_, &QPushButton::clicked, this, [this] {
        if (hooks_.openAddMember)
            hooks_.openAddMember(this);
    });
    head->addWidget(invite_);
    block->addLayout(head);

    loadingSection_ = new QWidget(membersBlock_);
    auto* loading = new QHBoxLayout(loadingSection_);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    loadingSpinner_ = new BusySpinner(14, AppColors::primaryOf(theme), loadingSection_);
    loading->addWidget(loadingSpinner_);
    loadingLine_ = plainThemedLabel(QString(), 400, 12, ThemedLabel::Role::muted, loadingSection_);
    loadingLine_->setWordWrap(true);
    loading->addWidget(loadingLine_, 1);
    retry_ = new QPushButton(loadingSection_);
    retry_->setObjectName(u"memberRetryButton"_s);
    retry_->setFlat(true);
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(u"QPushButton { border: none; background: transparent; color: %1; font-weight: 600; }"_s.arg(
        AppColors::primaryOf(theme).name()));
    connect(retry_, &QPushButton::clicked, this, [this] {
        autoLoadFailed_ = false;
        refreshMembers(false);
        loadFullMembers(false);
    });
    loading->addWidget(retry_);
    block->addWidget(loadingSection_);

    search_ = new QLineEdit(membersBlock_);
    search_->setObjectName(u"memberSearchField"_s);
    search_->setFixedHeight(42);
    search_->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 12px; padding: 0 10px; background: %2; color: %3; }"_s.arg(
        AppColors::border(theme).name(), AppColors::surface(theme).name(), AppColors::textPrimary(theme).name()));
    search_->addAction(glyphIcon(u"search"_s, AppColors::textSecondary(theme), 18), QLineEdit::LeadingPosition);
    QAction* clear = search_->addAction(glyphIcon(u"close"_s, AppColors::textSecondary(theme), 18),
                                        QLineEdit::TrailingPosition);
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        search_->clear();
        applyMemberQuery(QString());
    });
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        applyMemberQuery(text);
        clear->setVisible(!memberSearchQuery_.isEmpty());
    });
    block->addWidget(search_);

    avatars_ = new ListAvatarPainter(this);
    memberModel_ = new RoomInfoMemberModel(this);
    // Presence straight from the repository: painting a row must not build a provider per member. A visible
    // member whose presence is stale is fetched, as the member rows elsewhere do.
    memberDelegate_ = new RoomInfoMemberDelegate(theme, *avatars_, [this](const QString& userId) -> std::optional<PresencePresentation> {
        if (!presence_)
            return std::nullopt;
        if (isPresenceUserId(userId) && !presence_->isFresh(userId))
            presence_->prefetch(userId);
        return presence_->cached(userId);
    }, this);
    memberView_ = createPaintedList(*memberModel_, memberDelegate_, *avatars_, membersBlock_);
    memberView_->setObjectName(u"roomMemberList"_s);
    memberView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memberView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memberView_->setUniformItemSizes(false);
    memberView_->setStyleSheet(u"QListView { background: transparent; }"_s);
    new MemberClickFilter(memberView_, [this](int row, bool onOptions, QPoint global) {
        const MemberListItem* item = memberModel_->itemAt(row);
        if (!item)
            return;
        if (item->kind == MemberListItem::Kind::moreLink) {
            showMoreMembers();
            return;
        }
        if (item->kind != MemberListItem::Kind::member)
            return;
        const QString userId = item->member.userId;
        if (onOptions) {
            openMemberMenu(userId, global);
            return;
        }
        runMemberAction(u"view_profile"_s, userId);
    });
    block->addWidget(memberView_);
    column->addWidget(membersBlock_);
}

void RoomInfoTab::buildBottom(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(AppColors::border(theme).name()));
    column->addWidget(divider);

    const QColor green(u"#10B981"_s);
    encryptionRow_ = new QWidget(content_);
    auto* encryption = new QHBoxLayout(encryptionRow_);
    encryption->setContentsMargins(4, 0, 4, 0);
    auto* lock = new QLabel(encryptionRow_);
    lock->setPixmap(glyphIcon(u"lock"_s, green, 18).pixmap(18, 18));
    encryption->addWidget(lock);
    encryption->addWidget(plainThemedLabel(u"Mã hóa đầu cuối (E2EE)"_s, 600, 13, ThemedLabel::Role::text, encryptionRow_), 1);
    auto* on = fixedColourLabel(u"Bật"_s, 600, 11,
        u"color: %1; background: %2; border-radius: 8px; padding: 2px 8px;"_s.arg(green.name(), rgba(green, 0.15)), encryptionRow_);
    encryption->addWidget(on);
    column->addWidget(encryptionRow_);

    markRead_ = new QPushButton(glyphIcon(u"done_all"_s, green, 18), u"Đánh dấu đã đọc (phòng && luồng)"_s, content_);
    markRead_->setObjectName(u"markReadButton"_s);
    markRead_->setCursor(Qt::PointingHandCursor);
    markRead_->setStyleSheet(outlinedButtonStyle(green));
    connect(markRead_, &QPushButton::clicked, this, [this] { markRead(); });
    column->addWidget(markRead_);

    leave_ = new QPushButton(content_);
    leave_->setObjectName(u"leaveRoomButton"_s);
    leave_->setCursor(Qt::PointingHandCursor);
    connect(leave_, &QPushButton::clicked, this, [this] { showLeaveRoomDialog(); });
    column->addWidget(leave_);
}

void RoomInfoTab::follow()
{
    if (services_.administration) {
        connect(services_.administration, &RoomAdministration::roomStateChanged, this, [this](const QString& roomId) {
            if (roomId == roomId_)
                refresh();
        });
    }
    const auto listen = [this](const platform::state::ProviderBase& provider, bool membersChanged) {
        try {
            follows_.push_back(providers_.listen(provider, [this, membersChanged] { refresh(membersChanged); }));
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Room info: "_s + errorText(error);
        }
    };
    // The presentation changes with every presence change of a member: the member rows stay as they are then.
    listen(roomPresentationProvider(roomId_), false);
    listen(roomMembersSnapshotProvider(roomId_), true);
    const auto followPresence = [this] {
        MatrixPresenceRepository* repository = nullptr;
        try {
            repository = providers_.read(matrixPresenceRepositoryProvider);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Room info: "_s + errorText(error);
        }
        if (repository == presence_.data())
            return;
        if (presence_)
            disconnect(presence_, nullptr, this, nullptr);
        presence_ = repository;
        if (repository)
            connect(repository, &MatrixPresenceRepository::changed, this, [this] { memberView_->viewport()->update(); });
        memberView_->viewport()->update();
    };
    try {
        follows_.push_back(providers_.listen(matrixPresenceRepositoryProvider, followPresence));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Room info: "_s + errorText(error);
    }
    followPresence();
}

void RoomInfoTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

QString RoomInfoTab::roleChipText() const
{
    return chip_->text();
}

void RoomInfoTab::refresh(bool membersChanged)
{
    state_ = services_.administration ? services_.administration->roomState(roomId_) : std::nullopt;
    notFound_->setVisible(!state_);
    scroll_->setVisible(state_.has_value());
    if (!state_) {
        Q_EMIT refreshed();
        return;
    }
    const RoomAdminState& state = *state_;
    overrides_.follow(state.power);
    ownLevel_ = overrides_.levelOf(state.power, state.ownUserId);
    direct_ = state.isDirect;
    canEdit_ = !direct_ && ownLevel_ >= 50;
    canInvite_ = !direct_ && ownLevel_ >= 0;

    std::optional<RoomPresentation> presentation;
    try {
        presentation = providers_.read(roomPresentationProvider(roomId_));
        snapshot_ = providers_.read(roomMembersSnapshotProvider(roomId_));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Room info: "_s + errorText(error);
    }
    title_ = presentation && !presentation->title.isEmpty()
                 ? presentation->title
                 : (state.name.isEmpty() ? DisplayNameSanitizer::defaultRoomName() : state.name);
    joinedTotal_ = presentation ? presentation->joinedMemberCount : std::nullopt;
    loadedCount_ = presentation ? presentation->loadedMemberCount : 0;

    // Header.
    // A group shows its own picture only; a direct room without one shows the peer's.
    QString avatarUrl = state.avatarUrl;
    if (avatarUrl.isEmpty() && direct_ && !state.directPeerId.isEmpty()) {
        for (const RoomAdminMember& member : services_.administration->members(roomId_)) {
            if (member.userId == state.directPeerId)
                avatarUrl = member.avatarUrl;
        }
    }
    avatarUrl_ = avatarUrl;
    avatar_->setName(title_);
    avatar_->setAvatarUrl(avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(avatarUrl));
    camera_->setVisible(canEdit_);
    titleLabel_->setText(title_);
    renamePencil_->setVisible(canEdit_);
    const QString topic = state.topic.trimmed();
    topic_->setText(topic);
    topic_->setVisible(!topic.isEmpty());
    topicPencil_->setVisible(!topic.isEmpty() && canEdit_);
    addTopic_->setVisible(topic.isEmpty() && canEdit_);
    const RoleChip chip = roleChipFor(direct_, ownLevel_);
    chip_->setText(chip.text);
    chip_->setStyleSheet(u"color: %1; background: %2; border-radius: 10px; padding: 3px 10px;"_s.arg(
        chip.textColor, rgba(QColor(chip.fillColor), 0.15)));
    copyLink_->setVisible(!hooks_.webClientBaseUrl.trimmed().isEmpty());

    // Quick actions.
    quickCells_[u"diary"_s]->setVisible(direct_);
    quickCells_[u"groupWall"_s]->setVisible(!direct_);
    quickCells_[u"polls"_s]->setVisible(!direct_);
    quickCells_[u"addMember"_s]->setVisible(canInvite_);

    // The peer's card, the administration block and the members.
    if (direct_)
        peerCard_->setPeer(state.directPeerId, title_, avatarUrl_, roomId_);
    else
        peerCard_->setVisible(false);
    adminBlock_->setVisible(!direct_ && ownLevel_ >= 50);
    const QStringList adminTexts{
        languagePick(u"Đổi tên & ảnh phòng"_s, u"Change Room Name & Avatar"_s, u"ប្តូរឈ្មោះ និងរូបតំណាងបន្ទប់"_s, u"更改房间名称与头像"_s),
        languagePick(u"Cho phép chỉnh sửa thông tin hiển thị phòng"_s, u"Edit room display information"_s,
                     u"អនុញ្ញាតឱ្យកែសម្រួលព័ត៌មានបង្ហាញបន្ទប់"_s, u"编辑房间对外展示信息"_s),
        languagePick(u"Thêm thành viên mới"_s, u"Add New Member"_s, u"បន្ថែមសមាជិកថ្មី"_s, u"添加新成员"_s),
        languagePick(u"Mời đồng nghiệp bằng Matrix ID hoặc Username"_s, u"Invite colleagues via Matrix ID or Username"_s,
                     u"អញ្ជើញសហការីតាមរយៈ Matrix ID ឬ Username"_s, u"通过 Matrix ID 或用户名邀请同事"_s),
        languagePick(u"Phân quyền Trưởng/Phó nhóm"_s, u"Assign Admin/Mod Permissions"_s, u"បែងចែកសិទ្ធិគ្រប់គ្រង"_s, u"分配管理权限"_s),
        languagePick(u"Bổ nhiệm vai trò quản trị trong danh sách bên dưới"_s, u"Manage administrative roles in the member list"_s,
                     u"ចាត់តាំងតួនាទីរដ្ឋបាលក្នុងបញ្ជីខាងក្រោម"_s, u"在下方成员列表中委派管理角色"_s),
        languagePick(u"Cài đặt phòng & Âm báo riêng"_s, u"Room Settings & Notifications"_s, u"ការកំណត់បន្ទប់ និងសំឡេងរោទ៍"_s,
                     u"房间设置与专属提示音"_s),
        languagePick(u"Cấu hình chi tiết tên, chủ đề, thông báo và âm thanh"_s,
                     u"Configure room name, topic, notifications, and alert tones"_s,
                     u"កំណត់រចនាសម្ព័ន្ធឈ្មោះ ប្រធានបទ ការជូនដំណឹង និងសំឡេងយ៉ាងលម្អិត"_s, u"详细配置房间名称、主题、通知与提示音"_s),
    };
    for (int i = 0; i < adminTexts_.size(); ++i)
        adminTexts_[i]->setText(adminTexts[i]);
    membersBlock_->setVisible(!direct_);
    if (!direct_)
        refreshMembers(membersChanged || sortedMembers_.empty());

    // Bottom rows.
    encryptionRow_->setVisible(state.encrypted);
    const QColor orange(u"#F97316"_s);
    const QColor red(u"#EF4444"_s);
    leave_->setText(direct_ ? u"Xóa cuộc trò chuyện"_s : u"Rời khỏi phòng trò chuyện"_s);
    leave_->setIcon(glyphIcon(direct_ ? u"delete"_s : u"logout"_s, direct_ ? red : orange, 18));
    leave_->setStyleSheet(outlinedButtonStyle(direct_ ? red : orange));
    Q_EMIT refreshed();
}

void RoomInfoTab::refreshMembers(bool rebuildRows)
{
    if (!state_)
        return;
    if (rebuildRows) {
        const std::vector<RoomMemberEntry> entries = snapshot_ ? snapshot_->entries : std::vector<RoomMemberEntry>{};
        memberRows_ = memberRowsFor(entries, services_.administration->members(roomId_), state_->power, overrides_);
        sortedMembers_ = sortedMemberGroups(memberRows_, state_->ownUserId);
        filteredQuery_.reset();
    }
    L10n::Language language = L10n::Language::vi;
    try {
        if (const L10n* l10n = providers_.read(l10nProvider))
            language = l10n->language();
    } catch (const std::exception&) {
    }
    membersHeading_->setText(membersHeading(language, joinedTotal_));
    invite_->setText(languagePick(u"Mời TV"_s, u"Invite"_s, u"អញ្ជើញ"_s, u"邀请成员"_s));
    invite_->setVisible(canInvite_);

    // The loading section: while the snapshot is absent or incomplete and a load runs or failed.
    const bool complete = snapshot_ && snapshot_->complete;
    const QString counts = QString::number(loadedCount_) + u"/"_s
                           + (joinedTotal_ ? QString::number(*joinedTotal_) : u"?"_s);
    loadingSection_->setVisible(!complete && (membersLoading_ || autoLoadFailed_));
    loadingSpinner_->setVisible(membersLoading_);
    retry_->setVisible(!membersLoading_ && autoLoadFailed_);
    retry_->setText(languagePick(u"Tải lại"_s, u"Reload"_s, u"ផ្ទុកឡើងវិញ"_s, u"重新加载"_s));
    if (membersLoading_)
        loadingLine_->setText(languagePick(u"Đang tải danh sách thành viên ("_s, u"Loading members list ("_s,
                                           u"កំពុងផ្ទុកបញ្ជីសមាជិក ("_s, u"正在加载成员列表 ("_s)
                              + counts + u")…"_s);
    else
        loadingLine_->setText(languagePick(u"Chưa tải đủ thành viên ("_s, u"Incomplete member list ("_s,
                                           u"មិនទាន់ផ្ទុកសមាជិកគ្រប់គ្រាន់ ("_s, u"未加载完整成员 ("_s)
                              + counts
                              + languagePick(u")."_s, u")."_s, u")។"_s, u")。"_s));

    search_->setPlaceholderText(languagePick(u"Tìm thành viên trong phòng..."_s, u"Search room members..."_s,
                                             u"ស្វែងរកសមាជិកក្នុងបន្ទប់..."_s, u"搜索群成员..."_s));
    search_->setVisible(memberRows_.size() > 3);

    // A query that extends the last one only narrows its matches: they are filtered instead of every member.
    const bool narrowing = filteredQuery_ && !filteredQuery_->isEmpty() && memberSearchQuery_.startsWith(*filteredQuery_);
    filteredMembers_ = filterMemberGroups(narrowing ? filteredMembers_ : sortedMembers_, memberSearchQuery_);
    filteredQuery_ = memberSearchQuery_;
    const MemberGroups& groups = filteredMembers_;
    memberModel_->setItems(memberListItems(groups, visibleMemberCount_, state_->ownUserId, !memberSearchQuery_.isEmpty()));
    const int listHeight = memberListContentHeight(*memberModel_) + 2;
    if (memberView_->height() != listHeight || memberView_->minimumHeight() != listHeight)
        memberView_->setFixedHeight(listHeight);
    maybeAutoLoadMembers();
}

void RoomInfoTab::applyMemberQuery(const QString& text)
{
    const QString query = text.trimmed().toLower();
    if (query == memberSearchQuery_ && visibleMemberCount_ == 20)
        return;
    memberSearchQuery_ = query;
    visibleMemberCount_ = 20;
    refreshMembers(false);
}

void RoomInfoTab::showMoreMembers()
{
    visibleMemberCount_ += 20;
    refreshMembers(false);
}

void RoomInfoTab::maybeAutoLoadMembers()
{
    const bool complete = snapshot_ && snapshot_->complete;
    if (complete || membersLoading_ || autoLoadFailed_ || autoLoadRequested_)
        return;
    autoLoadRequested_ = true;
    // After the current frame: the tab shows what it has before the load starts.
    QTimer::singleShot(0, this, [this] {
        const bool stillIncomplete = !(snapshot_ && snapshot_->complete);
        if (!membersLoading_ && stillIncomplete)
            loadFullMembers(true);
    });
}

QCoro::Task<void> RoomInfoTab::loadFullMembers(bool automatic)
{
    QPointer<RoomInfoTab> self(this);
    const QString roomId = roomId_;
    const int token = ++loadToken_;
    membersLoading_ = true;
    refreshMembers(false);
    bool failed = false;
    try {
        EnsureFullMembers ensure = providers_.read(ensureFullRoomMembersProvider);
        co_await ensure(roomId);
    } catch (const std::exception& error) {
        failed = true;
        if (self)
            qWarning().noquote() << u"⚠️ Room info: member load failed: "_s + errorText(error);
    }
    if (!self || token != loadToken_)
        co_return;
    // A failed reload shows the retry line again, like a failed automatic load; without it the section
    // would vanish and leave the list incomplete with no way to try again.
    if (failed)
        autoLoadFailed_ = true;
    Q_UNUSED(automatic);
    membersLoading_ = false;
    refresh();
}

qint64 RoomInfoTab::levelOf(const QString& userId) const
{
    if (!state_)
        return 0;
    return overrides_.levelOf(state_->power, userId);
}

const RoomInfoMember* RoomInfoTab::memberRow(const QString& userId) const
{
    for (const RoomInfoMember& row : memberRows_) {
        if (row.userId == userId)
            return &row;
    }
    return nullptr;
}

QStringList RoomInfoTab::memberMenuKeysFor(const QString& userId) const
{
    const int row = memberModel_->rowOf(userId);
    const MemberListItem* item = memberModel_->itemAt(row);
    if (!item || !state_)
        return {};
    MemberMenuInput input;
    input.membership = item->member.membership;
    input.isSelf = item->isSelf;
    input.isAdmin = item->isAdmin;
    input.isModerator = item->isModerator;
    input.powerLevel = item->member.powerLevel;
    input.viewerPowerLevel = ownLevel_;
    input.viewerCanKick = state_->ownMembership == matrix::Membership::Join && ownLevel_ >= state_->power.kick;
    return memberMenuKeys(input);
}

QMenu* RoomInfoTab::openMemberMenu(const QString& userId, std::optional<QPoint> at)
{
    const QStringList keys = memberMenuKeysFor(userId);
    if (keys.isEmpty())
        return nullptr;
    struct Entry
    {
        QString label;
        QString icon;
        QString color;
    };
    const std::map<QString, Entry> entries{
        {u"view_profile"_s, {u"Xem thông tin"_s, u"person"_s, {}}},
        {u"direct_chat"_s, {u"Nhắn tin riêng"_s, u"chat"_s, {}}},
        {u"copy_id"_s, {copyIdMenuLabel(userId), u"content_copy"_s, {}}},
        {u"unban"_s, {u"Gỡ chặn khỏi nhóm"_s, u"lock_open"_s, u"#10B981"_s}},
        {u"promote_admin"_s, {u"Chuyển quyền Trưởng nhóm"_s, u"workspace_premium"_s, u"#D97706"_s}},
        {u"promote_mod"_s, {u"Bổ nhiệm làm Phó nhóm"_s, u"star"_s, u"#2563EB"_s}},
        {u"demote_member"_s, {u"Hạ quyền Phó nhóm"_s, u"arrow_downward"_s, {}}},
        {u"revoke_invite"_s, {u"Thu hồi lời mời"_s, u"cancel_schedule_send"_s, u"#EA580C"_s}},
        {u"kick"_s, {u"Xóa khỏi phòng"_s, u"person_remove"_s, u"#EA580C"_s}},
        {u"ban"_s, {u"Chặn khỏi phòng"_s, u"block"_s, u"#EF4444"_s}},
    };
    const AppThemeData theme = WidgetTheme::of(this);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"memberMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList groupStarts{u"unban"_s, u"promote_admin"_s, u"promote_mod"_s, u"demote_member"_s};
    const QStringList roleKeys{u"promote_admin"_s, u"promote_mod"_s, u"demote_member"_s};
    const QStringList removalKeys{u"revoke_invite"_s, u"kick"_s, u"ban"_s};
    QString lastGroup = u"base"_s;
    for (const QString& key : keys) {
        QString group = u"base"_s;
        if (key == u"unban"_s)
            group = u"unban"_s;
        else if (roleKeys.contains(key))
            group = u"role"_s;
        else if (removalKeys.contains(key))
            group = u"removal"_s;
        if (group != lastGroup)
            menu->addSeparator();
        lastGroup = group;
        const Entry& entry = entries.at(key);
        const QColor color = entry.color.isEmpty() ? AppColors::textPrimary(theme) : QColor(entry.color);
        QAction* action = menu->addAction(glyphIcon(entry.icon, color, 18), entry.label);
        action->setObjectName(key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key, userId] { runMemberAction(key, userId); });
    }
    // The "⋯" sits at the pane's right edge: the menu opens leftwards there rather than past the window.
    menu->popup(popupRectInside(this, menu->sizeHint(), at.value_or(QCursor::pos())).topLeft());
    return menu;
}

void RoomInfoTab::runMemberAction(const QString& key, const QString& userId)
{
    const RoomInfoMember* found = memberRow(userId);
    if (!found)
        return;
    const RoomInfoMember member = *found;
    if (key == u"view_profile"_s) {
        if (hooks_.showMemberProfile)
            hooks_.showMemberProfile(this, {member.userId, member.displayName, member.avatarUrl, roomId_});
    } else if (key == u"direct_chat"_s) {
        startDirectChat(member.userId);
    } else if (key == u"copy_id"_s) {
        QApplication::clipboard()->setText(member.userId);
        VanuToast::show(this, u"Đã sao chép ID: "_s + member.userId);
    } else if (key == u"promote_admin"_s) {
        showSetPowerLevelDialog(member, 100, u"Trưởng nhóm"_s);
    } else if (key == u"promote_mod"_s) {
        showSetPowerLevelDialog(member, 50, u"Phó nhóm"_s);
    } else if (key == u"demote_member"_s) {
        showSetPowerLevelDialog(member, 0, u"Thành viên thường"_s);
    } else if (key == u"kick"_s || key == u"revoke_invite"_s) {
        showKickMemberDialog(member);
    } else if (key == u"ban"_s) {
        showBanMemberDialog(member);
    } else if (key == u"unban"_s) {
        unbanMember(member.userId, member.displayName);
    }
}

void RoomInfoTab::activate(const QString& part)
{
    if (part == u"markRead"_s)
        markRead_->click();
    else if (part == u"leave"_s)
        leave_->click();
    else if (part == u"rename"_s)
        renamePencil_->click();
    else if (part == u"topic"_s)
        (topicPencil_->isVisible() ? static_cast<QAbstractButton*>(topicPencil_) : addTopic_)->click();
    else if (part == u"camera"_s)
        camera_->click();
    else if (part == u"copyLink"_s)
        copyLink_->click();
    else if (part == u"invite"_s)
        invite_->click();
    else if (part.startsWith(u"adminTile"_s))
        adminBlock_->findChild<QAbstractButton*>(part)->click();
    else if (auto cell = quickCells_.find(part); cell != quickCells_.end())
        static_cast<QAbstractButton*>(cell->second)->click();
}

bool RoomInfoTab::shows(const QString& part) const
{
    const auto visible = [this](const QWidget* widget) { return widget && widget->isVisibleTo(const_cast<RoomInfoTab*>(this)); };
    if (part == u"notFound"_s)
        return visible(notFound_);
    if (!state_)
        return false;
    // A part inside a hidden block counts as hidden (isVisibleTo looks at every ancestor).
    const std::pair<QStringView, const QWidget*> parts[] = {
        {u"peerCard", peerCard_}, {u"adminBlock", adminBlock_}, {u"membersBlock", membersBlock_},
        {u"memberSearch", search_}, {u"memberLoading", loadingSection_}, {u"encryption", encryptionRow_},
        {u"addTopic", addTopic_}, {u"topic", topic_}, {u"copyLink", copyLink_}, {u"cameraButton", camera_},
        {u"renamePencil", renamePencil_}, {u"inviteButton", invite_},
    };
    for (const auto& [name, widget] : parts) {
        if (part == name)
            return visible(widget);
    }
    if (auto cell = quickCells_.find(part); cell != quickCells_.end())
        return visible(cell->second);
    return false;
}

QString RoomInfoTab::textOf(const QString& part) const
{
    if (part == u"title"_s)
        return titleLabel_->text();
    if (part == u"topic"_s)
        return topic_->text();
    if (part == u"membersHeading"_s)
        return membersHeading_->text();
    if (part == u"memberLoading"_s)
        return loadingLine_->text();
    if (part == u"leaveButton"_s)
        return leave_->text();
    return {};
}

void RoomInfoTab::toast(const QString& text, int durationMs)
{
    SnackBarOverlay::show(window(), text, durationMs);
}

void RoomInfoTab::openDialogWidget(QWidget* dialog)
{
    dialog_ = dialog;
    openRoomInfoDialog(static_cast<QDialog*>(dialog));
}

QCoro::Task<void> RoomInfoTab::runChange(std::function<QCoro::Task<void>()> change, std::function<void()> onSuccess,
    QString successText, QString errorPrefix)
{
    QPointer<RoomInfoTab> self(this);
    try {
        co_await change();
    } catch (const std::exception& error) {
        const QString message = errorText(error);
        if (self)
            self->toast(errorPrefix + message);
        co_return;
    }
    if (!self)
        co_return;
    if (onSuccess)
        onSuccess();
    toast(successText);
}

void RoomInfoTab::showEditRoomNameDialog()
{
    if (!state_)
        return;
    // A group without an explicit name starts from the name it is shown with.
    const QString current = state_->name.isEmpty() ? title_ : state_->name;
    auto* dialog = new RoomTextEditDialog(RoomTextEditDialog::Field::name, current, [this](const QString& name) {
        RoomAdministration* admin = services_.administration;
        const QString roomId = roomId_;
        runChange([admin, roomId, name]() { return admin->setName(roomId, name); }, [this] { refresh(); },
                  u"Đã cập nhật tên phòng thành công"_s, u"Không thể đổi tên phòng: "_s);
    }, this);
    openDialogWidget(dialog);
}

void RoomInfoTab::showEditRoomTopicDialog()
{
    if (!state_)
        return;
    auto* dialog = new RoomTextEditDialog(RoomTextEditDialog::Field::topic, state_->topic, [this](const QString& topic) {
        RoomAdministration* admin = services_.administration;
        const QString roomId = roomId_;
        runChange([admin, roomId, topic]() { return admin->setTopic(roomId, topic); }, [this] { refresh(); },
                  u"Đã cập nhật mô tả phòng"_s, u"Không thể đổi mô tả phòng: "_s);
    }, this);
    openDialogWidget(dialog);
}

QCoro::Task<void> RoomInfoTab::changeRoomAvatar()
{
    QPointer<RoomInfoTab> self(this);
    RoomAdministration* admin = services_.administration;
    const QString roomId = roomId_;
    try {
        const std::optional<PickedRoomImage> picked = hooks_.pickAvatarImage(this);
        if (!picked)
            co_return;
        const PickedRoomImage image = *picked;
        co_await admin->setAvatar(roomId, image.bytes, image.fileName, image.mimeType);
    } catch (const std::exception& error) {
        const QString message = errorText(error);
        if (self)
            self->toast(u"Không thể đổi ảnh phòng: "_s + message);
        co_return;
    }
    if (!self)
        co_return;
    refresh();
    toast(u"Đã cập nhật ảnh đại diện phòng"_s);
}

void RoomInfoTab::changeMembership(QCoro::Task<void> (RoomAdministration::*change)(QString, QString),
    const QString& userId, const QString& successText, const QString& errorPrefix)
{
    RoomAdministration* admin = services_.administration;
    const QString roomId = roomId_;
    // The member snapshot is read again, so that the member moves to the group the server put them in.
    runChange([admin, change, roomId, userId]() { return (admin->*change)(roomId, userId); },
              [this] {
                  providers_.invalidate(roomMembersSnapshotProvider(roomId_));
                  refresh();
              },
              successText, errorPrefix);
}

void RoomInfoTab::showKickMemberDialog(const RoomInfoMember& member)
{
    const QString name = member.displayName;
    const QString userId = member.userId;
    auto* dialog = new RoomConfirmDialog(u"person_remove"_s, QColor(u"#F97316"_s), u"Xóa thành viên"_s,
        u"Bạn có chắc chắn muốn mời \""_s + name + u"\" ra khỏi phòng trò chuyện không?"_s, u"Xóa khỏi phòng"_s,
        QColor(u"#EA580C"_s), [this, name, userId] {
            changeMembership(&RoomAdministration::kick, userId, u"Đã mời "_s + name + u" ra khỏi phòng"_s,
                             u"Không thể xóa thành viên: "_s);
        }, this);
    openDialogWidget(dialog);
}

void RoomInfoTab::showBanMemberDialog(const RoomInfoMember& member)
{
    const QString name = member.displayName;
    const QString userId = member.userId;
    const QColor red(u"#EF4444"_s);
    auto* dialog = new RoomConfirmDialog(u"block"_s, red, u"Chặn thành viên"_s,
        u"Thành viên \""_s + name + u"\" sẽ bị cấm tham gia lại phòng này vĩnh viễn cho đến khi được bỏ chặn."_s,
        u"Chặn vĩnh viễn"_s, red, [this, name, userId] {
            changeMembership(&RoomAdministration::ban, userId, u"Đã chặn "_s + name + u" khỏi phòng"_s,
                             u"Không thể chặn thành viên: "_s);
        }, this);
    dialog->setTitleColor(red);
    openDialogWidget(dialog);
}

void RoomInfoTab::showSetPowerLevelDialog(const RoomInfoMember& member, qint64 level, const QString& roleLabel)
{
    const QString name = member.displayName;
    const QString userId = member.userId;
    auto* dialog = new RoomConfirmDialog(QString(), QColor(), u"Thay đổi vai trò thành viên"_s,
        u"Bạn có chắc chắn muốn đặt vai trò của \""_s + name + u"\" thành \""_s + roleLabel + u"\"?"_s, u"Xác nhận"_s,
        QColor(), [this, name, userId, level, roleLabel] {
            RoomAdministration* admin = services_.administration;
            const QString roomId = roomId_;
            // The override is laid over the levels the change was made against.
            const RoomPowerView before = state_ ? state_->power : RoomPowerView{};
            runChange([admin, roomId, userId, level]() { return admin->setMemberPowerLevel(roomId, userId, level); },
                      [this, userId, level, before] {
                          overrides_.set(userId, level, before);
                          refresh();
                      },
                      u"Đã cập nhật vai trò của "_s + name + u" thành "_s + roleLabel, u"Không thể thay đổi quyền: "_s);
        }, this);
    openDialogWidget(dialog);
}

QCoro::Task<void> RoomInfoTab::unbanMember(QString userId, QString displayName)
{
    QPointer<RoomInfoTab> self(this);
    RoomAdministration* admin = services_.administration;
    const QString roomId = roomId_;
    try {
        co_await admin->unban(roomId, userId);
    } catch (const std::exception& error) {
        const QString message = errorText(error);
        if (self)
            self->toast(u"Lỗi gỡ chặn: "_s + message);
        co_return;
    }
    if (self)
        toast(u"Đã gỡ chặn cho "_s + displayName);
}

QCoro::Task<void> RoomInfoTab::startDirectChat(QString userId)
{
    if (!hooks_.startDirectChat)
        co_return;
    QPointer<RoomInfoTab> self(this);
    QString roomId;
    try {
        roomId = co_await hooks_.startDirectChat(userId);
    } catch (const std::exception& error) {
        const QString message = errorText(error);
        if (self)
            self->toast(u"Không thể mở chat: "_s + message);
        co_return;
    }
    if (self && !roomId.isEmpty())
        toast(u"Đã mở cuộc trò chuyện 1-1"_s);
}

void RoomInfoTab::showMuteDialog()
{
    auto* dialog = new RoomNotificationDialog([this](int level) { setRoomNotificationLevel(level); },
                                              [this] { openSettingsFromMenu(); }, this);
    openDialogWidget(dialog);
}

QCoro::Task<void> RoomInfoTab::setRoomNotificationLevel(int level)
{
    static const QString successTexts[] = {u"Đã bật thông báo phòng"_s, u"Chỉ thông báo khi bạn được nhắc trong phòng"_s,
                                           u"Đã tắt thông báo phòng"_s};
    const RoomNotifyState states[] = {RoomNotifyState::notify, RoomNotifyState::mentionsOnly, RoomNotifyState::dontNotify};
    QPointer<RoomInfoTab> self(this);
    RoomInfoServices* rooms = services_.rooms;
    const QString roomId = roomId_;
    const RoomNotifyState state = states[std::clamp(level, 0, 2)];
    bool applied = false;
    if (rooms && rooms->roomServiceExists()) {
        try {
            co_await rooms->setNotifyState(roomId, state);
            applied = true;
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Room info: notification level not applied: "_s + errorText(error);
        }
    }
    if (!self)
        co_return;
    toast(applied ? successTexts[std::clamp(level, 0, 2)] : u"Không thể cập nhật thông báo phòng. Vui lòng thử lại."_s);
}

void RoomInfoTab::openSettingsFromMenu()
{
    if (!state_ || !hooks_.openRoomSettings)
        return;
    // From here the edits follow the room's state-event permissions, not the moderator threshold.
    const RoomAdminState& state = *state_;
    const bool mayEdit = !state.isDirect
                         && (ownLevel_ >= state.power.stateLevel(u"m.room.name"_s)
                             || ownLevel_ >= state.power.stateLevel(u"m.room.topic"_s)
                             || ownLevel_ >= state.power.stateLevel(u"m.room.avatar"_s));
    hooks_.openRoomSettings(this, mayEdit);
}

void RoomInfoTab::copyRoomLink()
{
    const QString base = hooks_.webClientBaseUrl.trimmed();
    if (base.isEmpty())
        return;
    QString link = base;
    while (link.endsWith(u'/'))
        link.chop(1);
    QApplication::clipboard()->setText(link + u"/#/room/"_s + roomId_);
    toast(u"Đã sao chép liên kết phòng vào bộ nhớ tạm"_s);
}

QCoro::Task<void> RoomInfoTab::markRead()
{
    RoomInfoServices* rooms = services_.rooms;
    if (!rooms)
        co_return;
    QPointer<RoomInfoTab> self(this);
    const QString roomId = roomId_;
    const QString name = state_ && !state_->name.isEmpty() ? state_->name : title_;
    try {
        co_await rooms->markAsRead(roomId);
        if (!self)
            co_return;
        co_await rooms->markAllThreadsOpened(roomId);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Room info: mark read failed: "_s + errorText(error);
        co_return;
    }
    if (self)
        toast(u"✓ Đã đánh dấu \""_s + name + u"\" là đã đọc"_s, 2000);
}

void RoomInfoTab::showLeaveRoomDialog()
{
    const bool direct = direct_;
    const bool admin = ownLevel_ >= 100;
    QString message;
    if (direct)
        message = u"Bạn có chắc chắn muốn xóa cuộc trò chuyện này? Cuộc trò chuyện sẽ được xóa khỏi danh sách của bạn."_s;
    else if (admin)
        message = u"Bạn là Trưởng nhóm của phòng này. Nếu bạn rời phòng mà chưa chuyển quyền, nhóm có thể không còn người quản trị. Bạn có chắc chắn muốn rời không?"_s;
    else
        message = u"Bạn có chắc chắn muốn rời khỏi phòng trò chuyện này không? Bạn sẽ không còn nhận được tin nhắn từ phòng này nữa."_s;
    const QColor red(u"#EF4444"_s);
    const QColor orange(u"#F97316"_s);
    auto* dialog = new RoomConfirmDialog(direct ? u"delete"_s : u"logout"_s, direct ? red : orange,
        direct ? u"Xóa cuộc trò chuyện"_s : u"Rời khỏi phòng trò chuyện"_s, message, direct ? u"Xóa"_s : u"Rời phòng"_s,
        direct ? red : QColor(u"#EA580C"_s), [this] { leaveRoom(); }, this);
    openDialogWidget(dialog);
}

QCoro::Task<void> RoomInfoTab::leaveRoom()
{
    RoomInfoServices* rooms = services_.rooms;
    QPointer<RoomInfoTab> self(this);
    // The snack bar belongs to the window: the tab goes away with the room.
    QPointer<QWidget> window = this->window();
    const QString roomId = roomId_;
    const bool direct = direct_;
    const std::function<void()> onRoomGone = hooks_.onRoomGone;
    const qint64 generation = rooms ? rooms->sessionGeneration() : 0;
    bool left = false;
    try {
        if (rooms && rooms->roomServiceExists())
            left = co_await rooms->leaveRoom(roomId);
    } catch (const std::exception& error) {
        const QString message = errorText(error);
        if (self && window)
            SnackBarOverlay::show(window, u"Lỗi: "_s + message);
        co_return;
    }
    if (!self || (rooms && rooms->sessionGeneration() != generation))
        co_return;
    if (!left) {
        toast(u"Không thể rời khỏi phòng. Vui lòng thử lại."_s);
        co_return;
    }
    if (onRoomGone)
        onRoomGone();
    if (window)
        SnackBarOverlay::show(window, direct ? u"Đã xóa cuộc trò chuyện"_s : u"Đã rời khỏi phòng trò chuyện"_s);
}

} // namespace zv
