#include "features/chat_room/composer_sheets/composer_sheets.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/composer_sheets/composer_sheet_glyphs.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QColor kHeartRed(0xE5, 0x39, 0x35);

QColor sheetPanelColor(const QWidget* page)
{
    return AppColors::surface(WidgetTheme::of(page));
}

DraggableSheet* openSheet(QWidget* page, const QString& objectName)
{
    auto* sheet = new DraggableSheet(page, {}, sheetPanelColor(page));
    sheet->setObjectName(objectName);
    return sheet;
}

// Puts `content` into the sheet, whose panel then takes the content's height.
void fitInto(DraggableSheet* sheet, QWidget* content)
{
    sheet->setContent(content);
    sheet->fitPanelToContent();
}

// The content's column inside the sheet's panel.
QVBoxLayout* contentColumn(QWidget* content, const QString& objectName, int bottomMargin, int spacing)
{
    content->setObjectName(objectName);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, bottomMargin);
    column->setSpacing(spacing);
    return column;
}

// A choice closes the sheet first, then reaches the caller (the content goes with the sheet, so the callback is
// kept aside).
template <typename Value>
void dismissThenHand(DraggableSheet* sheet, const std::function<void(const Value&)>& callback, const Value& value)
{
    const auto keep = callback;
    sheet->dismiss();
    if (keep)
        keep(value);
}

// Keeps the sheet's panel in the theme's surface colour when the theme changes while it is open.
void followTheme(DraggableSheet* sheet, QWidget* content, std::function<void()> applyColors)
{
    new ThemeChangeWatcher(content, [sheet, content, applyColors = std::move(applyColors)] {
        sheet->setPanelColor(sheetPanelColor(content));
        applyColors();
        content->update();
    });
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QString colorStyle(const QColor& color)
{
    return u"color: %1;"_s.arg(color.name(QColor::HexArgb));
}

QFont emojiFont(int pixelSize)
{
    QFont font;
    font.setFamilies({u"Noto Color Emoji"_s, u"Apple Color Emoji"_s, u"Segoe UI Emoji"_s});
    font.setPixelSize(pixelSize);
    return font;
}

// The red heart (with or without its variation selector, or any text holding it) is drawn as an icon.
bool drawnAsHeart(const QString& emoji)
{
    return emoji.contains(QChar(0x2764));
}

// --- emoji grid ---

class EmojiCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(option.widget);
        const QRectF cell = QRectF(option.rect).adjusted(2, 2, -2, -2);
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = AppColors::textPrimary(theme);
            hover.setAlphaF(0.06);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(cell, 8, 8);
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(AppColors::primaryOf(theme), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(cell, 8, 8);
        }
        const QString emoji = index.data(Qt::DisplayRole).toString();
        if (drawnAsHeart(emoji)) {
            const QRectF box(option.rect.center().x() - 14.0, option.rect.center().y() - 14.0, 28, 28);
            drawIconGlyph(*painter, box, composerglyph::favorite, kHeartRed, 26);
        } else {
            painter->setFont(emojiFont(24));
            painter->setPen(AppColors::textPrimary(theme));
            painter->drawText(option.rect, Qt::AlignCenter, emoji);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* view = qobject_cast<const QListView*>(parent());
        return view ? view->gridSize() : QSize(40, 40);
    }
};

// Square cells, eight to a row at any width. Enter or Space takes the current cell, as a tap does.
class EmojiGridView : public QListView
{
public:
    std::function<void(int row)> onTake;

    explicit EmojiGridView(QWidget* parent) : QListView(parent)
    {
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(true);
        setMovement(QListView::Static);
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(u"QListView { background: transparent; }"_s);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool take = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Space;
        if (take && currentIndex().isValid() && onTake) {
            onTake(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        const int cell = std::max(1, viewport()->width() / EmojiSheet::kColumns);
        if (gridSize().width() != cell)
            setGridSize(QSize(cell, cell));
        QListView::resizeEvent(event);
    }
};

// --- formatting tiles ---

char16_t formattingGlyph(FormattingStyle style)
{
    switch (style) {
    case FormattingStyle::Bold:
        return composerglyph::formatBold;
    case FormattingStyle::Italic:
        return composerglyph::formatItalic;
    case FormattingStyle::Strikethrough:
        return composerglyph::strikethrough;
    case FormattingStyle::Code:
        return composerglyph::code;
    case FormattingStyle::CodeBlock:
        return composerglyph::dataObject;
    case FormattingStyle::Quote:
        return composerglyph::formatQuote;
    case FormattingStyle::List:
        return composerglyph::listBulleted;
    case FormattingStyle::Link:
        return composerglyph::link;
    }
    return composerglyph::textFormat;
}

QFont monospaceFont(double size)
{
    QFont font(u"monospace"_s);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(int(size));
    return font;
}

// A tappable entry of a sheet: its text is its accessible name; it lights up under the pointer or with focus.
class SheetEntry : public QAbstractButton
{
public:
    SheetEntry(const QString& objectName, const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(objectName);
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool isLit() const { return underMouse() || hasFocus(); }
};

class FormattingTile : public SheetEntry
{
public:
    static constexpr int kHeight = 84;

    FormattingTile(const FormattingOption& option, QWidget* parent)
        : SheetEntry(u"text_formatting_tile"_s, option.label, parent)
        , option_(option)
    {
        setFixedSize(TextFormattingSheet::kTileWidth, kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppColors::textPrimary(theme);
        fill.setAlphaF(isLit() ? 0.10 : (theme.isDark() ? 0.06 : 0.04));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        drawIconGlyph(painter, QRectF((width() - 24) / 2.0, 10, 24, 24), formattingGlyph(option_.style),
            AppColors::primaryOf(theme), 22);
        const QFont labelFont = WidgetTheme::font(600, 12);
        painter.setFont(labelFont);
        painter.setPen(AppColors::textPrimary(theme));
        const QRect labelBox(4, 38, width() - 8, 18);
        painter.drawText(labelBox, Qt::AlignCenter,
            QFontMetrics(labelFont).elidedText(option_.label, Qt::ElideRight, labelBox.width()));
        const QFont previewFont = monospaceFont(10);
        painter.setFont(previewFont);
        painter.setPen(AppColors::textSecondary(theme));
        const QRect previewBox(4, 58, width() - 8, 16);
        painter.drawText(previewBox, Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetrics(previewFont).elidedText(option_.preview, Qt::ElideRight, previewBox.width()));
    }

private:
    FormattingOption option_;
};

// Lays its children out left to right in rows of fixed-size tiles, wrapping at its width.
class TileWrap : public QWidget
{
public:
    static constexpr int kSpacing = 8;

    explicit TileWrap(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void addTile(QWidget* tile)
    {
        tiles_.append(tile);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (tiles_.isEmpty())
            return 0;
        const int perRow = columnsFor(width);
        const int rows = int((tiles_.size() + perRow - 1) / perRow);
        return rows * tileSize().height() + (rows - 1) * kSpacing;
    }
    QSize sizeHint() const override
    {
        const int width = 4 * tileSize().width() + 3 * kSpacing;
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int perRow = columnsFor(width());
        const QSize tile = tileSize();
        for (qsizetype i = 0; i < tiles_.size(); ++i) {
            const int row = int(i / perRow);
            const int column = int(i % perRow);
            tiles_[i]->move(column * (tile.width() + kSpacing), row * (tile.height() + kSpacing));
        }
    }

private:
    QSize tileSize() const { return tiles_.isEmpty() ? QSize() : tiles_.first()->size(); }
    int columnsFor(int width) const
    {
        const int tileWidth = tileSize().width();
        return std::max(1, (width + kSpacing) / (tileWidth + kSpacing));
    }

    QList<QWidget*> tiles_;
};

// --- quick message rows ---

class QuickMessageRow : public SheetEntry
{
public:
    static constexpr int kHeight = 48;

    QuickMessageRow(const QString& text, bool last, QWidget* parent)
        : SheetEntry(u"quick_message_row"_s, text, parent)
        , last_(last)
    {
        setFixedHeight(kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isLit()) {
            QColor hover = AppColors::textPrimary(theme);
            hover.setAlphaF(0.05);
            painter.fillRect(rect(), hover);
        }
        if (!last_)
            painter.fillRect(QRect(20, height() - 1, width() - 40, 1), AppColors::border(theme));
        const QRectF icon(width() - 20 - 20, (height() - 20) / 2.0, 20, 20);
        drawIconGlyph(painter, icon, composerglyph::send, AppColors::primaryOf(theme), 18);
        QFont font = WidgetTheme::font(400, 14);
        font.setFamilies(font.families() + emojiFont(14).families());
        painter.setFont(font);
        painter.setPen(AppColors::textPrimary(theme));
        const QRect textBox(20, 0, int(icon.left()) - 12 - 20, height());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    bool last_;
};

// A sheet header: an optional icon, the title (with an optional hint under it) and an optional close button.
struct SheetHeader
{
    QWidget* row = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* hint = nullptr;
};

SheetHeader buildHeader(QWidget* parent, const QString& prefix, const QString& title, const QString& hint,
    bool withIcon, DraggableSheet* closeTarget)
{
    SheetHeader header;
    header.row = new QWidget(parent);
    header.row->setObjectName(prefix + u"_header"_s);
    auto* row = new QHBoxLayout(header.row);
    row->setContentsMargins(20, 4, 12, 8);
    row->setSpacing(10);
    if (withIcon) {
        header.icon = new QLabel(header.row);
        header.icon->setFixedSize(24, 24);
        row->addWidget(header.icon, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    header.title = plainLabel(title, WidgetTheme::font(700, 17), header.row, prefix + u"_title"_s);
    texts->addWidget(header.title);
    if (!hint.isEmpty()) {
        header.hint = plainLabel(hint, WidgetTheme::font(400, 12), header.row, prefix + u"_hint"_s);
        header.hint->setWordWrap(true);
        texts->addWidget(header.hint);
    }
    row->addLayout(texts, 1);
    if (closeTarget) {
        auto* close = new GlyphButton(composerglyph::close, u"Đóng"_s, header.row);
        close->setObjectName(prefix + u"_close"_s);
        close->setTone(GlyphButton::Tone::secondaryText);
        QObject::connect(close, &QAbstractButton::clicked, closeTarget, &DraggableSheet::dismiss);
        row->addWidget(close, 0, Qt::AlignTop);
    }
    return header;
}

void applyHeaderColors(const SheetHeader& header, char16_t glyph, const QWidget* widget)
{
    const AppThemeData theme = WidgetTheme::of(widget);
    header.title->setStyleSheet(colorStyle(AppColors::textPrimary(theme)));
    if (header.hint)
        header.hint->setStyleSheet(colorStyle(AppColors::textSecondary(theme)));
    if (header.icon)
        header.icon->setPixmap(glyphIcon(glyph, AppColors::primaryOf(theme), 24).pixmap(24, 24));
}

} // namespace

// --- emoji sheet ---

EmojiSheet* EmojiSheet::show(QWidget* page, std::function<void(const QString&)> onEmoji)
{
    DraggableSheet* sheet = openSheet(page, u"emoji_sheet"_s);
    sheet->setPanelHeight(kHeight);
    auto* content = new EmojiSheet(sheet, std::move(onEmoji));
    sheet->setContent(content);
    return content;
}

EmojiSheet::EmojiSheet(DraggableSheet* sheet, std::function<void(const QString&)> onEmoji)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , onEmoji_(std::move(onEmoji))
{
    QVBoxLayout* column = contentColumn(this, u"emoji_sheet_content"_s, 0, 0);
    const SheetHeader header = buildHeader(this, u"emoji_sheet"_s, u"Biểu tượng cảm xúc (Emoji)"_s, {}, false,
        sheet);
    column->addWidget(header.row);

    auto* grid = new EmojiGridView(this);
    grid->onTake = [this](int row) { activate(row); };
    grid_ = grid;
    grid_->setObjectName(u"emoji_sheet_grid"_s);
    grid_->setModel(new QStringListModel(composerEmoji(), grid_));
    grid_->setItemDelegate(new EmojiCellDelegate(grid_));
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    auto* gridBox = new QHBoxLayout;
    gridBox->setContentsMargins(12, 0, 12, 8);
    gridBox->addWidget(grid_);
    column->addLayout(gridBox, 1);

    applyHeaderColors(header, 0, this);
    followTheme(sheet, this, [this, header] { applyHeaderColors(header, 0, this); });
}

void EmojiSheet::activate(int index)
{
    const QStringList& emoji = composerEmoji();
    if (index < 0 || index >= emoji.size() || !onEmoji_)
        return;
    onEmoji_(emoji[index]);
}

// --- formatting sheet ---

TextFormattingSheet* TextFormattingSheet::show(QWidget* page,
    std::function<void(const FormattingOption&)> onChoose)
{
    DraggableSheet* sheet = openSheet(page, u"text_formatting_sheet"_s);
    auto* content = new TextFormattingSheet(sheet, std::move(onChoose));
    fitInto(sheet, content);
    return content;
}

TextFormattingSheet::TextFormattingSheet(DraggableSheet* sheet,
    std::function<void(const FormattingOption&)> onChoose)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , onChoose_(std::move(onChoose))
{
    QVBoxLayout* column = contentColumn(this, u"text_formatting_content"_s, 20, 8);
    const SheetHeader header = buildHeader(this, u"text_formatting"_s, u"Định dạng văn bản"_s,
        u"Bôi đen đoạn chữ rồi chọn kiểu định dạng mong muốn"_s, true, sheet);
    column->addWidget(header.row);

    auto* wrap = new TileWrap(this);
    wrap->setObjectName(u"text_formatting_tiles"_s);
    for (const FormattingOption& option : formattingOptions()) {
        auto* tile = new FormattingTile(option, wrap);
        wrap->addTile(tile);
        tiles_.append(tile);
        // The composer gets the option with the selection it had when the sheet opened.
        connect(tile, &QAbstractButton::clicked, this, [this, option] { dismissThenHand(sheet_, onChoose_, option); });
    }
    auto* tileBox = new QHBoxLayout;
    tileBox->setContentsMargins(20, 0, 20, 0);
    tileBox->addWidget(wrap);
    column->addLayout(tileBox);

    applyHeaderColors(header, composerglyph::textFormat, this);
    followTheme(sheet, this, [this, header] { applyHeaderColors(header, composerglyph::textFormat, this); });
}

// --- quick messages sheet ---

QuickMessagesSheet* QuickMessagesSheet::show(QWidget* page, std::function<void(const QString&)> onSend,
    const QStringList& savedTexts)
{
    DraggableSheet* sheet = openSheet(page, u"quick_messages_sheet"_s);
    auto* content = new QuickMessagesSheet(sheet, std::move(onSend), savedTexts);
    fitInto(sheet, content);
    return content;
}

QuickMessagesSheet::QuickMessagesSheet(DraggableSheet* sheet, std::function<void(const QString&)> onSend,
    const QStringList& savedTexts)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , onSend_(std::move(onSend))
{
    QVBoxLayout* column = contentColumn(this, u"quick_messages_content"_s, 12, 0);
    const SheetHeader header = buildHeader(this, u"quick_messages"_s, u"Tin nhắn mẫu nhanh"_s, {}, true, nullptr);
    column->addWidget(header.row);

    const QStringList texts = quickMessageTexts() + savedTexts;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString text = texts[i];
        auto* row = new QuickMessageRow(text, i + 1 == texts.size(), this);
        rows_.append(row);
        column->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [this, text] { dismissThenHand(sheet_, onSend_, text); });
    }

    applyHeaderColors(header, composerglyph::bolt, this);
    followTheme(sheet, this, [this, header] { applyHeaderColors(header, composerglyph::bolt, this); });
}

} // namespace zv
