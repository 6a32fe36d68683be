#include "features/chat_room/contact_card/send_contact_sheet.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/vietnamese_text.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph {
constexpr char16_t contactPage = 0xf22e;
constexpr char16_t search = 0xe8b6;
constexpr char16_t close = 0xe5cd;
constexpr char16_t noteAdd = 0xe89c;
constexpr char16_t send = 0xe163;
} // namespace glyph

const QColor kGreen(0x10, 0xB9, 0x81);

// Dark slate on the dark theme, white on the light one.
QColor panelColor(const QWidget* widget)
{
    return WidgetTheme::isDark(widget) ? QColor(0x1E, 0x29, 0x3B) : QColor(Qt::white);
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

// --- model ---

ContactListModel::ContactListModel(std::vector<ContactCardEntry> contacts, QObject* parent)
    : QAbstractListModel(parent)
    , contacts_(std::move(contacts))
{
    folded_.reserve(contacts_.size());
    shown_.resize(contacts_.size());
    std::iota(shown_.begin(), shown_.end(), size_t(0));
    if (!contacts_.empty())
        QTimer::singleShot(0, this, &ContactListModel::foldSlice);
}

void ContactListModel::foldUpTo(size_t end)
{
    end = std::min(end, contacts_.size());
    for (size_t i = folded_.size(); i < end; ++i) {
        const ContactCardEntry& entry = contacts_[i];
        // Folding lower-cases and maps letter by letter, so a case-insensitive hit is a folded hit as well: the
        // folded name and id alone decide. The separator cannot occur in a query.
        QString folded = VietnameseText::fold(entry.displayName);
        folded.reserve(folded.size() + 1 + entry.userId.size());
        folded += QChar(0x1F);
        folded += VietnameseText::fold(entry.userId);
        folded_.push_back(std::move(folded));
    }
}

void ContactListModel::foldSlice()
{
    foldUpTo(folded_.size() + kFoldSlice);
    if (folded_.size() < contacts_.size())
        QTimer::singleShot(0, this, &ContactListModel::foldSlice);
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(shown_.size()))
        return {};
    const ContactCardEntry& entry = entryAt(index.row());
    if (role == Qt::DisplayRole)
        return entry.displayName;
    if (role == Qt::ToolTipRole)
        return entry.userId;
    return {};
}

void ContactListModel::setQuery(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed == query_)
        return;
    const QString folded = VietnameseText::fold(trimmed);
    // A query that only grew can only narrow what is shown: typing searches the last matches, not everybody.
    const bool narrows = !foldedQuery_.isEmpty() && folded.contains(foldedQuery_);
    query_ = trimmed;
    foldedQuery_ = folded;
    foldUpTo(contacts_.size());
    beginResetModel();
    if (folded.contains(QChar(0x1F))) {
        shown_.clear();
    } else if (narrows) {
        std::erase_if(shown_, [this, &folded](size_t i) { return !folded_[i].contains(folded); });
    } else {
        shown_.clear();
        for (size_t i = 0; i < contacts_.size(); ++i)
            if (folded.isEmpty() || folded_[i].contains(folded))
                shown_.push_back(i);
    }
    endResetModel();
}

// --- row delegate ---

ContactRowDelegate::ContactRowDelegate(const ContactListModel& model, ListAvatarPainter& avatars, QObject* parent)
    : QStyledItemDelegate(parent)
    , model_(model)
    , avatars_(avatars)
{
}

QRect ContactRowDelegate::sendButtonRect(const QRect& rect)
{
    return QRect(rect.right() - 12 - kButton + 1, rect.center().y() - kButton / 2, kButton, kButton);
}

QRect ContactRowDelegate::insertButtonRect(const QRect& rect)
{
    return sendButtonRect(rect).translated(-kButton - 4, 0);
}

ContactRowDelegate::Target ContactRowDelegate::targetAt(const QRect& rect, const QPoint& point)
{
    if (insertButtonRect(rect).contains(point))
        return Target::insert;
    if (sendButtonRect(rect).contains(point))
        return Target::send;
    return Target::row;
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= model_.rowCount())
        return;
    const ContactCardEntry& entry = model_.entryAt(index.row());
    const QWidget* view = option.widget;
    const AppThemeData theme = WidgetTheme::of(view);
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, theme.isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8));

    const QRectF circle(rect.left() + 16, rect.center().y() - kAvatar / 2.0 + 0.5, kAvatar, kAvatar);
    avatars_.paint(*painter, circle, entry.avatarUrl, entry.displayName, theme,
        view ? view->devicePixelRatioF() : 1.0);

    const int textLeft = rect.left() + 16 + kAvatar + 12;
    const int textRight = insertButtonRect(rect).left() - 8;
    const QFont nameFont = WidgetTheme::font(700, 14);
    const QFont idFont = WidgetTheme::font(400, 12);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics idMetrics(idFont);
    const int top = rect.center().y() - (nameMetrics.height() + 2 + idMetrics.height()) / 2;

    // The badge keeps its place; the name gives way to it.
    const QString badge = u"Trong phòng"_s;
    const QFont badgeFont = WidgetTheme::font(600, 10);
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = entry.isRoomMember ? badgeMetrics.horizontalAdvance(badge) + 12 : 0;
    const int nameRoom = std::max(0, textRight - textLeft - (badgeWidth ? badgeWidth + 6 : 0));
    const QString name = nameMetrics.elidedText(entry.displayName, Qt::ElideRight, nameRoom);
    painter->setFont(nameFont);
    painter->setPen(AppColors::textPrimary(theme));
    const QRect nameRect(textLeft, top, nameRoom, nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (badgeWidth) {
        const int x = textLeft + nameMetrics.horizontalAdvance(name) + 6;
        const QRectF pill(x, top + (nameMetrics.height() - badgeMetrics.height() - 4) / 2.0, badgeWidth,
            badgeMetrics.height() + 4);
        QPainterPath path;
        path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        QColor fill = kGreen;
        fill.setAlphaF(0.15);
        painter->fillPath(path, fill);
        painter->setFont(badgeFont);
        painter->setPen(kGreen);
        painter->drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, badge);
    }
    painter->setFont(idFont);
    painter->setPen(AppColors::textSecondary(theme));
    const QRect idRect(textLeft, top + nameMetrics.height() + 2, std::max(0, textRight - textLeft),
        idMetrics.height());
    painter->drawText(idRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        idMetrics.elidedText(entry.userId, Qt::ElideMiddle, idRect.width()));

    drawIconGlyph(*painter, insertButtonRect(rect), glyph::noteAdd, AppColors::textSecondary(theme), 22);
    drawIconGlyph(*painter, sendButtonRect(rect), glyph::send, AppColors::primaryOf(theme), 22);

    // Thin divider under the row, indented past the avatar.
    painter->setPen(theme.border);
    painter->drawLine(rect.left() + 58, rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}

bool ContactRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Target target = targetAt(option.rect, mouse->position().toPoint());
    emit chosen(index.row(), target != Target::insert);
    return true;
}

bool ContactRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        switch (targetAt(option.rect, event->pos())) {
        case Target::insert:
            QToolTip::showText(event->globalPos(), u"Chèn vào ô soạn tin"_s, view);
            return true;
        case Target::send:
            QToolTip::showText(event->globalPos(), u"Gửi danh thiếp ngay"_s, view);
            return true;
        case Target::row:
            break;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- sheet ---

QString SendContactSheet::emptyText(const QString& query)
{
    if (query.isEmpty())
        return u"Không có liên hệ khả dụng"_s;
    return u"Không tìm thấy liên hệ khớp với \"%1\""_s.arg(query);
}

SendContactSheet* SendContactSheet::show(QWidget* page, std::vector<ContactCardEntry> contacts, OnSelected onSelected)
{
    auto* sheet = new DraggableSheet(page, DraggableSheetSize{0.75, 0.3, 0.75}, panelColor(page));
    sheet->setObjectName(u"send_contact_sheet"_s);
    auto* content = new SendContactSheet(sheet, std::move(contacts), std::move(onSelected));
    sheet->setContent(content);
    if (content->model_->totalCount() > kFocusSearchAbove)
        QTimer::singleShot(0, content->search_, [search = content->search_] { search->setFocus(); });
    return content;
}

SendContactSheet::SendContactSheet(DraggableSheet* sheet, std::vector<ContactCardEntry> contacts, OnSelected onSelected)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , onSelected_(std::move(onSelected))
{
    setObjectName(u"send_contact_content"_s);
    model_ = new ContactListModel(std::move(contacts), this);
    avatars_ = new ListAvatarPainter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(u"send_contact_header"_s);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 4, 12, 12);
    headerRow->setSpacing(12);
    icon_ = new QLabel(header);
    icon_->setFixedSize(40, 40);
    icon_->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(u"Chia sẻ danh thiếp liên hệ"_s, WidgetTheme::font(700, 17), header, u"send_contact_title"_s);
    count_ = plainLabel(u"%1 liên hệ có sẵn trong danh bạ doanh nghiệp"_s.arg(model_->totalCount()),
        WidgetTheme::font(400, 12), header, u"send_contact_count"_s);
    texts->addWidget(title_);
    texts->addWidget(count_);
    headerRow->addLayout(texts, 1);
    auto* close = new GlyphButton(glyph::close, u"Đóng"_s, header);
    close->setObjectName(u"send_contact_close"_s);
    close->setTone(GlyphButton::Tone::secondaryText);
    connect(close, &QAbstractButton::clicked, sheet_, &DraggableSheet::dismiss);
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(16, 0, 16, 12);
    search_ = new QLineEdit(this);
    search_->setObjectName(u"send_contact_search"_s);
    search_->setPlaceholderText(u"Tìm kiếm theo tên hoặc mã tài khoản..."_s);
    search_->setMinimumHeight(40);
    search_->setFont(WidgetTheme::font(400, 14));
    searchBox->addWidget(search_);
    column->addLayout(searchBox);

    auto* divider = new QWidget(this);
    divider->setObjectName(u"send_contact_divider"_s);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    auto* delegate = new ContactRowDelegate(*model_, *avatars_);
    list_ = createPaintedList(*model_, delegate, *avatars_, this);
    list_->setObjectName(u"send_contact_list"_s);
    list_->setUniformItemSizes(true);
    column->addWidget(list_, 1);
    connect(delegate, &ContactRowDelegate::chosen, this, &SendContactSheet::choose);

    empty_ = plainLabel(QString(), WidgetTheme::font(400, 14), this, u"send_contact_empty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(24, 32, 24, 32);
    column->addWidget(empty_, 1);

    // The clear button shows while the query holds something.
    clear_ = search_->addAction(QIcon(), QLineEdit::TrailingPosition);
    clear_->setObjectName(u"send_contact_clear"_s);
    clear_->setToolTip(u"Xoá"_s);
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, search_, &QLineEdit::clear);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setQuery(text);
        clear_->setVisible(!model_->query().isEmpty());
        updateEmpty();
    });
    updateEmpty();
    applyColors();
    new ThemeChangeWatcher(this, [this] {
        sheet_->setPanelColor(panelColor(this));
        applyColors();
    });
}

void SendContactSheet::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const auto colorStyle = [](const QColor& color) { return u"color: %1;"_s.arg(color.name(QColor::HexArgb)); };
    title_->setStyleSheet(colorStyle(AppColors::textPrimary(theme)));
    count_->setStyleSheet(colorStyle(AppColors::textSecondary(theme)));
    empty_->setStyleSheet(colorStyle(AppColors::textSecondary(theme)));
    QColor tint = kGreen;
    tint.setAlphaF(0.15);
    icon_->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(tint.name(QColor::HexArgb)));
    icon_->setPixmap(glyphIcon(glyph::contactPage, kGreen, 24).pixmap(24, 24));
    const QColor field = theme.isDark() ? QColor(255, 255, 255, 18) : QColor(0xF1, 0xF5, 0xF9);
    search_->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: none; border-radius: 12px; "
                           "padding-left: 6px; }"_s.arg(field.name(QColor::HexArgb),
                               AppColors::textPrimary(theme).name(QColor::HexArgb)));
    const QList<QAction*> actions = search_->actions();
    for (QAction* action : actions)
        if (action->objectName() == u"send_contact_search_icon"_s)
            search_->removeAction(action);
    QAction* searchIcon = search_->addAction(glyphIcon(glyph::search, AppColors::textSecondary(theme), 20),
        QLineEdit::LeadingPosition);
    searchIcon->setObjectName(u"send_contact_search_icon"_s);
    if (clear_)
        clear_->setIcon(glyphIcon(glyph::close, AppColors::textSecondary(theme), 18));
    if (QWidget* divider = findChild<QWidget*>(u"send_contact_divider"_s)) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, theme.border);
        divider->setPalette(palette);
    }
}

void SendContactSheet::updateEmpty()
{
    const bool none = model_->rowCount() == 0;
    list_->setVisible(!none);
    empty_->setVisible(none);
    if (none)
        empty_->setText(emptyText(model_->query()));
}

void SendContactSheet::choose(int row, bool sendNow)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const ContactCardEntry entry = model_->entryAt(row);
    const OnSelected keep = onSelected_;
    sheet_->dismiss();
    if (keep)
        keep(entry, sendNow);
}

} // namespace zv
