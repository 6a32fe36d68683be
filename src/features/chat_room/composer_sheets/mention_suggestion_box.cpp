#include "features/chat_room/composer_sheets/mention_suggestion_box.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/composer_sheets/composer_sheet_glyphs.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr int kHeaderHeight = 30;
constexpr int kAvatarSize = 28;
const QColor kAmber(0xF5, 0x9E, 0x0B);

} // namespace

// --- model ---

MentionSuggestionModel::MentionSuggestionModel(QObject* parent) : QAbstractListModel(parent) {}

void MentionSuggestionModel::setState(const MentionSuggestionState& state)
{
    if (state.candidates != state_.candidates) {
        beginResetModel();
        state_ = state;
        endResetModel();
        return;
    }
    const int before = state_.selectedIndex;
    state_ = state;
    if (before != state_.selectedIndex && !state_.candidates.empty()) {
        for (const int row : {before, state_.selectedIndex}) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row), index(row), {SelectedRole});
        }
    }
}

int MentionSuggestionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(state_.candidates.size());
}

QVariant MentionSuggestionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MentionBoxCandidate& candidate = state_.candidates[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return candidate.displayName;
    case IsSpecialRole:
        return candidate.isSpecial;
    case SubtitleRole:
        return mentionRowSubtitle(candidate);
    case AvatarUrlRole:
        return candidate.avatarUrl;
    case SelectedRole:
        return index.row() == state_.selectedIndex;
    default:
        return {};
    }
}

// --- delegate ---

MentionSuggestionDelegate::MentionSuggestionDelegate(ListAvatarPainter& avatars, QObject* parent)
    : QStyledItemDelegate(parent)
    , avatars_(avatars)
{
}

QSize MentionSuggestionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void MentionSuggestionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The row's last pixel is the divider to the next row.
    const QRect row = option.rect.adjusted(0, 0, 0, -1);
    if (index.data(MentionSuggestionModel::SelectedRole).toBool()) {
        QColor tint = theme.isDark() ? QColor(Qt::white) : AppColors::primaryOf(theme);
        tint.setAlphaF(0.10);
        painter->fillRect(row, tint);
    }
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
            AppColors::border(theme));
    }

    const bool special = index.data(MentionSuggestionModel::IsSpecialRole).toBool();
    const QString title = index.data(MentionSuggestionModel::TitleRole).toString();
    const QString subtitle = index.data(MentionSuggestionModel::SubtitleRole).toString();
    const QRectF circle(row.left() + 12, row.top() + (row.height() - kAvatarSize) / 2.0, kAvatarSize, kAvatarSize);
    if (special) {
        QColor badge = kAmber;
        badge.setAlphaF(0.18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(badge);
        painter->drawEllipse(circle);
        drawIconGlyph(*painter, circle, composerglyph::campaign, kAmber, 16);
    } else {
        const QString avatarUrl = index.data(MentionSuggestionModel::AvatarUrlRole).toString();
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        avatars_.paint(*painter, circle, avatarUrl.isEmpty() ? std::nullopt : std::optional(avatarUrl), title,
            theme, dpr);
    }

    const int textLeft = int(circle.right()) + 10;
    const int textWidth = row.right() - 12 - textLeft;
    const QFont titleFont = WidgetTheme::font(700, 13);
    const QFont subtitleFont = WidgetTheme::font(400, 11);
    const int titleTop = subtitle.isEmpty() ? row.top() + (row.height() - 18) / 2 : row.top() + 6;
    painter->setFont(titleFont);
    painter->setPen(special ? kAmber : AppColors::textPrimary(theme));
    painter->drawText(QRect(textLeft, titleTop, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, textWidth));
    if (!subtitle.isEmpty()) {
        painter->setFont(subtitleFont);
        painter->setPen(AppColors::textSecondary(theme));
        painter->drawText(QRect(textLeft, titleTop + 20, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

// --- box ---

MentionSuggestionBox::MentionSuggestionBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"mention_suggestion_box"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName(u"mention_suggestion_header"_s);
    header_->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(6);
    headerIcon_ = new QLabel(header_);
    headerIcon_->setFixedSize(16, 16);
    headerRow->addWidget(headerIcon_);
    headerText_ = new QLabel(u"Enter / Tab chọn nhanh • ↑ ↓ di chuyển • Esc đóng"_s, header_);
    headerText_->setObjectName(u"mention_suggestion_header_text"_s);
    headerText_->setTextFormat(Qt::PlainText);
    headerText_->setFont(WidgetTheme::font(500, 11));
    headerRow->addWidget(headerText_, 1);
    column->addWidget(header_);

    model_ = new MentionSuggestionModel(this);
    avatars_ = new ListAvatarPainter(this);
    list_ = createPaintedList(*model_, new MentionSuggestionDelegate(*avatars_), *avatars_, this);
    list_->setObjectName(u"mention_suggestion_list"_s);
    list_->setUniformItemSizes(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit candidateTapped(index.row());
    });
    column->addWidget(list_, 1);

    applyColors();
    new ThemeChangeWatcher(this, [this] {
        applyColors();
        update();
    });
    setVisible(false);
}

void MentionSuggestionBox::setState(const MentionSuggestionState& state)
{
    model_->setState(state);
    fitHeight();
    setVisible(state.hasCandidates());
    if (state.hasCandidates() && state.selectedIndex >= 0 && state.selectedIndex < model_->rowCount())
        list_->scrollTo(model_->index(state.selectedIndex));
}

const MentionSuggestionState& MentionSuggestionBox::state() const
{
    return model_->state();
}

QString MentionSuggestionBox::headerText() const
{
    return headerText_->text();
}

QSize MentionSuggestionBox::sizeHint() const
{
    return {QWidget::sizeHint().width(), height()};
}

void MentionSuggestionBox::fitHeight()
{
    const int rows = model_->rowCount();
    const int wanted = 1 + kHeaderHeight + rows * MentionSuggestionDelegate::kRowHeight;
    setFixedHeight(std::min(wanted, kMaxHeight));
}

void MentionSuggestionBox::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor secondary = AppColors::textSecondary(theme);
    headerText_->setStyleSheet(u"color: %1;"_s.arg(secondary.name(QColor::HexArgb)));
    headerIcon_->setPixmap(glyphIcon(composerglyph::keyboard, secondary, 16).pixmap(16, 16));
}

void MentionSuggestionBox::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::surface(theme));
    QColor strip = AppColors::textPrimary(theme);
    strip.setAlphaF(theme.isDark() ? 0.06 : 0.04);
    painter.fillRect(header_->geometry(), strip);
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::border(theme));
    painter.fillRect(QRect(0, header_->geometry().bottom(), width(), 1), AppColors::border(theme));
}

} // namespace zv
