#include "features/chat_cards/full_emoji_picker_dialog.h"

#include "core/theme/app_colors.h"
#include "features/chat_cards/full_emoji_catalogue.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kReactionGlyph = 0xe1d3; // add_reaction
constexpr char16_t kCloseGlyph = 0xe5cd;
constexpr char16_t kSearchGlyph = 0xe8b6;

QFont iconFont(int pixels)
{
    QFont font(u"Material Icons"_s);
    font.setPixelSize(pixels);
    return font;
}

QFont emojiCellFont()
{
    // The colour fonts come first: the text font's own monochrome heart would otherwise win for "❤️".
    QFont font;
    font.setPointSize(26);
    QStringList families{u"Noto Color Emoji"_s, u"Apple Color Emoji"_s, u"Segoe UI Emoji"_s};
    families << (font.families().isEmpty() ? QStringList{font.family()} : font.families());
    font.setFamilies(families);
    return font;
}

// An emoji drawn once per cell size and pixel ratio: a colour emoji is a large bitmap scaled down at every
// draw, which made each keystroke's repaint of the grid several times slower than the search behind it.
QPixmap emojiPixmap(const QString& emoji, const QSize& cell, qreal devicePixelRatio)
{
    const QString key = u"full_emoji_cell/%1/%2x%3@%4"_s.arg(emoji).arg(cell.width()).arg(cell.height())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    static const QFont font = emojiCellFont();
    pixmap = QPixmap((QSizeF(cell) * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(font);
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(cell)), Qt::AlignCenter, emoji);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon glyphIcon(char16_t glyph, const QColor& color)
{
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(iconFont(18));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString(QChar(glyph)));
    return QIcon(pixmap);
}

// A square cell: its emoji centred, a soft hover.
class EmojiCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            QColor hover = AppColors::textPrimary(WidgetTheme::of(option.widget));
            hover.setAlphaF(0.07);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(3, 3, -3, -3), 10, 10);
        }
        const QPixmap glyph = emojiPixmap(index.data(Qt::DisplayRole).toString(), option.rect.size(),
            painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
        const QSizeF logical = glyph.deviceIndependentSize();
        painter->drawPixmap(QPointF(option.rect.x() + (option.rect.width() - logical.width()) / 2,
                                option.rect.y() + (option.rect.height() - logical.height()) / 2),
            glyph);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const auto* view = qobject_cast<const QListView*>(option.widget);
        return view && view->gridSize().isValid() ? view->gridSize() : QSize(56, 56);
    }
};

// The grid keeps kColumns square cells across whatever width it gets.
class EmojiGrid : public QListView
{
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The scroll bar's room is kept whether it shows or not, so that cells do not jump when it appears.
        const int room = width() - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // A row wraps when its cells fill the viewport exactly: leave it a few pixels.
        const int cell = std::max(32, (room - 4) / FullEmojiPickerDialog::kColumns);
        if (gridSize() != QSize(cell, cell))
            setGridSize(QSize(cell, cell));
        QListView::resizeEvent(event);
    }
};

} // namespace

FullEmojiPickerDialog* FullEmojiPickerDialog::show(QWidget* context,
    std::function<void(const QString&)> onEmojiSelected)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* picker = new FullEmojiPickerDialog(std::move(onEmojiSelected));
    if (window && window->width() > kWideWindow) {
        auto* dialog = new QDialog(window, Qt::Dialog | Qt::FramelessWindowHint);
        dialog->setObjectName(u"full_emoji_picker_dialog"_s);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAttribute(Qt::WA_TranslucentBackground);
        dialog->setModal(true);
        dialog->setFixedSize(kDialogWidth, kDialogHeight);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        picker->setParent(dialog);
        picker->setAutoFillBackground(false);
        layout->addWidget(picker);
        picker->isDialog_ = true;
        picker->closeContainer_ = [dialog] { dialog->close(); };
        QObject::connect(dialog, &QDialog::finished, picker, &FullEmojiPickerDialog::closed);
        dialog->move(window->geometry().center() - QPoint(kDialogWidth / 2, kDialogHeight / 2));
        dialog->show();
    } else {
        auto* sheet = new DraggableSheet(context, {kSheetExtent, 0.3, 0.9},
            AppColors::surface(WidgetTheme::of(context)));
        sheet->setObjectName(u"full_emoji_picker_sheet"_s);
        picker->setParent(sheet->content());
        sheet->setContent(picker);
        picker->closeContainer_ = [sheet = QPointer(sheet)] {
            if (sheet)
                sheet->dismiss();
        };
        QObject::connect(sheet, &DraggableSheet::closed, picker, &FullEmojiPickerDialog::closed);
    }
    picker->applyTheme();
    return picker;
}

FullEmojiPickerDialog::FullEmojiPickerDialog(std::function<void(const QString&)> onEmojiSelected, QWidget* parent)
    : QWidget(parent)
    , onEmojiSelected_(std::move(onEmojiSelected))
{
    setObjectName(u"full_emoji_picker"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    icon_ = new QLabel(QString(QChar(kReactionGlyph)), this);
    icon_->setFont(iconFont(22));
    title_ = new QLabel(u"Chọn biểu tượng cảm xúc"_s, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(600, 16));
    close_ = new QToolButton(this);
    close_->setObjectName(u"full_emoji_picker_close"_s);
    close_->setToolTip(u"Đóng"_s);
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setIconSize(QSize(20, 20));
    connect(close_, &QToolButton::clicked, this, &FullEmojiPickerDialog::closePicker);
    header->addWidget(icon_);
    header->addSpacing(6);
    header->addWidget(title_, 1);
    header->addWidget(close_);
    column->addLayout(header);

    search_ = new QLineEdit(this);
    search_->setObjectName(u"full_emoji_picker_search"_s);
    search_->setPlaceholderText(u"Tìm kiếm emoji (ví dụ: cuoi, tim, like, fire...)"_s);
    search_->setClearButtonEnabled(true);
    search_->setFocusPolicy(Qt::ClickFocus);
    search_->setMinimumHeight(38);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = FullEmojiCatalogue::normalizedQuery(text);
        refresh();
    });
    column->addWidget(search_);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"full_emoji_picker_tabs"_s);
    tabs_->setUsesScrollButtons(true);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setElideMode(Qt::ElideNone);
    for (const auto& category : FullEmojiCatalogue::categories())
        tabs_->addTab(QString(category.name).replace(u'&', u"&&"_s));
    connect(tabs_, &QTabBar::currentChanged, this, [this] { refresh(); });
    column->addWidget(tabs_);

    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    column->addWidget(divider_);

    model_ = new QStringListModel(this);
    grid_ = new EmojiGrid(this);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid_->setObjectName(u"full_emoji_picker_grid"_s);
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setUniformItemSizes(true);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setMouseTracking(true);
    grid_->setModel(model_);
    grid_->setItemDelegate(new EmojiCell(grid_));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    connect(grid_, &QListView::activated, this, [this](const QModelIndex& index) { activate(index.row()); });
    column->addWidget(grid_, 1);

    noResult_ = new QLabel(u"Không tìm thấy emoji phù hợp"_s, this);
    noResult_->setObjectName(u"full_emoji_picker_no_result"_s);
    noResult_->setTextFormat(Qt::PlainText);
    noResult_->setAlignment(Qt::AlignCenter);
    column->addWidget(noResult_, 1);

    theme_ = new ThemeChangeWatcher(this, [this] { applyTheme(); });
    applyTheme();
    refresh();
}

QStringList FullEmojiPickerDialog::shownEmoji() const
{
    return model_->stringList();
}

bool FullEmojiPickerDialog::showsTabs() const
{
    return !tabs_->isHidden();
}

bool FullEmojiPickerDialog::showsNoResult() const
{
    return !noResult_->isHidden();
}

void FullEmojiPickerDialog::activate(int index)
{
    const QStringList emoji = model_->stringList();
    if (index < 0 || index >= emoji.size() || !onEmojiSelected_)
        return;
    onEmojiSelected_(emoji[index]);
}

void FullEmojiPickerDialog::closePicker()
{
    if (closeContainer_)
        closeContainer_();
}

void FullEmojiPickerDialog::refresh()
{
    const bool searching = !query_.isEmpty();
    QStringList shown;
    if (searching) {
        shown = FullEmojiCatalogue::search(query_);
    } else {
        const auto& categories = FullEmojiCatalogue::categories();
        const int tab = std::clamp(tabs_->currentIndex(), 0, int(categories.size()) - 1);
        shown = categories[size_t(tab)].emoji;
    }
    model_->setStringList(shown);
    tabs_->setHidden(searching);
    const bool none = searching && shown.isEmpty();
    grid_->setHidden(none);
    noResult_->setHidden(!none);
}

void FullEmojiPickerDialog::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor surface = AppColors::surface(theme);
    const QColor border = AppColors::border(theme);
    if (isDialog_) {
        setAutoFillBackground(false);
        setStyleSheet(u"#full_emoji_picker { background: %1; border: 1px solid %2; border-radius: 16px; }"_s
                          .arg(surface.name(), border.name()));
        setAttribute(Qt::WA_StyledBackground, true);
    }
    icon_->setStyleSheet(u"color: %1;"_s.arg(primary.name()));
    title_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    close_->setIcon(glyphIcon(kCloseGlyph, muted));
    search_->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                           u" padding: 0 8px; }"_s
                               .arg(AppColors::background(theme).name(), text.name(), border.name()));
    if (search_->actions().isEmpty())
        search_->addAction(glyphIcon(kSearchGlyph, muted), QLineEdit::LeadingPosition);
    else
        search_->actions().constFirst()->setIcon(glyphIcon(kSearchGlyph, muted));
    tabs_->setStyleSheet(u"QTabBar::tab { color: %1; background: transparent; padding: 8px 12px; border: none;"
                         u" border-bottom: 2px solid transparent; }"
                         u" QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; font-weight: 600; }"_s
                             .arg(muted.name(), primary.name()));
    divider_->setStyleSheet(u"background: %1;"_s.arg(border.name()));
    grid_->setStyleSheet(u"QListView { background: transparent; }"_s);
    noResult_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    theme_->markApplied();
}

} // namespace zv
