#include "features/shortcuts/widgets/keyboard_shortcuts_view.h"

#include "core/shortcuts/vanu_shortcuts.h"
#include "core/theme/app_colors.h"
#include "features/shortcuts/widgets/key_caps_row.h"
#include "features/shortcuts/widgets/shortcut_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::shortcuts {

namespace {

// The keyboard icon on a tile tinted with the theme's primary colour.
class IconTile : public QWidget
{
public:
    explicit IconTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(primary, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        drawGlyph(painter, QRectF(rect()), glyph::keyboard, primary, 24);
    }
};

// A rounded box filled and outlined in the colours it is given.
class RoundedBox : public QWidget
{
public:
    explicit RoundedBox(QWidget* parent) : QWidget(parent) {}
    void setColors(const QColor& fill, const QColor& border)
    {
        fill_ = fill;
        border_ = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border_, 1));
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor fill_;
    QColor border_;
};

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

KeyboardShortcutsView::KeyboardShortcutsView(bool showClose, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , onClose_(std::move(onClose))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(buildHeader(showClose));
    layout->addWidget(buildList(), 1);
    layout->addWidget(buildTip());
    applyTheme();
}

QWidget* KeyboardShortcutsView::buildHeader(bool showClose)
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    iconTile_ = new IconTile(header);
    row->addWidget(iconTile_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(u"Bộ phím tắt Doanh nghiệp"_s, header);
    subtitle_ = new QLabel(u"Thao tác nhanh trên giao diện Web & Desktop"_s, header);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);

    if (showClose) {
        closeButton_ = new QToolButton(header);
        closeButton_->setObjectName(u"shortcutsCloseButton"_s);
        closeButton_->setText(QString(QChar(glyph::close)));
        closeButton_->setFont(iconFont(22));
        closeButton_->setAutoRaise(true);
        closeButton_->setCursor(Qt::PointingHandCursor);
        closeButton_->setFixedSize(36, 36);
        closeButton_->setToolTip(u"Đóng"_s);
        connect(closeButton_, &QToolButton::clicked, this, [this] {
            if (onClose_)
                onClose_();
            emit closeRequested();
        });
        row->addWidget(closeButton_, 0, Qt::AlignTop);
    }
    return header;
}

QWidget* KeyboardShortcutsView::buildList()
{
    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget(list_);
    content->setProperty("zvRole", u"scrollContent"_s); // transparent under the application's style sheet
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(0);
    bool firstGroup = true;
    for (const ShortcutGroup& group : VanuShortcuts::grouped()) {
        auto* heading = new QLabel(group.name.toUpper(), content);
        groupHeadings_.append(heading);
        column->addSpacing(firstGroup ? 0 : 18);
        column->addWidget(heading);
        column->addSpacing(6);
        firstGroup = false;
        for (int i = 0; i < group.shortcuts.size(); ++i) {
            const VanuShortcut& shortcut = group.shortcuts[i];
            if (i > 0) {
                auto* divider = new QWidget(content);
                divider->setFixedHeight(1);
                divider->setAutoFillBackground(true);
                dividers_.append(divider);
                column->addWidget(divider);
            }
            auto* row = new QWidget(content);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 9, 0, 9);
            rowLayout->setSpacing(16);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* label = wrappedLabel(shortcut.label, row);
            auto* description = wrappedLabel(shortcut.description, row);
            texts->addWidget(label);
            texts->addWidget(description);
            rowLayout->addLayout(texts, 1);
            auto* caps = new KeyCapsRow(shortcut.keyCaps(), row);
            rowLayout->addWidget(caps, 0, Qt::AlignVCenter);
            rowLabels_.append(label);
            rowDescriptions_.append(description);
            rowCaps_.append(caps);
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    list_->setWidget(content);
    return list_;
}

QWidget* KeyboardShortcutsView::buildTip()
{
    auto* box = new RoundedBox(this);
    tipBox_ = box;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    tipIcon_ = new QLabel(QString(QChar(glyph::lightbulb)), box);
    tipIcon_->setFont(iconFont(20));
    tipIcon_->setFixedWidth(22);
    row->addWidget(tipIcon_, 0, Qt::AlignTop);
    tip_ = wrappedLabel(u"Mẹo: Kéo thả tệp bất kỳ vào khung chat để gửi ngay, hoặc dán ảnh trực tiếp bằng Ctrl + V."_s, box);
    row->addWidget(tip_, 1);
    return box;
}

void KeyboardShortcutsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ApplicationFontChange:
        scheduleThemeUpdate();
        break;
    default:
        break;
    }
}

void KeyboardShortcutsView::scheduleThemeUpdate()
{
    // A theme change sets the palette, then the application's style sheet repolishes every widget (which resets
    // the colours set on the labels); the view dresses itself again once all of that is over.
    if (themeUpdateScheduled_)
        return;
    themeUpdateScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            themeUpdateScheduled_ = false;
            applyTheme();
        },
        Qt::QueuedConnection);
}

void KeyboardShortcutsView::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = theme.text;
    const QColor muted = theme.mutedText.isValid() ? theme.mutedText : lerpColor(theme.text, theme.surface, 0.4);

    title_->setFont(WidgetTheme::font(700, 19, 0));
    setTextColor(title_, text);
    subtitle_->setFont(WidgetTheme::font(400, 13, 0));
    setTextColor(subtitle_, muted);
    if (closeButton_)
        setTextColor(closeButton_, muted);
    for (QLabel* heading : std::as_const(groupHeadings_)) {
        heading->setFont(WidgetTheme::font(700, 11.5, 0.8));
        setTextColor(heading, primary);
    }
    for (QLabel* label : std::as_const(rowLabels_)) {
        label->setFont(WidgetTheme::font(600, 14.5, 0));
        setTextColor(label, text);
    }
    for (QLabel* description : std::as_const(rowDescriptions_)) {
        description->setFont(WidgetTheme::font(400, 12.5, 0));
        setTextColor(description, muted);
    }
    for (QWidget* divider : std::as_const(dividers_)) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, withAlpha(theme.border, theme.border.alphaF() * 0.6));
        divider->setPalette(palette);
    }
    static_cast<RoundedBox*>(tipBox_)->setColors(withAlpha(primary, theme.isDark() ? 0.14 : 0.07),
                                                 withAlpha(primary, 0.28));
    setTextColor(tipIcon_, primary);
    tip_->setFont(WidgetTheme::font(400, 13, 0));
    setTextColor(tip_, text);
    iconTile_->update();
    for (KeyCapsRow* caps : std::as_const(rowCaps_))
        caps->update();
}

} // namespace zv::shortcuts
