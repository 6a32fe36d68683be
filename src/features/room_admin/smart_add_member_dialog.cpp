#include "features/room_admin/smart_add_member_dialog.h"

#include "core/matrix/room_administration.h"
#include "features/room_admin/dialog_barrier.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kAvatar = 36;
constexpr int kChipAvatar = 18;
constexpr int kChipHeight = 28;
constexpr int kChipRemoveWidth = 24;
constexpr int kSuccessMs = 3000;
constexpr char16_t kPersonAdd = 0xe7fe;
constexpr char16_t kPersonSearch = 0xf106;
constexpr char16_t kSearch = 0xe8b6;

// The row that invites what was typed as an account id.
QString manualRowText(const QString& typed)
{
    return u"＋  Mời tài khoản: \"%1\""_s.arg(typed);
}

// The chips of the selection: a small avatar, the name and a remove mark, laid out in wrapping rows.
class ChipDelegate : public QStyledItemDelegate
{
public:
    ChipDelegate(ListAvatarPainter* avatars, QObject* parent) : QStyledItemDelegate(parent), avatars_(avatars) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics metrics(WidgetTheme::font(500, 12));
        const int text = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
        Q_UNUSED(option);
        return QSize(std::min(6 + kChipAvatar + 6 + text + 6 + 14 + 8, 220), kChipHeight + 4);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppThemeData theme = WidgetTheme::of(option.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF chip = QRectF(option.rect).adjusted(1, 2, -3, -2);
        painter->setPen(QPen(AppColors::border(theme), 1));
        painter->setBrush(withAlpha(AppColors::primaryOf(theme), 0.10));
        painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QVariant avatar = index.data(MemberCandidateModel::AvatarUrlRole);
        const QRectF circle(chip.left() + 5, chip.center().y() - kChipAvatar / 2.0, kChipAvatar, kChipAvatar);
        avatars_->paint(*painter, circle, avatar.isValid() ? std::optional<QString>(avatar.toString()) : std::nullopt,
            name, theme, painter->device()->devicePixelRatioF());
        const QRectF remove(chip.right() - 20, chip.top(), 16, chip.height());
        painter->setFont(WidgetTheme::font(500, 12));
        painter->setPen(AppColors::textPrimary(theme));
        const QRectF text(circle.right() + 6, chip.top(), remove.left() - circle.right() - 8, chip.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
            painter->fontMetrics().elidedText(name, Qt::ElideRight, int(text.width())));
        drawIconGlyph(*painter, remove, glyph::close, AppColors::textSecondary(theme), 14);
        painter->restore();
    }

private:
    ListAvatarPainter* avatars_;
};

QListView* paintedView(QAbstractItemModel& model, QAbstractItemDelegate* delegate, ListAvatarPainter& avatars,
    QWidget* parent)
{
    return createPaintedList(model, delegate, avatars, parent);
}

} // namespace

// -- model --

void MemberCandidateModel::setCandidates(std::vector<MemberCandidate> candidates)
{
    beginResetModel();
    candidates_ = std::move(candidates);
    endResetModel();
}

void MemberCandidateModel::setSelected(QSet<QString> selected)
{
    selected_ = std::move(selected);
    if (!candidates_.empty())
        emit dataChanged(index(0), index(int(candidates_.size()) - 1), {SelectedRole});
}

int MemberCandidateModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(candidates_.size());
}

QVariant MemberCandidateModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(candidates_.size()))
        return {};
    const MemberCandidate& candidate = candidates_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return DisplayNameSanitizer::sanitizeUserName(candidate.displayName);
    case UserIdRole:
        return candidate.userId;
    case AvatarUrlRole:
        return candidate.avatarUrl ? QVariant(*candidate.avatarUrl) : QVariant();
    case InRoomRole:
        return candidate.alreadyInRoom;
    case SelectedRole:
        return selected_.contains(candidate.userId);
    default:
        return {};
    }
}

// -- delegate --

MemberCandidateDelegate::MemberCandidateDelegate(ListAvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), avatars_(avatars)
{
}

QSize MemberCandidateDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void MemberCandidateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QColor accent = AppColors::primaryOf(theme);
    const bool inRoom = index.data(MemberCandidateModel::InRoomRole).toBool();
    const bool selected = index.data(MemberCandidateModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(2, 2, -2, -2);
    if (selected || (hovered && !inRoom)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(accent, selected ? 0.12 : 0.05));
        painter->drawRoundedRect(row, 10, 10);
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString userId = index.data(MemberCandidateModel::UserIdRole).toString();
    const QVariant avatar = index.data(MemberCandidateModel::AvatarUrlRole);
    const QRectF circle(row.left() + 10, row.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    avatars_->paint(*painter, circle, avatar.isValid() ? std::optional<QString>(avatar.toString()) : std::nullopt,
        name, theme, painter->device()->devicePixelRatioF(), inRoom ? 0.6 : 1.0);

    // The end of the row: the check box, or the tag of someone already in the room.
    QRectF end(row.right() - 34, row.center().y() - 10, 20, 20);
    if (inRoom) {
        painter->setFont(WidgetTheme::font(500, 11));
        const QString tag = u"Đã trong nhóm"_s;
        const int width = painter->fontMetrics().horizontalAdvance(tag) + 16;
        end = QRectF(row.right() - 12 - width, row.center().y() - 11, width, 22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(VanuColors::defaultsFor(theme.brightness).neutral, 0.18));
        painter->drawRoundedRect(end, 11, 11);
        painter->setPen(AppColors::textSecondary(theme));
        painter->drawText(end, Qt::AlignCenter, tag);
    } else {
        painter->setPen(QPen(selected ? accent : AppColors::border(theme), 2));
        painter->setBrush(selected ? accent : Qt::transparent);
        painter->drawRoundedRect(end, 4, 4);
        if (selected)
            drawIconGlyph(*painter, end, glyph::check, theme.colorScheme.onPrimary, 16);
    }

    const qreal left = circle.right() + 12;
    const qreal width = end.left() - 10 - left;
    const QColor nameColor = inRoom ? AppColors::textSecondary(theme) : AppColors::textPrimary(theme);
    painter->setPen(nameColor);
    const QRectF nameBox(left, row.top() + 8, width, 20);
    texts_.draw(*painter, nameBox, name, WidgetTheme::font(selected ? 700 : 600, 14));
    painter->setPen(AppColors::textSecondary(theme));
    const QRectF idBox(left, nameBox.bottom() + 1, width, 16);
    texts_.draw(*painter, idBox, userId, WidgetTheme::font(400, 11), Qt::ElideMiddle);
    painter->restore();
}

// -- dialog --

SmartAddMemberDialog::SmartAddMemberDialog(RoomAdministration* administration, QString roomId, QString defaultDomain,
    QWidget* parent)
    : QDialog(parent)
    , administration_(administration)
    , roomId_(std::move(roomId))
    , defaultDomain_(std::move(defaultDomain))
{
    setObjectName(u"smart_add_member_dialog"_s);
    if (administration_) {
        if (const std::optional<RoomAdminState> state = administration_->roomState(roomId_))
            ownUserId_ = state->ownUserId;
    }
    // Without a configured domain a bare name belongs to the signed-in user's server.
    if (defaultDomain_.isEmpty())
        defaultDomain_ = ownUserId_.section(u':', 1);
    avatars_ = new ListAvatarPainter(this);
    buildUi();
    loadKnownMembers();
}

SmartAddMemberDialog::~SmartAddMemberDialog() = default;

bool SmartAddMemberDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chips_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = chips_->indexAt(position);
        const QRect chip = chips_->visualRect(index);
        if (index.isValid() && position.x() >= chip.right() - kChipRemoveWidth
            && std::size_t(index.row()) < chipModel_.candidates().size()) {
            toggleCandidate(chipModel_.candidates()[std::size_t(index.row())]);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

SmartAddMemberDialog* SmartAddMemberDialog::show(QWidget* context, RoomAdministration* administration, QString roomId,
    QString defaultDomain)
{
    auto* dialog = new SmartAddMemberDialog(administration, std::move(roomId), std::move(defaultDomain),
        context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogBarrier::open(dialog, context);
    dialog->searchField()->setFocus(Qt::OtherFocusReason);
    return dialog;
}

void SmartAddMemberDialog::buildUi()
{
    const AppThemeData theme = WidgetTheme::of(this);
    setWindowTitle(u"Thêm thành viên mới"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(QString(QChar(kPersonAdd)), this);
    icon->setFont(iconGlyphFont(24));
    icon->setStyleSheet(u"color: %1;"_s.arg(AppColors::primaryOf(theme).name()));
    titleRow->addWidget(icon);
    auto* title = new QLabel(u"Thêm thành viên mới"_s, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WidgetTheme::font(700, 17));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* content = new QWidget(this);
    content->setFixedSize(500, 480);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    search_ = new QLineEdit(content);
    search_->setObjectName(u"add_member_search"_s);
    search_->setPlaceholderText(u"Nhập tên, mã NV (NV1024, NV2048...), username..."_s);
    search_->setClearButtonEnabled(true);
    auto* searchIcon = new QAction(search_);
    QPixmap glyphPixmap(18, 18);
    glyphPixmap.fill(Qt::transparent);
    {
        QPainter painter(&glyphPixmap);
        drawIconGlyph(painter, QRectF(0, 0, 18, 18), kSearch, AppColors::textSecondary(theme), 18);
    }
    searchIcon->setIcon(QIcon(glyphPixmap));
    search_->addAction(searchIcon, QLineEdit::LeadingPosition);
    body->addWidget(search_);

    chips_ = paintedView(chipModel_, new ChipDelegate(avatars_, this), *avatars_, content);
    chips_->setObjectName(u"add_member_chips"_s);
    chips_->setViewMode(QListView::IconMode);
    chips_->setFlow(QListView::LeftToRight);
    chips_->setWrapping(true);
    chips_->setResizeMode(QListView::Adjust);
    chips_->setMovement(QListView::Static);
    chips_->setSpacing(2);
    chips_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A chip's remove mark (its last 24 px) takes its person out of the selection.
    chips_->viewport()->installEventFilter(this);
    body->addWidget(chips_);
    auto* line = new QFrame(content);
    line->setProperty("zvRole", u"divider"_s);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    chipDivider_ = line;
    body->addWidget(chipDivider_);

    manual_ = new QPushButton(content);
    manual_->setObjectName(u"add_member_manual"_s);
    manual_->setStyleSheet(u"QPushButton { text-align: left; padding: 10px 12px; border-radius: 10px; "
                           "background: %1; color: %2; font-weight: 600; }"_s
                               .arg(withAlpha(AppColors::primaryOf(theme), 0.12).name(QColor::HexArgb),
                                   AppColors::primaryOf(theme).name()));
    connect(manual_, &QPushButton::clicked, this, [this] { inviteManualId(search_->text().trimmed()); });
    body->addWidget(manual_);
    // The row shows at the first keystroke. Its style and its semi-bold text (whose full-width plus comes from a
    // fallback font) are made ready with the dialog, so that the first keystroke does not wait for the fonts.
    manual_->ensurePolished();
    manual_->setText(manualRowText(QString()));
    (void)manual_->sizeHint();
    // Nothing is typed yet.
    manual_->hide();

    list_ = paintedView(visible_, new MemberCandidateDelegate(avatars_, this), *avatars_, content);
    list_->setObjectName(u"add_member_candidates"_s);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The candidates change at every keystroke of the search.
    WidgetTheme::useThinScrollBar(list_->verticalScrollBar());
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && std::size_t(index.row()) < visible_.candidates().size())
            toggleCandidate(visible_.candidates()[std::size_t(index.row())]);
    });
    body->addWidget(list_, 1);

    emptyBox_ = new QWidget(content);
    auto* emptyColumn = new QVBoxLayout(emptyBox_);
    auto* emptyIcon = new QLabel(QString(QChar(kPersonSearch)), emptyBox_);
    emptyIcon->setFont(iconGlyphFont(40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    empty_ = new QLabel(u"Không tìm thấy nhân sự phù hợp"_s, emptyBox_);
    empty_->setObjectName(u"add_member_empty"_s);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(empty_);
    emptyColumn->addStretch(1);
    body->addWidget(emptyBox_, 1);
    loadingBox_ = new QWidget(content);
    auto* loadingColumn = new QVBoxLayout(loadingBox_);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusySpinner(28, AppColors::primaryOf(theme), loadingBox_), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    body->addWidget(loadingBox_, 1);
    list_->hide();
    emptyBox_->hide();
    column->addWidget(content);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    cancel_->setObjectName(u"add_member_cancel"_s);
    cancel_->setProperty("variant", u"text"_s);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel_);
    invite_ = new QPushButton(this);
    invite_->setObjectName(u"add_member_invite"_s);
    auto* inviteRow = new QHBoxLayout(invite_);
    inviteRow->setContentsMargins(8, 0, 8, 0);
    spinner_ = new BusySpinner(16, QColor(Qt::white), invite_);
    spinner_->hide();
    inviteRow->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(invite_, &QPushButton::clicked, this, [this] { inviteSelected(); });
    actions->addWidget(invite_);
    column->addLayout(actions);
    refreshSelection();
}

QCoro::Task<void> SmartAddMemberDialog::loadKnownMembers()
{
    QPointer<SmartAddMemberDialog> self(this);
    std::vector<InviteCandidate> people;
    QStringList inRoom;
    if (QPointer<RoomAdministration> administration = administration_) {
        try {
            auto loading = administration->loadKnownPeople();
            people = co_await std::move(loading);
        } catch (const std::exception& error) {
            AppLogService::info(u"Known people not read: "_s + QString::fromUtf8(error.what()), u"ROOM"_s);
        }
        if (!self)
            co_return;
        if (administration)
            inRoom = administration->participantIds(roomId_);
        // Sorted on a turn of its own when the people took turns to read.
        if (people.size() > 1000) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
    }
    known_ = zv::knownCandidates(people, inRoom);
    loading_ = false;
    loadingBox_->hide();
    showVisible(known_);
    // The field filters from now on; what was typed meanwhile is filtered at once.
    connect(search_, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
    connect(search_, &QLineEdit::selectionChanged, this, [this] { onSearchChanged(); });
    if (!search_->text().trimmed().isEmpty())
        onSearchChanged();
}

void SmartAddMemberDialog::showVisible(std::vector<MemberCandidate> candidates)
{
    const bool none = candidates.empty();
    visible_.setCandidates(std::move(candidates));
    list_->setVisible(!none && !loading_);
    emptyBox_->setVisible(none && !loading_);
    refreshManualRow();
}

void SmartAddMemberDialog::refreshManualRow()
{
    const QString text = search_->text().trimmed();
    const QString lower = text.toLower();
    const auto& shown = visible_.candidates();
    const bool listed = std::any_of(shown.begin(), shown.end(),
        [&](const MemberCandidate& candidate) { return candidate.lowerUserId == lower; });
    manual_->setVisible(!text.isEmpty() && !listed);
    manual_->setText(manualRowText(text));
}

void SmartAddMemberDialog::fitChips()
{
    // As high as the chips' rows, at most 70; more rows scroll.
    const int width = std::max(1, chips_->viewport()->width() > 100 ? chips_->viewport()->width() : 496);
    int rows = 1;
    int used = 0;
    for (int row = 0; row < chipModel_.rowCount(); ++row) {
        const int chip = chips_->sizeHintForIndex(chipModel_.index(row)).width() + 4;
        if (used > 0 && used + chip > width) {
            ++rows;
            used = 0;
        }
        used += chip;
    }
    chips_->setFixedHeight(std::min(70, rows * (kChipHeight + 8) + 4));
}

void SmartAddMemberDialog::refreshSelection()
{
    QSet<QString> ids;
    for (const MemberCandidate& candidate : selected_)
        ids.insert(candidate.userId);
    visible_.setSelected(ids);
    chipModel_.setCandidates(selected_);
    chips_->setVisible(!selected_.empty());
    fitChips();
    chipDivider_->setVisible(!selected_.empty());
    invite_->setText(selected_.empty() ? u"Mời vào phòng"_s : u"Mời vào phòng (%1)"_s.arg(selected_.size()));
    invite_->setEnabled(!inviting_ && !selected_.empty());
    cancel_->setEnabled(!inviting_);
    spinner_->setVisible(inviting_);
    if (inviting_)
        invite_->setText(QString());
}

QCoro::Task<void> SmartAddMemberDialog::onSearchChanged()
{
    const QString query = search_->text().trimmed().toLower();
    if (query.isEmpty()) {
        showVisible(known_);
        co_return;
    }
    std::vector<MemberCandidate> local = localMatches(known_, query);
    showVisible(local);
    if (query.size() < 2 || !administration_)
        co_return;
    QPointer<SmartAddMemberDialog> self(this);
    QPointer<RoomAdministration> administration = administration_;
    const QStringList inRoom = administration->participantIds(roomId_);
    try {
        auto searching = administration->searchUserDirectory(query, 15);
        const std::vector<InviteCandidate> hits = co_await std::move(searching);
        // Only the answer for the text the field shows now is applied.
        if (!self || search_->text().trimmed().toLower() != query)
            co_return;
        std::vector<MemberCandidate> found = directoryCandidates(hits, local, ownUserId_, inRoom);
        local.insert(local.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        showVisible(std::move(local));
    } catch (const std::exception& error) {
        qDebug().noquote() << u"Matrix user directory search error: "_s + QString::fromUtf8(error.what());
    }
}

void SmartAddMemberDialog::toggleCandidate(const MemberCandidate& candidate)
{
    if (candidate.alreadyInRoom || inviting_)
        return;
    const auto before = selected_.size();
    std::erase_if(selected_, [&](const MemberCandidate& chosen) { return chosen.userId == candidate.userId; });
    if (selected_.size() == before)
        selected_.push_back(candidate);
    refreshSelection();
}

void SmartAddMemberDialog::inviteManualId(const QString& text)
{
    const std::optional<QString> userId = typedUserId(text, defaultDomain_);
    if (!userId)
        return;
    const bool chosen = std::any_of(selected_.begin(), selected_.end(),
        [&](const MemberCandidate& candidate) { return candidate.userId == *userId; });
    if (!chosen)
        selected_.push_back(MemberCandidate::of(*userId, nameFromUserId(*userId), std::nullopt, false));
    refreshSelection();
    search_->clear();
}

QCoro::Task<void> SmartAddMemberDialog::inviteSelected()
{
    if (selected_.empty() || inviting_ || !administration_)
        co_return;
    QPointer<SmartAddMemberDialog> self(this);
    QPointer<RoomAdministration> administration = administration_;
    const QString roomId = roomId_;
    const std::vector<MemberCandidate> inviting = selected_;
    inviting_ = true;
    refreshSelection();
    int sent = 0;
    QStringList failed;
    for (const MemberCandidate& candidate : inviting) {
        if (!administration) {
            failed.append(candidate.displayName);
            continue;
        }
        try {
            auto sending = administration->invite(roomId, candidate.userId);
            co_await std::move(sending);
            ++sent;
        } catch (const std::exception& error) {
            AppLogService::info(u"Invitation refused: "_s + QString::fromUtf8(error.what()), u"ROOM"_s);
            failed.append(DisplayNameSanitizer::sanitizeUserName(candidate.displayName));
        }
    }
    if (!self)
        co_return;
    inviting_ = false;
    refreshSelection();
    QPointer<QWidget> page = parentWidget();
    emit invitationsFinished(sent, failed);
    accept();
    if (!page)
        co_return;
    const auto showFailure = [page, failed] {
        if (!page || failed.isEmpty())
            return;
        SnackBar failure;
        failure.text = u"Không thể mời: "_s + failed.join(u", "_s);
        failure.style = SnackBar::Style::error;
        SnackBarOverlay::show(page, failure);
    };
    if (sent > 0) {
        SnackBar success;
        success.text = u"Đã gửi lời mời tham gia tới %1 thành viên"_s.arg(sent);
        success.duration = std::chrono::milliseconds(kSuccessMs);
        SnackBarOverlay::show(page, success);
        // The failures follow once the count has been read.
        if (!failed.isEmpty())
            QTimer::singleShot(kSuccessMs, page, showFailure);
    } else {
        showFailure();
    }
}

} // namespace zv
