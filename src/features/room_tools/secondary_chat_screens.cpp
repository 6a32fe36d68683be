#include "features/room_tools/secondary_chat_screens.h"

#include "core/theme/app_colors.h"
#include "features/room_tools/room_tool_labels.h"
#include "features/sample_media/sample_picture_view.h"
#include "platform/router/router.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QScrollArea* scrollingColumn(QWidget* parent, QVBoxLayout*& column, int margin = 16)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(12);
    area->setWidget(content);
    return area;
}

QLabel* iconLabel(const QString& ligature, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(glyphIcon(ligature, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A grid of square picture cells, `columns` wide, 4 apart; cell n shows the picture of `pathOf(n)`.
QWidget* pictureGrid(int count, int columns, double aspect, const std::function<QString(int)>& pathOf,
                     const SampleMediaSettings& settings, const SamplePictureLoader& loader, const QColor& spinner,
                     const std::function<void(int, QWidget*)>& decorate, QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int n = 0; n < count; ++n) {
        auto* cell = new SamplePictureView(settings.pictureUrl(pathOf(n)), SamplePictureView::Fit::cover, loader,
                                           spinner, grid);
        cell->setMinimumHeight(int(120 / aspect));
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        cell->setFixedHeight(int(200 / aspect));
        if (decorate)
            decorate(n, cell);
        layout->addWidget(cell, n / columns, n % columns);
    }
    return grid;
}

// A full-width row that reads as a list entry, not as a filled button.
QString flatRowStyle(const AppThemeData& theme)
{
    QColor hover = AppColors::textPrimary(theme);
    hover.setAlphaF(0.06);
    return u"QPushButton { background: transparent; border: none; border-radius: 0; text-align: left; }"
           "QPushButton:hover { background: rgba(%1, %2, %3, 0.06); }"_s.arg(hover.red()).arg(hover.green()).arg(hover.blue());
}

QToolButton* newDoneButton()
{
    auto* done = new QToolButton;
    done->setObjectName(u"pickerDone"_s);
    done->setAutoRaise(true);
    done->setCursor(Qt::PointingHandCursor);
    return done;
}

} // namespace

// -- recalled messages --

RecalledMessagesScreen::RecalledMessagesScreen(platform::router::Router* router, SampleMediaSettings settings,
                                               SamplePictureLoader loader, QWidget* parent)
    : RoomToolPage(router, u"Tin nhắn đã thu hồi"_s, parent)
{
    setObjectName(u"RecalledMessagesScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    QVBoxLayout* column = nullptr;
    body()->layout()->addWidget(scrollingColumn(body(), column));
    for (int i = 0; i < 10; ++i) {
        auto* card = new QFrame;
        card->setObjectName(u"recalledCard"_s);
        card->setStyleSheet(u"QFrame#recalledCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s
                                .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(10);
        auto* top = new QHBoxLayout;
        auto* avatar = new SamplePictureView(settings.pictureUrl(u"/60"_s), SamplePictureView::Fit::circle, loader,
                                             AppColors::primaryOf(theme), card);
        avatar->setFixedSize(40, 40);
        top->addWidget(avatar);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* sender = plainLabel(u"Người gửi %1"_s.arg(i + 1), 700, 14, ThemedLabel::Role::text, card);
        sender->setObjectName(u"recalledSender"_s);
        names->addWidget(sender);
        auto* when = plainLabel(u"%1 phút trước"_s.arg(10 - i), 400, 12, ThemedLabel::Role::muted, card);
        when->setObjectName(u"recalledTime"_s);
        names->addWidget(when);
        top->addLayout(names, 1);
        auto* badge = new QLabel(u"Đã thu hồi"_s, card);
        badge->setStyleSheet(u"background: #FFEDD5; color: #EA580C; border-radius: 8px; padding: 2px 8px;"_s);
        badge->setFont(WidgetTheme::font(600, 12));
        top->addWidget(badge, 0, Qt::AlignTop);
        inner->addLayout(top);
        auto* recalled = new QFrame(card);
        recalled->setStyleSheet(u"background: rgba(128, 128, 128, 0.14); border: none; border-radius: 8px;"_s);
        auto* recalledRow = new QHBoxLayout(recalled);
        recalledRow->setContentsMargins(10, 8, 10, 8);
        recalledRow->addWidget(iconLabel(u"block"_s, AppColors::textSecondary(theme), 18, recalled));
        auto* text = plainLabel(u"Tin nhắn này đã bị thu hồi"_s, 400, 14, ThemedLabel::Role::muted, recalled);
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
        recalledRow->addWidget(text, 1);
        inner->addWidget(recalled);
        if (i % 3 == 0) {
            auto* original = plainLabel(u"Nội dung gốc: \"Đây là tin nhắn mẫu...\""_s, 400, 13,
                                        ThemedLabel::Role::muted, card);
            original->setObjectName(u"recalledOriginal"_s);
            inner->addWidget(original);
        }
        column->addWidget(card);
    }
    column->addStretch(1);
}

// -- group management --

GroupManagementScreen::GroupManagementScreen(platform::router::Router* router, QWidget* parent)
    : RoomToolPage(router, u"Quản lý nhóm"_s, parent)
{
    setObjectName(u"GroupManagementScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    QVBoxLayout* column = nullptr;
    body()->layout()->addWidget(scrollingColumn(body(), column, 0));
    column->setSpacing(0);
    const auto divider = [&] {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
        column->addWidget(line);
    };
    const auto header = [&](const QString& text) {
        auto* label = plainLabel(text, 700, 14, ThemedLabel::Role::muted, nullptr);
        label->setContentsMargins(16, 16, 16, 8);
        column->addWidget(label);
    };
    // A row: icon, title (and subtitle), then a chevron or a switch that keeps its fixed position.
    const auto row = [&](const QString& icon, const QString& title, const QString& subtitle,
                         std::optional<bool> toggle, bool danger = false) {
        auto* line = new QPushButton;
        line->setFlat(true);
        line->setCursor(Qt::PointingHandCursor);
        line->setMinimumHeight(56);
        line->setStyleSheet(flatRowStyle(theme));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(16);
        const QColor iconColor = danger ? QColor(0xEF4444) : AppColors::textSecondary(theme);
        layout->addWidget(iconLabel(icon, iconColor, 24, line));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* titleLabel = plainLabel(title, 500, 15, danger ? ThemedLabel::Role::error : ThemedLabel::Role::text, line);
        if (danger)
            titleLabel->setStyleSheet(u"color: #EF4444;"_s);
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty())
            texts->addWidget(plainLabel(subtitle, 400, 13, ThemedLabel::Role::muted, line));
        layout->addLayout(texts, 1);
        if (toggle) {
            auto* box = new QCheckBox(line);
            box->setObjectName(u"fixedSwitch"_s);
            box->setChecked(*toggle);
            // The switch keeps its fixed position: a click puts it back.
            connect(box, &QCheckBox::toggled, box, [box, fixed = *toggle] {
                QSignalBlocker block(box);
                box->setChecked(fixed);
            });
            layout->addWidget(box);
        } else if (!danger) {
            layout->addWidget(iconLabel(u"chevron_right"_s, AppColors::textSecondary(theme), 22, line));
        }
        for (QWidget* child : line->findChildren<QWidget*>())
            if (!qobject_cast<QCheckBox*>(child))
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(line);
    };
    header(u"Cài đặt nhóm"_s);
    row(u"edit"_s, u"Chỉnh sửa thông tin nhóm"_s, {}, std::nullopt);
    row(u"camera_alt"_s, u"Đổi ảnh nhóm"_s, {}, std::nullopt);
    row(u"link"_s, u"Liên kết mời vào nhóm"_s, {}, std::nullopt);
    divider();
    header(u"Quản lý thành viên"_s);
    row(u"person_add"_s, u"Thêm thành viên"_s, {}, std::nullopt);
    row(u"admin_panel_settings"_s, u"Quản trị viên"_s, u"3 quản trị viên"_s, std::nullopt);
    row(u"block"_s, u"Danh sách chặn"_s, {}, std::nullopt);
    divider();
    header(u"Quyền hạn"_s);
    row(u"group_add"_s, u"Cho phép thành viên mời người khác"_s, {}, true);
    row(u"post_add"_s, u"Chỉ admin được đăng bài"_s, {}, false);
    row(u"how_to_reg"_s, u"Duyệt thành viên mới"_s, {}, true);
    divider();
    row(u"delete"_s, u"Xóa nhóm"_s, {}, std::nullopt, true);
    column->addStretch(1);
}

// -- group poll --

const QList<GroupPollScreen::Option>& GroupPollScreen::options()
{
    static const QList<Option> fixed{{u"Thứ 2"_s, 12}, {u"Thứ 4"_s, 8}, {u"Thứ 6"_s, 15}, {u"Cuối tuần"_s, 5}};
    return fixed;
}

int GroupPollScreen::sharePercent(int votes, int total)
{
    return total <= 0 ? 0 : int(std::round(double(votes) * 100.0 / double(total)));
}

GroupPollScreen::GroupPollScreen(platform::router::Router* router, QWidget* parent)
    : RoomToolPage(router, u"Bình chọn nhóm"_s, parent)
{
    setObjectName(u"GroupPollScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    QVBoxLayout* column = nullptr;
    body()->layout()->addWidget(scrollingColumn(body(), column));
    auto* card = new QFrame;
    card->setObjectName(u"pollCard"_s);
    card->setStyleSheet(u"QFrame#pollCard { background: %1; border-radius: 12px; }"_s.arg(AppColors::surface(theme).name()));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* circle = iconLabel(u"group"_s, AppColors::primaryOf(theme), 24, card);
    circle->setFixedSize(40, 40);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(primaryWash(AppColors::primaryOf(theme))));
    head->addWidget(circle);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(plainLabel(u"Admin Nhóm"_s, 700, 16, ThemedLabel::Role::text, card));
    names->addWidget(plainLabel(u"2 giờ trước"_s, 400, 12, ThemedLabel::Role::muted, card));
    head->addLayout(names, 1);
    inner->addLayout(head);
    auto* question = plainLabel(u"Bạn muốn tổ chức họp nhóm vào ngày nào?"_s, 700, 18, ThemedLabel::Role::text, card);
    question->setWordWrap(true);
    inner->addWidget(question);
    int total = 0;
    for (const Option& option : options())
        total += option.votes;
    for (int i = 0; i < options().size(); ++i) {
        const Option& option = options().at(i);
        auto* box = new TappableCard([this, i] { select(i); }, card);
        box->setObjectName(u"pollOption"_s);
        box->setFixedHeight(86);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(6);
        auto* top = new QHBoxLayout;
        auto* label = plainLabel(option.label, 600, 15, ThemedLabel::Role::text, box);
        label->setObjectName(u"pollLabel"_s);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(option.label) + 8);
        top->addWidget(label, 1);
        auto* share = plainLabel(u"%1%"_s.arg(sharePercent(option.votes, total)), 700, 14, ThemedLabel::Role::primary, box);
        share->setObjectName(u"pollShare"_s);
        top->addWidget(share);
        layout->addLayout(top);
        auto* bar = new QProgressBar(box);
        bar->setRange(0, total);
        bar->setValue(option.votes);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 3px; }"
                           "QProgressBar::chunk { background: %2; border-radius: 3px; }"_s.arg(
                               AppColors::border(theme).name(), AppColors::primaryOf(theme).name()));
        layout->addWidget(bar);
        layout->addWidget(plainLabel(u"%1 phiếu"_s.arg(option.votes), 400, 12, ThemedLabel::Role::muted, box));
        for (QWidget* child : box->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        boxes_.append(box);
        inner->addWidget(box);
    }
    inner->addWidget(plainLabel(u"Tổng: %1 phiếu"_s.arg(total), 500, 13, ThemedLabel::Role::muted, card));
    column->addWidget(card);
    column->addStretch(1);
    restyle();
}

void GroupPollScreen::select(int index)
{
    if (index < 0 || index >= boxes_.size())
        return;
    selected_ = index;
    restyle();
}

void GroupPollScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (int i = 0; i < boxes_.size(); ++i) {
        const bool chosen = selected_ == i;
        boxes_[i]->setProperty("selected", chosen);
        boxes_[i]->setStyleSheet(u"QFrame#pollOption { background: transparent; border: %1px solid %2;"
                                 " border-radius: 10px; text-align: left; }"_s
                                     .arg(chosen ? 2 : 1)
                                     .arg(chosen ? AppColors::primaryOf(theme).name() : AppColors::border(theme).name()));
    }
}

// -- group media album --

GroupMediaAlbumScreen::GroupMediaAlbumScreen(platform::router::Router* router, SampleMediaSettings settings,
                                             SamplePictureLoader loader, QWidget* parent)
    : RoomToolPage(router, u"Media nhóm"_s, parent)
{
    setObjectName(u"GroupMediaAlbumScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    tabs_ = new QTabBar(body());
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(u"Ảnh"_s);
    tabs_->addTab(u"Video"_s);
    tabs_->addTab(u"File"_s);
    tabs_->setStyleSheet(u"QTabBar::tab { padding: 10px; border: none; border-bottom: 2px solid transparent; color: %1; }"
                         "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }"_s.arg(
                             AppColors::textSecondary(theme).name(), primary.name()));
    body()->layout()->addWidget(tabs_);
    auto* pages = new QStackedWidget(body());
    body()->layout()->addWidget(pages);
    connect(tabs_, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    QVBoxLayout* photos = nullptr;
    pages->addWidget(scrollingColumn(pages, photos, 4));
    photos->addWidget(pictureGrid(30, 3, 1.0, [](int n) { return u"/200?random=%1"_s.arg(n); }, settings, loader,
                                  primary, {}, nullptr));
    photos->addStretch(1);

    QVBoxLayout* videos = nullptr;
    pages->addWidget(scrollingColumn(pages, videos, 4));
    videos->addWidget(pictureGrid(10, 2, 16.0 / 9.0, [](int n) { return u"/400/225?random=%1"_s.arg(n + 100); },
        settings, loader, primary,
        [](int, QWidget* cell) {
            auto* overlay = new QGridLayout(cell);
            overlay->setContentsMargins(6, 6, 6, 6);
            auto* play = new QLabel(cell);
            play->setPixmap(glyphIcon(u"play_circle_filled"_s, QColor(255, 255, 255, 230), 48).pixmap(48, 48));
            overlay->addWidget(play, 0, 0, Qt::AlignCenter);
            auto* duration = new QLabel(u"1:30"_s, cell);
            duration->setStyleSheet(u"background: rgba(0,0,0,0.6); color: white; border-radius: 4px; padding: 1px 4px;"_s);
            overlay->addWidget(duration, 0, 0, Qt::AlignRight | Qt::AlignBottom);
        },
        nullptr));
    videos->addStretch(1);

    QVBoxLayout* files = nullptr;
    pages->addWidget(scrollingColumn(pages, files, 8));
    files->setSpacing(0);
    for (int n = 0; n < 15; ++n) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(16);
        layout->addWidget(iconLabel(u"insert_drive_file"_s, QColor(0x3B82F6), 32, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(plainLabel(u"Document_%1.pdf"_s.arg(n + 1), 500, 15, ThemedLabel::Role::text, row));
        texts->addWidget(plainLabel(u"2.5 MB • Hôm qua"_s, 400, 13, ThemedLabel::Role::muted, row));
        layout->addLayout(texts, 1);
        auto* download = new QToolButton(row);
        download->setAutoRaise(true);
        download->setIcon(glyphIcon(u"download"_s, AppColors::textSecondary(theme), 22));
        layout->addWidget(download);
        files->addWidget(row);
    }
    files->addStretch(1);
}

// -- media picker --

MediaPickerScreen::MediaPickerScreen(platform::router::Router* router, SampleMediaSettings settings,
                                     SamplePictureLoader loader, QWidget* parent)
    : RoomToolPage(router, u"Chọn ảnh/video"_s, parent, {newDoneButton()})
{
    setObjectName(u"MediaPickerScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    done_ = appBar()->findChild<QToolButton*>(u"pickerDone"_s);
    connect(done_, &QToolButton::clicked, this, [this] {
        if (chosen_.isEmpty())
            return;
        QVariantList result;
        for (int index : chosen_)
            result.append(index);
        closeWith(QVariant(result));
    });

    auto* strip = new QWidget(body());
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(16, 8, 8, 8);
    stripRow->addWidget(plainLabel(u"Gần đây"_s, 600, 15, ThemedLabel::Role::text, strip));
    stripRow->addWidget(iconLabel(u"arrow_drop_down"_s, AppColors::textPrimary(theme), 22, strip));
    stripRow->addStretch(1);
    auto* camera = new QToolButton(strip);
    camera->setAutoRaise(true);
    camera->setIcon(glyphIcon(u"camera_alt"_s, AppColors::textSecondary(theme), 22));
    stripRow->addWidget(camera);
    body()->layout()->addWidget(strip);

    QVBoxLayout* column = nullptr;
    body()->layout()->addWidget(scrollingColumn(body(), column, 0));
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int n = 0; n < 30; ++n) {
        auto* cell = new QPushButton(grid);
        cell->setObjectName(u"pickerCell"_s);
        cell->setFlat(true);
        cell->setCursor(Qt::PointingHandCursor);
        cell->setFixedHeight(160);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* stack = new QGridLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        auto* picture = new SamplePictureView(settings.pictureUrl(u"/200?random=%1"_s.arg(n)),
                                              SamplePictureView::Fit::cover, loader, primary, cell);
        stack->addWidget(picture, 0, 0);
        auto* dim = new QLabel(cell);
        dim->setObjectName(u"pickerOrder"_s);
        dim->setAlignment(Qt::AlignCenter);
        dim->setVisible(false);
        stack->addWidget(dim, 0, 0);
        if (n % 5 == 0) {
            auto* duration = new QLabel(u"0:30"_s, cell);
            duration->setStyleSheet(u"background: rgba(0,0,0,0.6); color: white; border-radius: 4px; padding: 1px 4px;"_s);
            stack->addWidget(duration, 0, 0, Qt::AlignRight | Qt::AlignTop);
        }
        for (QWidget* child : cell->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(cell, &QPushButton::clicked, this, [this, n] { toggle(n); });
        cells_.append(cell);
        layout->addWidget(cell, n / 3, n % 3);
    }
    column->addWidget(grid);
    column->addStretch(1);
    refresh();
}

void MediaPickerScreen::toggle(int index)
{
    if (index < 0 || index >= cells_.size())
        return;
    if (!chosen_.removeOne(index))
        chosen_.append(index);
    refresh();
}

std::optional<int> MediaPickerScreen::badgeOf(int index) const
{
    const qsizetype place = chosen_.indexOf(index);
    return place < 0 ? std::nullopt : std::optional<int>(int(place) + 1);
}

void MediaPickerScreen::refresh()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    done_->setText(u"Xong (%1)"_s.arg(chosen_.size()));
    done_->setEnabled(!chosen_.isEmpty());
    done_->setFont(WidgetTheme::font(chosen_.isEmpty() ? 500 : 700, 15));
    done_->setStyleSheet(u"QToolButton { color: %1; background: transparent; border: none; padding: 0 8px; }"_s.arg(chosen_.isEmpty() ? AppColors::textSecondary(theme).name() : primary.name()));
    for (int n = 0; n < cells_.size(); ++n) {
        auto* order = cells_[n]->findChild<QLabel*>(u"pickerOrder"_s);
        const std::optional<int> badge = badgeOf(n);
        order->setVisible(badge.has_value());
        if (badge) {
            order->setText(QString::number(*badge));
            order->setStyleSheet(u"QLabel#pickerOrder { background: rgba(0,0,0,0.45); color: white; font-weight: 700;"
                                 " font-size: 15px; border: 12px solid rgba(0,0,0,0); }"_s);
            QPixmap circle(32, 32);
            circle.fill(Qt::transparent);
            QPainter painter(&circle);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(primary);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawEllipse(QRectF(1, 1, 30, 30));
            painter.setPen(Qt::white);
            painter.setFont(WidgetTheme::font(700, 14));
            painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QString::number(*badge));
            painter.end();
            order->setPixmap(circle);
        }
    }
}

// -- share location --

ShareLocationScreen::ShareLocationScreen(platform::router::Router* router, QWidget* parent)
    : RoomToolPage(router, u"Chia sẻ vị trí"_s, parent)
{
    setObjectName(u"ShareLocationScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    auto* map = new QWidget(body());
    map->setObjectName(u"sampleMap"_s);
    map->setAttribute(Qt::WA_StyledBackground);
    map->setStyleSheet(u"QWidget#sampleMap { background: #E5E7EB; }"_s);
    auto* mapLayout = new QGridLayout(map);
    auto* mapCaption = new QWidget(map);
    auto* captionColumn = new QVBoxLayout(mapCaption);
    captionColumn->addWidget(iconLabel(u"map"_s, QColor(0x9CA3AF), 96, mapCaption), 0, Qt::AlignHCenter);
    auto* mapText = new QLabel(u"Bản đồ"_s, mapCaption);
    mapText->setStyleSheet(u"color: #6B7280;"_s);
    mapText->setFont(WidgetTheme::font(500, 16));
    captionColumn->addWidget(mapText, 0, Qt::AlignHCenter);
    mapLayout->addWidget(mapCaption, 0, 0, Qt::AlignCenter);
    mapLayout->addWidget(iconLabel(u"location_on"_s, primary, 48, map), 0, 0, Qt::AlignCenter);
    mapCaption->setContentsMargins(0, 0, 0, 0);

    auto* sheet = new QFrame(map);
    sheet->setObjectName(u"locationChoices"_s);
    sheet->setStyleSheet(u"QFrame#locationChoices { background: %1; border-top-left-radius: 16px;"
                         " border-top-right-radius: 16px; }"_s.arg(AppColors::surface(theme).name()));
    auto* choices = new QVBoxLayout(sheet);
    choices->setContentsMargins(0, 8, 0, 16);
    choices->setSpacing(0);
    const auto choice = [&](const QString& icon, const QString& title, const QString& subtitle,
                            const QString& result) {
        auto* button = new QPushButton(sheet);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(64);
        button->setStyleSheet(flatRowStyle(theme));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(16);
        row->addWidget(iconLabel(icon, primary, 26, button));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(plainLabel(title, 600, 15, ThemedLabel::Role::text, button));
        texts->addWidget(plainLabel(subtitle, 400, 13, ThemedLabel::Role::muted, button));
        row->addLayout(texts, 1);
        for (QWidget* child : button->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QPushButton::clicked, this, [this, result] { closeWith(QVariant(result)); });
        choices->addWidget(button);
        return button;
    };
    current_ = choice(u"my_location"_s, u"Vị trí hiện tại"_s, u"123 Đường ABC, Quận 1, TP.HCM"_s,
                      u"current_location"_s);
    auto* line = new QFrame(sheet);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
    choices->addWidget(line);
    live_ = choice(u"share_location"_s, u"Chia sẻ vị trí trực tiếp"_s, u"Chia sẻ trong 1 giờ"_s, u"live_location"_s);
    mapLayout->addWidget(sheet, 0, 0, Qt::AlignBottom);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    body()->layout()->addWidget(map);
}

// -- sticker picker --

const QStringList& StickerPickerScreen::emoji()
{
    static const QStringList list{u"😀"_s, u"😂"_s, u"🥰"_s, u"😎"_s, u"🎉"_s, u"❤️"_s, u"👍"_s, u"🔥"_s};
    return list;
}

StickerPickerScreen::StickerPickerScreen(platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , router_(router)
{
    setObjectName(u"StickerPickerScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    sheet_ = new QFrame(this);
    sheet_->setObjectName(u"stickerSheet"_s);
    sheet_->setStyleSheet(u"QFrame#stickerSheet { background: %1; border-top-left-radius: 16px;"
                          " border-top-right-radius: 16px; }"_s.arg(AppColors::surface(theme).name()));
    auto* column = new QVBoxLayout(sheet_);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    auto* handle = new QFrame(sheet_);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(AppColors::border(theme).name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    tabs_ = new QTabBar(sheet_);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    const QStringList icons{u"emoji_emotions"_s, u"star"_s, u"pets"_s, u"face"_s};
    for (const QString& icon : icons)
        tabs_->addTab(QString());
    const auto paintTabs = [this, icons, primary, theme] {
        for (int t = 0; t < icons.size(); ++t)
            tabs_->setTabIcon(t, glyphIcon(icons[t], t == tabs_->currentIndex() ? primary : AppColors::textSecondary(theme), 24));
    };
    tabs_->setIconSize(QSize(24, 24));
    tabs_->setStyleSheet(u"QTabBar::tab { padding: 8px; border: none; border-bottom: 2px solid transparent; }"
                         "QTabBar::tab:selected { border-bottom: 2px solid %1; }"_s.arg(primary.name()));
    column->addWidget(tabs_);
    auto* pages = new QStackedWidget(sheet_);
    for (int t = 0; t < icons.size(); ++t) {
        auto* area = new QScrollArea(pages);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto* grid = new QWidget;
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(12, 0, 12, 12);
        layout->setSpacing(8);
        QList<QAbstractButton*> cells;
        for (int c = 0; c < kCellsPerTab; ++c) {
            auto* cell = new QPushButton(emoji().at(c % emoji().size()), grid);
            cell->setObjectName(u"stickerCell"_s);
            cell->setCursor(Qt::PointingHandCursor);
            cell->setFixedHeight(72);
            cell->setFont(WidgetTheme::font(400, 32));
            cell->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 12px; font-size: 32px; }"_s.arg(
                primaryWash(primary)));
            connect(cell, &QPushButton::clicked, this, [this, t, c] { choose(t, c); });
            layout->addWidget(cell, c / 4, c % 4);
            cells.append(cell);
        }
        cells_.append(cells);
        area->setWidget(grid);
        pages->addWidget(area);
    }
    column->addWidget(pages, 1);
    connect(tabs_, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    connect(tabs_, &QTabBar::currentChanged, this, paintTabs);
    paintTabs();
}

QAbstractButton* StickerPickerScreen::cell(int cell) const
{
    return cells_.value(tabs_->currentIndex()).value(cell);
}

void StickerPickerScreen::choose(int tab, int cell)
{
    if (!router_)
        return;
    const QString result = u"sticker_%1_%2"_s.arg(tab).arg(cell);
    if (router_->canPop())
        router_->pop(QVariant(result));
    else
        router_->go(u"/chat"_s);
}

void StickerPickerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.54)));
}

void StickerPickerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int h = height() / 2;
    sheet_->setGeometry(0, height() - h, width(), h);
}

} // namespace zv
