#include "features/social/widgets/feed_blocks.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kFeedSideMargin = 12;
const QColor kFeedAmber(0xF5, 0x9E, 0x0B);

// A rounded pill: filled in the primary colour with a bold white label when selected, else outlined.
class PillButton : public QAbstractButton
{
public:
    PillButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(text);
    }

    void setSelectedLook(bool selected, std::optional<QColor> accent = std::nullopt)
    {
        selected_ = selected;
        accent_ = accent;
        updateGeometry();
        update();
    }
    void setGlyph(const QString& ligature)
    {
        glyph_ = ligature;
        updateGeometry();
        update();
    }
    bool selectedLook() const { return selected_; }

    QSize sizeHint() const override
    {
        const QFont font = labelFont();
        const int glyphWidth = glyph_.isEmpty() ? 0 : 20;
        return {QFontMetrics(font).horizontalAdvance(text()) + 28 + glyphWidth, 34};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor accent = accent_.value_or(AppColors::primaryOf(theme));
        QColor content = AppColors::textPrimary(theme);
        if (selected_) {
            painter.setBrush(accent_ ? QColor(accent.red(), accent.green(), accent.blue(), 46) : accent);
            painter.setPen(Qt::NoPen);
            content = accent_ ? accent : QColor(Qt::white);
        } else {
            painter.setBrush(underMouse() ? AppColors::border(theme) : AppColors::surface(theme));
            painter.setPen(QPen(AppColors::border(theme), 1));
        }
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        int left = 14;
        if (!glyph_.isEmpty()) {
            painter.drawPixmap(QPoint(left, (height() - 16) / 2),
                               glyphIcon(glyph_, content, 16).pixmap(QSize(16, 16), devicePixelRatioF()));
            left += 20;
        }
        painter.setFont(labelFont());
        painter.setPen(content);
        painter.drawText(QRect(left, 0, width() - left - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QFont labelFont() const { return WidgetTheme::font(selected_ ? QFont::Bold : QFont::Medium, 13.5); }

    bool selected_ = false;
    std::optional<QColor> accent_;
    QString glyph_;
};

// A flat row button: an icon and a label, for the composer's actions.
class ActionButton : public QAbstractButton
{
public:
    ActionButton(const QString& ligature, const QColor& tint, const QString& text, QWidget* parent)
        : QAbstractButton(parent)
        , ligature_(ligature)
        , tint_(tint)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        return {QFontMetrics(WidgetTheme::font(QFont::Medium, 13)).horizontalAdvance(text()) + 44, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::border(theme));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 8, 8);
        }
        painter.drawPixmap(QPoint(10, (height() - 20) / 2),
                           glyphIcon(ligature_, tint_, 20).pixmap(QSize(20, 20), devicePixelRatioF()));
        painter.setFont(WidgetTheme::font(QFont::Medium, 13));
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QRect(36, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString ligature_;
    QColor tint_;
};

// The rounded prompt of the quick composer.
class PromptButton : public QAbstractButton
{
public:
    PromptButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 42}; }
    QSize minimumSizeHint() const override { return {80, 42}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = AppColors::background(theme);
        if (underMouse())
            fill = AppColors::border(theme);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QFont font = WidgetTheme::font(QFont::Normal, 14);
        painter.setFont(font);
        painter.setPen(AppColors::textSecondary(theme));
        const QRect area = rect().adjusted(18, 0, -14, 0);
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, area.width()));
    }
};

QLabel* themedLabel(const QString& text, int weight, double size, bool secondary, QWidget* parent)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    QLabel* label = WidgetTheme::plainLabel(text, weight, size,
                                            secondary ? AppColors::textSecondary(theme) : AppColors::textPrimary(theme),
                                            parent);
    return label;
}

// A horizontal strip's scroll area draws nothing of its own: the card or the page shows through.
void makeTransparent(QScrollArea* scroll)
{
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
}

QLabel* glyphLabel(const QString& ligature, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(glyphIcon(ligature, color, size).pixmap(QSize(size, size), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

FeedCard::FeedCard(QWidget* parent)
    : QWidget(parent)
{
}

void FeedCard::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

FeedBlockColumn::FeedBlockColumn(QWidget* content, int maxWidth, QWidget* parent)
    : QWidget(parent)
    , content_(content)
    , maxWidth_(maxWidth)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kFeedSideMargin, 0, kFeedSideMargin, 8);
    row->setSpacing(0);
    row->addStretch(1);
    content_->setParent(this);
    content_->setMaximumWidth(maxWidth_);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(content_, 100);
    row->addStretch(1);
    setAttribute(Qt::WA_TranslucentBackground);
}

int FeedBlockColumn::heightForWidth(int width) const
{
    const int inner = std::min(maxWidth_, std::max(0, width - 2 * kFeedSideMargin));
    int height = content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
    // A block of a fixed height gives no size hint of its own.
    height = std::max(height, content_->minimumHeight());
    return content_->isHidden() ? 0 : height + 8;
}

QSize FeedBlockColumn::sizeHint() const
{
    return {maxWidth_ + 2 * kFeedSideMargin, heightForWidth(maxWidth_ + 2 * kFeedSideMargin)};
}

FeedOptInBanner::FeedOptInBanner(QWidget* parent)
    : FeedCard(parent)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    const QColor primary = AppColors::primaryOf(theme);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 12, 14);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(glyphLabel(u"business"_s, primary, 32, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(u"Bảng tin Nội bộ QVR"_s, QFont::Bold, 16, false, this));
    QLabel* line = themedLabel(u"Cập nhật tin tức, hoạt động và sự kiện nội bộ mới nhất của QVR"_s, QFont::Normal,
                               13.5, true, this);
    line->setWordWrap(true);
    texts->addWidget(line);
    top->addLayout(texts, 1);
    auto* close = new GlyphButton(0xe5cd, u"Bỏ qua"_s, this, 20);
    close->setTone(GlyphButton::Tone::secondaryText);
    close_ = close;
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    later_ = new VanuButton(u"Để sau"_s, [this] { emit dismissClicked(); }, VanuButtonVariant::text);
    join_ = new VanuButton(u"Tham gia Bảng tin"_s, [this] { emit joinClicked(); }, VanuButtonVariant::primary,
                           glyphIcon(u"group_add"_s, Qt::white, 18));
    buttons->addWidget(later_);
    buttons->addWidget(join_);
    column->addLayout(buttons);
    connect(close, &QAbstractButton::clicked, this, &FeedOptInBanner::dismissClicked);
}

const QList<std::pair<QString, QString>>& FeedQuickComposer::actions()
{
    static const QList<std::pair<QString, QString>> list{
        {u"Ảnh"_s, u"photo"_s},           {u"Video / Clip"_s, u"video"_s}, {u"Tài liệu"_s, u"file"_s},
        {u"Khảo sát"_s, u"poll"_s},       {u"Gắn thẻ"_s, u"tag"_s},        {u"Cảm xúc"_s, u"feeling"_s},
        {u"Check-in"_s, u"location"_s},   {u"Viết với AI"_s, u"ai"_s},
    };
    return list;
}

FeedQuickComposer::FeedQuickComposer(bool withActions, QWidget* parent)
    : FeedCard(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, withActions ? 6 : 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    avatar_ = new VanuAvatar(40, this);
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->installEventFilter(this);
    top->addWidget(avatar_);
    prompt_ = new PromptButton(u"Bạn đang nghĩ gì hôm nay? (Kéo thả ảnh, video hoặc tài liệu vào đây)"_s, this);
    top->addWidget(prompt_, 1);
    column->addLayout(top);
    connect(prompt_, &QAbstractButton::clicked, this, &FeedQuickComposer::promptClicked);
    if (!withActions)
        return;
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QString());
    column->addWidget(divider);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(40);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    WidgetTheme::useThinScrollBar(scroll->horizontalScrollBar());
    makeTransparent(scroll);
    actionRow_ = new QWidget(scroll);
    actionRow_->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(actionRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    static const QStringList glyphs{u"photo_library"_s, u"videocam"_s,    u"description"_s, u"poll"_s,
                                    u"person_add"_s,    u"mood"_s,        u"location_on"_s, u"auto_awesome"_s};
    static const QList<QColor> tints{QColor(0x22, 0xC5, 0x5E), QColor(0xEF, 0x44, 0x44), QColor(0x3B, 0x82, 0xF6),
                                     QColor(0xF5, 0x9E, 0x0B), QColor(0x0E, 0xA5, 0xE9), QColor(0xEA, 0xB3, 0x08),
                                     QColor(0xF4, 0x3F, 0x5E), QColor(0x8B, 0x5C, 0xF6)};
    for (int i = 0; i < actions().size(); ++i) {
        const QString label = actions()[i].first;
        const QString action = actions()[i].second;
        auto* button = new ActionButton(glyphs[i], tints[i], label, actionRow_);
        connect(button, &QAbstractButton::clicked, this, [this, action] { emit actionClicked(action); });
        row->addWidget(button);
    }
    row->addStretch(1);
    scroll->setWidget(actionRow_);
    column->addWidget(scroll);
}

QAbstractButton* FeedQuickComposer::addAction(const QString& label, const QString& ligature)
{
    if (!actionRow_)
        return nullptr;
    auto* row = static_cast<QHBoxLayout*>(actionRow_->layout());
    auto* button = new ActionButton(ligature, QColor(0x63, 0x66, 0xF1), label, actionRow_);
    // Before the closing stretch.
    row->insertWidget(row->count() - 1, button);
    return button;
}

void FeedQuickComposer::setViewer(const std::optional<QString>& avatarUrl, const QString& name)
{
    avatar_->setAvatarUrl(avatarUrl);
    avatar_->setName(name);
}

bool FeedQuickComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease)
        emit avatarClicked();
    return FeedCard::eventFilter(watched, event);
}

const QList<std::pair<QString, QString>>& FeedFilterBar::filters()
{
    static const QList<std::pair<QString, QString>> list{
        {u"ALL"_s, u"Tất cả"_s},           {u"COMPANY"_s, u"🏢 Công ty"_s}, {u"PAGES"_s, u"📄 Trang"_s},
        {u"GROUPS"_s, u"💬 Tường nhóm"_s}, {u"FRIENDS"_s, u"👥 Bạn bè"_s}, {u"MY_POSTS"_s, u"📝 Của tôi"_s},
    };
    return list;
}

FeedFilterBar::FeedFilterBar(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(44);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    WidgetTheme::useThinScrollBar(scroll->horizontalScrollBar());
    makeTransparent(scroll);
    auto* chipsRow = new QWidget(scroll);
    chipsRow->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(chipsRow);
    chips->setContentsMargins(0, 0, 0, 10);
    chips->setSpacing(6);
    for (const auto& filter : filters()) {
        const QString value = filter.first;
        const QString label = filter.second;
        auto* chip = new PillButton(label, chipsRow);
        chip->setProperty("filter", value);
        connect(chip, &QAbstractButton::clicked, this, [this, value] { emit filterChosen(value); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    }
    chips->addStretch(1);
    scroll->setWidget(chipsRow);
    row->addWidget(scroll, 1);
    auto* toggle = new PillButton(u"Mới nhất"_s, this);
    toggle->setGlyph(u"schedule"_s);
    sortToggle_ = toggle;
    connect(toggle, &QAbstractButton::clicked, this,
            [this] { emit sortChosen(sort_ == u"RANKED"_s ? u"LATEST"_s : u"RANKED"_s); });
    row->addWidget(toggle, 0, Qt::AlignTop);
    restyle();
}

QAbstractButton* FeedFilterBar::chip(const QString& filter) const
{
    for (QAbstractButton* chip : chips_)
        if (chip->property("filter").toString() == filter)
            return chip;
    return nullptr;
}

void FeedFilterBar::setState(const QString& currentFilter, const QString& sortMode)
{
    if (filter_ == currentFilter && sort_ == sortMode)
        return;
    filter_ = currentFilter;
    sort_ = sortMode;
    restyle();
}

void FeedFilterBar::restyle()
{
    for (QAbstractButton* chip : chips_)
        static_cast<PillButton*>(chip)->setSelectedLook(chip->property("filter").toString() == filter_);
    auto* toggle = static_cast<PillButton*>(sortToggle_);
    const bool ranked = sort_ == u"RANKED"_s;
    toggle->setText(ranked ? u"Nổi bật"_s : u"Mới nhất"_s);
    toggle->setAccessibleName(toggle->text());
    toggle->setGlyph(ranked ? u"whatshot"_s : u"schedule"_s);
    toggle->setSelectedLook(ranked, ranked ? std::optional<QColor>(kFeedAmber) : std::nullopt);
}

void FeedFilterBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

FeedEmptyState::FeedEmptyState(bool withCompose, QWidget* parent)
    : QWidget(parent)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 36, 16, 24);
    column->setSpacing(12);
    column->addWidget(glyphLabel(u"dynamic_feed"_s, AppColors::textSecondary(theme), 64, this), 0, Qt::AlignHCenter);
    QLabel* text = themedLabel(u"Chưa có bài viết nào trong mục này"_s, QFont::Medium, 15, true, this);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (withCompose) {
        compose_ = new VanuButton(u"Đăng bài viết đầu tiên"_s, [this] { emit composeClicked(); },
                                  VanuButtonVariant::primary, glyphIcon(u"edit"_s, Qt::white, 18));
        column->addWidget(compose_, 0, Qt::AlignHCenter);
    }
}

} // namespace zv
