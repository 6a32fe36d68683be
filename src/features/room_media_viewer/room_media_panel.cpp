#include "features/room_media_viewer/room_media_panel.h"

#include "core/theme/icon_glyph.h"
#include "features/room_media_viewer/room_media_glyphs.h"
#include "features/room_media_viewer/room_media_rules.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kMaxBoxWidth = 440;

} // namespace

RoomMediaPanel::RoomMediaPanel(QWidget* viewer, char16_t glyph, const QString& title)
    : QWidget(viewer)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    box_ = new QWidget(this);
    box_->setObjectName(u"room_media_panel_box"_s);
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setStyleSheet(u"QWidget#room_media_panel_box { background: #1e293b; border-radius: 16px; }"_s);
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(QString(QChar(glyph)), box_);
    icon->setFont(iconGlyphFont(24));
    icon->setStyleSheet(u"color: %1; background: transparent;"_s.arg(WidgetTheme::of(viewer).colorScheme.primary.name()));
    auto* titleLabel = new QLabel(title, box_);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(u"room_media_panel_title"_s);
    titleLabel->setFont(WidgetTheme::font(QFont::DemiBold, 18));
    titleLabel->setStyleSheet(u"color: white; background: transparent;"_s);
    titleRow->addWidget(icon);
    titleRow->addWidget(titleLabel, 1);
    column->addLayout(titleRow);

    auto* content = new QWidget;
    content->setStyleSheet(u"background: transparent;"_s);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(12);
    auto* scroll = new QScrollArea(box_);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    actions_ = new QWidget(box_);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    column->addWidget(actions_);

    viewer->installEventFilter(this);
    setGeometry(viewer->rect());
}

RoomMediaPanel* RoomMediaPanel::info(QWidget* viewer, const TimelineMessage& message)
{
    auto* panel = new RoomMediaPanel(viewer, glyph::infoOutline, u"Thông tin chi tiết"_s);
    panel->setObjectName(u"room_media_info_dialog"_s);
    panel->addInfoRow(u"Tên tệp:"_s, RoomMediaRules::shownName(message));
    panel->addInfoRow(u"Loại media:"_s, RoomMediaRules::mediaKindText(message));
    panel->addInfoRow(u"Kích thước ảnh/video:"_s, RoomMediaRules::dimensionsText(message));
    panel->addInfoRow(u"Dung lượng:"_s, RoomMediaRules::sizeText(message.fileSize));
    panel->addInfoRow(u"Người gửi:"_s, RoomMediaRules::senderText(message));
    panel->addInfoRow(u"Thời gian:"_s, RoomMediaRules::infoTimeText(message.timestamp));
    panel->addInfoRow(u"Mã sự kiện (Event ID):"_s, message.eventId);
    panel->addAction(u"Đóng"_s, false, true);
    return panel;
}

RoomMediaPanel* RoomMediaPanel::confirmOpenOutside(QWidget* viewer, const QString& fileName)
{
    auto* panel = new RoomMediaPanel(viewer, glyph::openInNew, u"Mở bằng ứng dụng khác?"_s);
    panel->setObjectName(u"room_media_open_outside_dialog"_s);
    auto* text = new QLabel(u"Tệp \"%1\" do thành viên trong phòng gửi sẽ được mở bằng ứng dụng mặc định của máy. "
                            "Chỉ mở tệp từ người bạn tin tưởng."_s.arg(fileName));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(WidgetTheme::font(QFont::Normal, 14));
    text->setStyleSheet(u"color: rgba(255,255,255,210);"_s);
    panel->body()->addWidget(text);
    panel->addAction(u"Hủy"_s, false, false);
    panel->addAction(u"Mở"_s, true, true);
    return panel;
}

QPushButton* RoomMediaPanel::addAction(const QString& label, bool accepts, bool primary)
{
    auto* button = new QPushButton(label, actions_);
    button->setCursor(Qt::PointingHandCursor);
    const QString color = primary ? WidgetTheme::of(parentWidget()).colorScheme.primary.name() : u"rgba(255,255,255,200)"_s;
    button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px;"
                          " font-weight: 600; } QPushButton:hover { background: rgba(255,255,255,20);"
                          " border-radius: 8px; }"_s.arg(color));
    connect(button, &QPushButton::clicked, this, [this, accepts] { finish(accepts); });
    actions_->layout()->addWidget(button);
    return button;
}

void RoomMediaPanel::addInfoRow(const QString& label, const QString& value)
{
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(WidgetTheme::font(QFont::Normal, 12));
    name->setStyleSheet(u"color: rgba(255,255,255,130);"_s);
    auto* shown = new QLabel(value, row);
    shown->setObjectName(u"room_media_info_value"_s);
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown->setWordWrap(true);
    shown->setFont(WidgetTheme::font(QFont::Medium, 14));
    shown->setStyleSheet(u"color: white;"_s);
    column->addWidget(name);
    column->addWidget(shown);
    body_->addWidget(row);
}

void RoomMediaPanel::finish(bool accepted)
{
    if (finished_)
        return;
    finished_ = true;
    emit finished(accepted);
    close();
}

void RoomMediaPanel::place()
{
    const int width = std::min(kMaxBoxWidth, this->width() - 48);
    box_->setFixedWidth(std::max(0, width));
    const int wanted = box_->sizeHint().height() + 40;
    const int height = std::min(wanted, this->height() - 48);
    box_->setFixedHeight(std::max(0, height));
    box_->move((this->width() - box_->width()) / 2, (this->height() - box_->height()) / 2);
}

void RoomMediaPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 150));
}

void RoomMediaPanel::resizeEvent(QResizeEvent*)
{
    place();
}

void RoomMediaPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RoomMediaPanel::mousePressEvent(QMouseEvent* event)
{
    if (!box_->geometry().contains(event->position().toPoint()))
        finish(false);
}

bool RoomMediaPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
