#include "features/chat_room/receipts/read_receipts_sheet.h"

#include "core/preferences/chat_preferences_service.h"
#include "core/preferences/read_receipt_privacy.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/receipts/read_receipt_time_label.h"
#include "features/chat_room/receipts/read_receipts_source.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr char16_t kVideoGlyph = 0xe04b;   // videocam
constexpr char16_t kDoneAllGlyph = 0xe877; // done_all
const QColor kSeenGreen(0x22, 0xC5, 0x5E);
const QColor kDarkPanel(0x1E, 0x29, 0x3B);

QColor panelColor(const QWidget* widget)
{
    return WidgetTheme::isDark(widget) ? kDarkPanel : QColor(Qt::white);
}

// One line of text cut with an ellipsis after an icon, on a rounded fill: the message preview.
class PreviewLine : public QWidget
{
public:
    PreviewLine(char16_t glyph, QString text, QWidget* parent)
        : QWidget(parent)
        , glyph_(glyph)
        , text_(std::move(text))
    {
        setObjectName(u"read_receipts_preview"_s);
        setFixedHeight(44);
    }

    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppColors::textPrimary(theme);
        fill.setAlphaF(theme.isDark() ? 0.08 : 0.05);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        const QRectF icon(12, (height() - 20) / 2.0, 20, 20);
        drawIconGlyph(painter, icon, glyph_, AppColors::textSecondary(theme), 18);
        const QFont font = WidgetTheme::font(400, 13);
        painter.setFont(font);
        painter.setPen(AppColors::textPrimary(theme));
        const QRect textBox(int(icon.right()) + 10, 0, width() - int(icon.right()) - 22, height());
        const QString line = QString(text_).replace(u'\n', u' ');
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            QFontMetrics(font).elidedText(line, Qt::ElideRight, textBox.width()));
    }

private:
    char16_t glyph_;
    QString text_;
};

char16_t previewGlyph(MessageType type)
{
    switch (type) {
    case MessageType::image:
        return glyph::image;
    case MessageType::video:
        return kVideoGlyph;
    default:
        return glyph::chatBubbleOutline;
    }
}

} // namespace

// --- model ---

ReadReceiptsModel::ReadReceiptsModel(QObject* parent) : QAbstractListModel(parent) {}

void ReadReceiptsModel::setReaders(QList<ReadReceiptInfo> readers, const QDateTime& messageTime,
    const QDateTime& now)
{
    QStringList labels;
    labels.reserve(readers.size());
    for (const ReadReceiptInfo& reader : readers)
        labels.append(readReceiptTimeLabel(reader.readAt, messageTime, reader.isExact, now));
    bool sameOrder = readers.size() == readers_.size();
    for (qsizetype i = 0; sameOrder && i < readers.size(); ++i)
        sameOrder = readers[i].userId == readers_[i].userId;
    if (!sameOrder) {
        beginResetModel();
        readers_ = std::move(readers);
        labels_ = std::move(labels);
        endResetModel();
        return;
    }
    readers_ = std::move(readers);
    labels_ = std::move(labels);
    if (!readers_.isEmpty())
        emit dataChanged(index(0), index(int(readers_.size()) - 1));
}

int ReadReceiptsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(readers_.size());
}

QVariant ReadReceiptsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= readers_.size())
        return {};
    const ReadReceiptInfo& reader = readers_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return reader.displayName;
    case UserIdRole:
        return reader.userId;
    case AvatarUrlRole:
        return reader.avatarUrl ? QVariant(*reader.avatarUrl) : QVariant();
    case TimeLabelRole:
        return labels_.value(index.row());
    case IdLineRole:
        return showsReaderUserId(reader.userId, reader.displayName) ? reader.userId : QString();
    default:
        return {};
    }
}

// --- delegate ---

ReadReceiptRowDelegate::ReadReceiptRowDelegate(ListAvatarPainter& avatars, QObject* parent)
    : QStyledItemDelegate(parent)
    , avatars_(avatars)
{
}

QSize ReadReceiptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void ReadReceiptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(20, 0, -20, 0);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = AppColors::textPrimary(theme);
        hover.setAlphaF(0.05);
        painter->fillRect(option.rect, hover);
    }
    const QString name = index.data(ReadReceiptsModel::DisplayNameRole).toString();
    const QVariant avatarUrl = index.data(ReadReceiptsModel::AvatarUrlRole);
    const QRectF circle(row.left(), row.top() + (row.height() - 42) / 2.0, 42, 42);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    avatars_.paint(*painter, circle, avatarUrl.isValid() ? std::optional(avatarUrl.toString()) : std::nullopt, name,
        theme, dpr);

    // The right column: the time label over the double check and "Đã xem".
    const QFont timeFont = WidgetTheme::font(400, 13);
    const QFont seenFont = WidgetTheme::font(500, 10);
    const QString label = index.data(ReadReceiptsModel::TimeLabelRole).toString();
    const int rightWidth = std::min(QFontMetrics(timeFont).horizontalAdvance(label) + 2, row.width() / 2);
    const QRect right(row.right() - rightWidth, row.top() + 12, rightWidth, row.height() - 24);
    painter->setFont(timeFont);
    painter->setPen(AppColors::textSecondary(theme));
    painter->drawText(QRect(right.left(), right.top(), right.width(), 20), Qt::AlignRight | Qt::AlignVCenter,
        QFontMetrics(timeFont).elidedText(label, Qt::ElideLeft, right.width()));
    const QString seen = u"Đã xem"_s;
    const int seenWidth = QFontMetrics(seenFont).horizontalAdvance(seen);
    painter->setFont(seenFont);
    painter->setPen(kSeenGreen);
    const QRect seenBox(right.right() - seenWidth, right.bottom() - 16, seenWidth + 1, 16);
    painter->drawText(seenBox, Qt::AlignRight | Qt::AlignVCenter, seen);
    drawIconGlyph(*painter, QRectF(seenBox.left() - 18, seenBox.top(), 16, 16), kDoneAllGlyph, kSeenGreen, 14);

    // The middle: the name and the id line.
    const int textLeft = int(circle.right()) + 12;
    const int textWidth = right.left() - 12 - textLeft;
    const QFont nameFont = WidgetTheme::font(600, 14);
    const QString idLine = index.data(ReadReceiptsModel::IdLineRole).toString();
    const int nameTop = idLine.isEmpty() ? row.top() + (row.height() - 20) / 2 : row.top() + 12;
    painter->setFont(nameFont);
    painter->setPen(AppColors::textPrimary(theme));
    painter->drawText(QRect(textLeft, nameTop, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, textWidth));
    if (!idLine.isEmpty()) {
        const QFont idFont = WidgetTheme::font(400, 11);
        painter->setFont(idFont);
        painter->setPen(AppColors::textSecondary(theme));
        painter->drawText(QRect(textLeft, nameTop + 22, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(idFont).elidedText(idLine, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

// --- sheet ---

ReadReceiptsSheet* ReadReceiptsSheet::show(QWidget* screen, ReadReceiptsSource& source, Options options)
{
    // The first answer chooses the starting height: half of the window for a few readers, more for many.
    std::shared_ptr<const void> handle = source.roomHandle(options.roomId);
    const qsizetype firstCount = handle ? source.eventReadReceipts(options.roomId, options.message.eventId).size() : 0;
    const DraggableSheetSize size{.initial = firstCount < 6 ? 0.5 : 0.65, .min = 0.3, .max = 0.9};
    auto* sheet = new DraggableSheet(screen, size, panelColor(screen));
    sheet->setObjectName(u"read_receipts_sheet"_s);
    auto* content = new ReadReceiptsSheet(screen, source, std::move(options), sheet);
    sheet->setContent(content);
    content->roomHandle_ = std::move(handle);
    content->refresh();
    return content;
}

ReadReceiptsSheet::ReadReceiptsSheet(QWidget* screen, ReadReceiptsSource& source, Options options,
    DraggableSheet* sheet)
    : QWidget(sheet->content())
    , screen_(screen)
    , source_(&source)
    , options_(std::move(options))
    , sheet_(sheet)
{
    setObjectName(u"read_receipts_content"_s);
    buildUi();
    connect(&source, &ReadReceiptsSource::receiptsChanged, this, [this](const QString& roomId) {
        if (roomId.isEmpty() || roomId == options_.roomId)
            scheduleRefresh();
    });
    connect(&ReadReceiptPrivacy::changes(), &ReadReceiptPrivacy::changed, this, [this] { scheduleRefresh(); });
}

QList<ReadReceiptInfo> ReadReceiptsSheet::currentReaders() const
{
    if (!screen_ || !source_ || !roomHandle_)
        return {};
    const std::shared_ptr<const void> now = source_->roomHandle(options_.roomId);
    if (now.get() != roomHandle_.get())
        return {};
    return source_->eventReadReceipts(options_.roomId, options_.message.eventId);
}

void ReadReceiptsSheet::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void ReadReceiptsSheet::refresh()
{
    QList<ReadReceiptInfo> readers = currentReaders();
    title_->setText(u"Xác nhận đọc (%1)"_s.arg(readers.size()));
    const bool none = readers.isEmpty();
    model_->setReaders(std::move(readers), options_.message.timestamp, QDateTime::currentDateTime());
    empty_->setVisible(none);
    list_->setVisible(!none);
}

void ReadReceiptsSheet::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 20, 12);
    title_ = new QLabel(this);
    title_->setObjectName(u"read_receipts_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(700, 17));
    header->addWidget(title_, 1);
    const QString sentAt = readReceiptSentLabel(options_.message.timestamp, QDateTime::currentDateTime(),
        ChatPreferencesService::instance().current().twelveHourTime);
    sent_ = new QLabel(u"Gửi lúc "_s + sentAt, this);
    sent_->setObjectName(u"read_receipts_sent"_s);
    sent_->setTextFormat(Qt::PlainText);
    sent_->setFont(WidgetTheme::font(500, 12));
    sent_->setContentsMargins(10, 4, 10, 4);
    header->addWidget(sent_);
    column->addLayout(header);

    const QString body = options_.message.body.isEmpty() ? u"[Tệp đính kèm]"_s : options_.message.body;
    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(20, 0, 20, 12);
    preview_ = new PreviewLine(previewGlyph(options_.message.type), body, this);
    previewRow->addWidget(preview_);
    column->addLayout(previewRow);

    auto* divider = new QFrame(this);
    divider->setObjectName(u"read_receipts_divider"_s);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    note_ = new QLabel(u"Thời điểm receipt công khai đã biết, không phải lần xem đầu. Receipt ở tin sau chỉ xác "
                       u"nhận đã đọc tới đó khi biết vị trí cả hai tin."_s, this);
    note_->setObjectName(u"read_receipts_note"_s);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setFont(WidgetTheme::font(400, 11));
    note_->setContentsMargins(20, 10, 20, 6);
    column->addWidget(note_);

    model_ = new ReadReceiptsModel(this);
    avatars_ = new ListAvatarPainter(this);
    list_ = createPaintedList(*model_, new ReadReceiptRowDelegate(*avatars_), *avatars_, this);
    list_->setObjectName(u"read_receipts_list"_s);
    list_->setUniformItemSizes(true);
    connect(list_, &QListView::clicked, this, &ReadReceiptsSheet::openReader);
    column->addWidget(list_, 1);

    empty_ = new QWidget(this);
    empty_->setObjectName(u"read_receipts_empty"_s);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 40, 0, 40);
    emptyColumn->setSpacing(8);
    auto* eye = new QLabel(empty_);
    eye->setObjectName(u"read_receipts_empty_icon"_s);
    eye->setAlignment(Qt::AlignCenter);
    eye->setFixedHeight(44);
    emptyColumn->addWidget(eye);
    auto* nobody = new QLabel(u"Chưa có người xem"_s, empty_);
    nobody->setObjectName(u"read_receipts_empty_text"_s);
    nobody->setTextFormat(Qt::PlainText);
    nobody->setAlignment(Qt::AlignCenter);
    nobody->setFont(WidgetTheme::font(400, 14));
    emptyColumn->addWidget(nobody);
    column->addWidget(empty_, 1, Qt::AlignTop);
    applyColors();
    new ThemeChangeWatcher(this, [this] {
        sheet_->setPanelColor(panelColor(this));
        applyColors();
        update();
    });
}

void ReadReceiptsSheet::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QString primary = AppColors::textPrimary(theme).name(QColor::HexArgb);
    const QString secondary = AppColors::textSecondary(theme).name(QColor::HexArgb);
    title_->setStyleSheet(u"color: %1;"_s.arg(primary));
    QColor chip = AppColors::primaryOf(theme);
    QColor chipFill = chip;
    chipFill.setAlphaF(0.12);
    sent_->setStyleSheet(u"color: %1; background: %2; border-radius: 10px;"_s.arg(chip.name(QColor::HexArgb),
        chipFill.name(QColor::HexArgb)));
    note_->setStyleSheet(u"color: %1;"_s.arg(secondary));
    findChild<QFrame*>(u"read_receipts_divider"_s)
        ->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name(QColor::HexArgb)));
    findChild<QLabel*>(u"read_receipts_empty_icon"_s)
        ->setPixmap(glyphIcon(glyph::visibilityOff, AppColors::textSecondary(theme), 44).pixmap(44, 44));
    findChild<QLabel*>(u"read_receipts_empty_text"_s)->setStyleSheet(u"color: %1;"_s.arg(secondary));
}

QString ReadReceiptsSheet::titleText() const
{
    return title_->text();
}

QString ReadReceiptsSheet::sentText() const
{
    return sent_->text();
}

QString ReadReceiptsSheet::previewText() const
{
    return static_cast<PreviewLine*>(preview_)->text();
}

bool ReadReceiptsSheet::showsEmptyState() const
{
    return !empty_->isHidden() && list_->isHidden();
}

void ReadReceiptsSheet::openReader(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= model_->readers().size())
        return;
    const ReadReceiptInfo reader = model_->readers()[index.row()];
    if (options_.onOpenReader) {
        options_.onOpenReader(reader);
        return;
    }
    if (const auto actions = SharedWidgetServices::mentionActions())
        actions->openUserProfile(screen_ ? screen_.data() : window(), reader.userId, options_.roomId);
}

} // namespace zv
