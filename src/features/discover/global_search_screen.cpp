#include "features/discover/global_search_screen.h"

#include "core/theme/app_colors.h"
#include "features/discover/discover_widgets.h"
#include "platform/router/router.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

using discover::glyphLabel;
using discover::textLabel;

namespace {

QToolButton* barButton(const QString& ligature, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(ligature, color, 24));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void fillBackground(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, AppColors::background(WidgetTheme::of(widget)));
    widget->setPalette(palette);
}

// A filter chip: bold on a 20 % primary fill with a primary border when selected; tapping it changes nothing.
class FilterChip : public QAbstractButton
{
public:
    FilterChip(const QString& label, bool selected, QWidget* parent) : QAbstractButton(parent), selected_(selected)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFont(WidgetTheme::font(selected ? 700 : 400, 14));
    }

    bool selected() const { return selected_; }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 32, 36}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto theme = WidgetTheme::of(this);
        const QColor primary = AppColors::primaryOf(theme);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        QColor fill = primary;
        fill.setAlphaF(0.2f);
        painter.fillPath(path, selected_ ? fill : AppColors::surface(theme));
        painter.setPen(QPen(selected_ ? primary : AppColors::border(theme), 1));
        painter.drawPath(path);
        painter.setFont(font());
        painter.setPen(selected_ ? primary : AppColors::textPrimary(theme));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool selected_;
};

// Chips laid out in rows that wrap at the available width.
class WrapRow : public QWidget
{
public:
    using QWidget::QWidget;

    void add(QWidget* chip) { chips_.append(chip); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool apply) const
    {
        constexpr int kGap = 8;
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget* chip : chips_) {
            const QSize size = chip->sizeHint();
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            if (apply)
                chip->setGeometry(x, y, size.width(), size.height());
            x += size.width() + kGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> chips_;
};

} // namespace

QStringList GlobalSearchScreen::tabTitles()
{
    return {u"Tất cả"_s, u"Mọi người"_s, u"Nhóm"_s, u"Bài viết"_s, u"Media"_s};
}

QStringList GlobalSearchScreen::placeholderTexts()
{
    return {u"Kết quả tìm kiếm tất cả"_s, u"Kết quả tìm kiếm mọi người"_s, u"Kết quả tìm kiếm nhóm"_s,
            u"Kết quả tìm kiếm bài viết"_s, u"Kết quả tìm kiếm media"_s};
}

GlobalSearchScreen::GlobalSearchScreen(platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , router_(router)
{
    const auto theme = WidgetTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar_ = bar;
    bar->setAutoFillBackground(true);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(4, 8, 12, 0);
    barColumn->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    back_ = barButton(u"arrow_back"_s, AppColors::textPrimary(theme), bar);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->pop();
    });
    row->addWidget(back_);
    field_ = new QLineEdit(bar);
    field_->setPlaceholderText(u"Tìm kiếm..."_s);
    field_->setFont(WidgetTheme::font(400, 15));
    field_->setMinimumHeight(40);
    filter_ = barButton(u"tune"_s, AppColors::textSecondary(theme), field_);
    filter_->setToolTip(u"Bộ lọc"_s);
    connect(filter_, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/filter"_s);
    });
    auto* fieldLayout = new QHBoxLayout(field_);
    fieldLayout->setContentsMargins(0, 0, 6, 0);
    fieldLayout->addStretch(1);
    fieldLayout->addWidget(filter_);
    row->addWidget(field_, 1);
    barColumn->addLayout(row);

    tabs_ = new QTabBar(bar);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    tabs_->setFont(WidgetTheme::font(600, 14));
    for (const QString& title : tabTitles())
        tabs_->addTab(title);
    barColumn->addWidget(tabs_);
    column->addWidget(bar);

    pages_ = new QStackedWidget(this);
    const QStringList texts = placeholderTexts();
    for (const QString& text : texts) {
        auto* page = new QWidget(pages_);
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->addStretch(1);
        auto* icon = glyphLabel(u"search_off"_s, 72, AppColors::textSecondary(theme), page);
        icon->setAlignment(Qt::AlignCenter);
        pageColumn->addWidget(icon);
        auto* label = textLabel(text, WidgetTheme::font(500, 15), AppColors::textSecondary(theme), page);
        label->setAlignment(Qt::AlignCenter);
        pageColumn->addWidget(label);
        pageColumn->addStretch(1);
        pages_->addWidget(page);
        placeholderLabels_ << icon << label;
    }
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    column->addWidget(pages_, 1);
    setFocusProxy(field_);
    applyTheme();
    new ThemeChangeWatcher(this, [this] { applyTheme(); });
}

void GlobalSearchScreen::applyTheme()
{
    // The pinned colours go first, so that the theme is read from what the application gives.
    setPalette(QPalette());
    const auto theme = WidgetTheme::of(this);
    fillBackground(this);
    QPalette barPalette = bar_->palette();
    barPalette.setColor(QPalette::Window, AppColors::surface(theme));
    bar_->setPalette(barPalette);
    back_->setIcon(glyphIcon(u"arrow_back"_s, AppColors::textPrimary(theme), 24));
    filter_->setIcon(glyphIcon(u"tune"_s, AppColors::textSecondary(theme), 24));
    field_->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 20px; padding: 0 40px 0 16px; }"_s
                              .arg(AppColors::background(theme).name(), AppColors::textPrimary(theme).name(),
                                   AppColors::border(theme).name()));
    tabs_->setStyleSheet(u"QTabBar::tab { background: transparent; color: %1; padding: 10px 14px; border: none; "
                         "border-bottom: 2px solid transparent; } QTabBar::tab:selected { color: %2; "
                         "border-bottom: 2px solid %2; }"_s
                             .arg(AppColors::textSecondary(theme).name(), AppColors::primaryOf(theme).name()));
    for (QLabel* label : std::as_const(placeholderLabels_)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
        label->setPalette(palette);
    }
}

QString GlobalSearchScreen::currentPlaceholder() const
{
    return placeholderTexts().value(pages_->currentIndex());
}

void GlobalSearchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field takes focus as soon as the screen opens.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

const QList<FilterScreen::Section>& FilterScreen::sections()
{
    static const QList<Section> all{
        {u"Thời gian đăng"_s, {u"Mọi lúc"_s, u"Hôm nay"_s, u"Tuần này"_s, u"Tháng này"_s}},
        {u"Loại nội dung"_s, {u"Tất cả"_s, u"Bài viết"_s, u"Hình ảnh"_s, u"Video"_s, u"Địa điểm"_s}},
        {u"Nguồn"_s, {u"Mọi người"_s, u"Bạn bè"_s, u"Nhóm đã tham gia"_s}},
    };
    return all;
}

FilterScreen::FilterScreen(platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , router_(router)
{
    fillBackground(this);
    const auto theme = WidgetTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    close_ = barButton(u"close"_s, AppColors::textPrimary(theme), bar);
    connect(close_, &QToolButton::clicked, this, &FilterScreen::pop);
    row->addWidget(close_);
    row->addWidget(textLabel(u"Bộ lọc"_s, WidgetTheme::font(700, 18), AppColors::textPrimary(theme), bar), 1);
    auto* reset = discover::textButton(u"Đặt lại"_s, WidgetTheme::font(600, 15), AppColors::primaryOf(theme), bar);
    reset_ = reset; // enabled, and it has nothing to reset
    row->addWidget(reset);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    fillBackground(body);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 8, 16, 16);
    bodyColumn->setSpacing(12);
    for (const Section& section : sections()) {
        bodyColumn->addWidget(textLabel(section.title, WidgetTheme::font(700, 16), AppColors::textPrimary(theme), body));
        auto* wrap = new WrapRow(body);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        wrap->setSizePolicy(policy);
        QList<QAbstractButton*> chips;
        for (int i = 0; i < section.chips.size(); ++i) {
            auto* chip = new FilterChip(section.chips[i], i == 0, wrap);
            wrap->add(chip);
            chips.append(chip);
        }
        chips_.append(chips);
        bodyColumn->addWidget(wrap);
        bodyColumn->addSpacing(12);
    }
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 8, 16, 16);
    auto* apply = new VanuButton(u"Áp dụng"_s, [this] { pop(); });
    apply->setFixedHeight(48);
    apply_ = apply;
    footerRow->addWidget(apply);
    column->addWidget(footer);
}

QAbstractButton* FilterScreen::chip(int section, const QString& label) const
{
    for (QAbstractButton* chip : chips_.value(section))
        if (chip->text() == label)
            return chip;
    return nullptr;
}

bool FilterScreen::isSelected(const QAbstractButton* chip)
{
    const auto* filterChip = dynamic_cast<const FilterChip*>(chip);
    return filterChip && filterChip->selected();
}

void FilterScreen::pop()
{
    if (router_)
        router_->pop();
}

QWidget* createGlobalSearchScreen(platform::router::Router* router)
{
    return new GlobalSearchScreen(router);
}

QWidget* createFilterScreen(platform::router::Router* router)
{
    return new FilterScreen(router);
}

} // namespace zv
