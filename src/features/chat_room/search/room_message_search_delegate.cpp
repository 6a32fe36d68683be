#include "features/chat_room/search/room_message_search_delegate.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kEmptyHint = u"Nhập nội dung tin nhắn để tìm kiếm."_s;
constexpr int kBarHeight = 56;

QToolButton* barButton(char16_t glyph, const QString& toolTip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(24, 24));
    button->setProperty("zv_glyph", QVariant::fromValue(int(glyph)));
    return button;
}

} // namespace

RoomMessageSearchDelegate* RoomMessageSearchDelegate::show(QWidget* screen,
    platform::state::ProviderContainer& providers, QString roomId, OpenTarget openTarget)
{
    auto* page = new RoomMessageSearchDelegate(screen->window(), providers, std::move(roomId), std::move(openTarget));
    page->field_->setFocus(Qt::OtherFocusReason);
    return page;
}

RoomMessageSearchDelegate* RoomMessageSearchDelegate::showRoomMessageSearch(QWidget* screen,
    platform::state::ProviderContainer& providers, const QString& roomId,
    std::function<void(const JumpToEventTarget&)> openSearchTarget)
{
    return show(screen, providers, roomId,
        [roomId, open = std::move(openSearchTarget)](const QString& eventId,
            const std::optional<QString>& threadRootId, const QString& query) {
            if (open)
                open(JumpToEventTarget{.roomId = roomId, .eventId = eventId, .threadRootId = threadRootId,
                    .searchQuery = query});
        });
}

RoomMessageSearchDelegate::RoomMessageSearchDelegate(QWidget* window, platform::state::ProviderContainer& providers,
    QString roomId, OpenTarget openTarget)
    : QWidget(window)
    , providers_(providers)
    , roomId_(std::move(roomId))
    , openTarget_(std::move(openTarget))
{
    setObjectName(u"room_message_search_page"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
    QWidget::show();
}

void RoomMessageSearchDelegate::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(u"room_message_search_bar"_s);
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    back_ = barButton(glyph::arrowBack, u"Đóng tìm kiếm"_s, u"room_message_search_back"_s, bar);
    connect(back_, &QToolButton::clicked, this, &RoomMessageSearchDelegate::close);
    row->addWidget(back_);
    field_ = new QLineEdit(bar);
    field_->setObjectName(u"room_message_search_field"_s);
    field_->setFrame(false);
    field_->setMinimumHeight(40);
    field_->setFont(WidgetTheme::font(400, 16));
    field_->setPlaceholderText(u"Tìm kiếm"_s);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &RoomMessageSearchDelegate::onQueryChanged);
    row->addWidget(field_, 1);
    clear_ = barButton(glyph::close, u"Xóa tìm kiếm"_s, u"room_message_search_clear"_s, bar);
    clear_->hide();
    connect(clear_, &QToolButton::clicked, this, [this] {
        setQuery(QString());
        field_->setFocus(Qt::OtherFocusReason);
    });
    row->addWidget(clear_);
    column->addWidget(bar);

    auto* divider = new QFrame(this);
    divider->setObjectName(u"room_message_search_divider"_s);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    hint_ = new QLabel(kEmptyHint, this);
    hint_->setObjectName(u"room_message_search_hint"_s);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setContentsMargins(24, 24, 24, 24);
    hint_->setFont(WidgetTheme::font(400, 14));
    column->addWidget(hint_, 1);

    results_ = new MessageSearchResults(providers_,
        {.query = QString(), .roomId = roomId_, .limit = kResultLimit,
            .onSelect = [this](const MessageSearchHit& hit) { select(hit); }},
        this);
    results_->setObjectName(u"room_message_search_results"_s);
    results_->hide();
    column->addWidget(results_, 1);
    applyColors();
    new ThemeChangeWatcher(this, [this] {
        applyColors();
        update();
    });
}

void RoomMessageSearchDelegate::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    for (QToolButton* button : {back_, clear_})
        button->setIcon(glyphIcon(char16_t(button->property("zv_glyph").toInt()), text, 24));
    field_->setStyleSheet(u"QLineEdit { background: transparent; color: %1; border: none; padding: 0px; }"_s.arg(
        text.name(QColor::HexArgb)));
    hint_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name(QColor::HexArgb)));
    findChild<QFrame*>(u"room_message_search_divider"_s)
        ->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name(QColor::HexArgb)));
}

QString RoomMessageSearchDelegate::query() const
{
    return field_->text();
}

void RoomMessageSearchDelegate::setQuery(const QString& query)
{
    field_->setText(query);
}

void RoomMessageSearchDelegate::onQueryChanged(const QString& text)
{
    clear_->setVisible(!text.isEmpty());
    const bool blank = text.trimmed().isEmpty();
    hint_->setVisible(blank);
    results_->setVisible(!blank);
    // The results keep the text as typed: their own two-character rule and matching trim it.
    results_->setQuery(blank ? QString() : text);
}

void RoomMessageSearchDelegate::select(const MessageSearchHit& hit)
{
    if (closed_)
        return;
    const QString eventId = hit.eventId;
    const std::optional<QString> threadRootId = hit.threadRootId;
    const QString typed = query();
    OpenTarget open = openTarget_;
    close();
    if (open)
        open(eventId, threadRootId, typed);
}

void RoomMessageSearchDelegate::close()
{
    if (closed_)
        return;
    closed_ = true;
    hide();
    emit closed();
    QWidget::close();
}

std::optional<QString> RoomMessageSearchDelegate::visibleHint() const
{
    if (hint_->isHidden())
        return std::nullopt;
    return hint_->text();
}

MessageSearchResults* RoomMessageSearchDelegate::results() const
{
    return results_->isHidden() ? nullptr : results_;
}

bool RoomMessageSearchDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == field_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RoomMessageSearchDelegate::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RoomMessageSearchDelegate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background(WidgetTheme::of(this)));
}

} // namespace zv
