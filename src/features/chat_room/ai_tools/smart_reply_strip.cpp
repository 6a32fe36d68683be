#include "features/chat_room/ai_tools/smart_reply_strip.h"

#include "core/ai/smart_reply_notifier.h"
#include "core/theme/app_colors.h"
#include "features/chat_room/ai_tools/ai_tools_glyphs.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRowHeight = 36;

QLabel* plain(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(QFont::Normal, 12.5));
    return label;
}

} // namespace

SmartReplyStrip::SmartReplyStrip(std::function<void(const QString&)> takeSuggestion, QWidget* parent)
    : QWidget(parent)
    , takeSuggestion_(std::move(takeSuggestion))
{
    setObjectName(u"smart_reply_strip"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 8, 4);
    column->setSpacing(0);

    loadingRow_ = new QWidget(this);
    loadingRow_->setFixedHeight(kRowHeight);
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    spinner_ = new BusySpinner(14, loadingRow_);
    loading->addWidget(spinner_);
    loadingText_ = plain(loadingRow_, u"smart_reply_loading_text"_s);
    loadingText_->setText(u"Vanu AI đang tạo câu trả lời thông minh..."_s);
    loading->addWidget(loadingText_, 1);
    column->addWidget(loadingRow_);

    errorRow_ = new QWidget(this);
    auto* error = new QHBoxLayout(errorRow_);
    error->setContentsMargins(0, 2, 0, 2);
    error->setSpacing(8);
    auto* errorIcon = new QLabel(errorRow_);
    errorIcon->setObjectName(u"smart_reply_error_icon"_s);
    error->addWidget(errorIcon, 0, Qt::AlignVCenter);
    errorText_ = plain(errorRow_, u"smart_reply_error_text"_s);
    errorText_->setWordWrap(true);
    // Two lines at most.
    errorText_->setMaximumHeight(errorText_->fontMetrics().lineSpacing() * 2 + 2);
    error->addWidget(errorText_, 1);
    errorClose_ = new GlyphButton(aiglyph::close, u"Đóng"_s, errorRow_, 18);
    errorClose_->setObjectName(u"smart_reply_error_close"_s);
    error->addWidget(errorClose_);
    column->addWidget(errorRow_);

    chipsRow_ = new QWidget(this);
    chipsRow_->setFixedHeight(kRowHeight);
    auto* chips = new QHBoxLayout(chipsRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    chipsScroll_ = new QScrollArea(chipsRow_);
    chipsScroll_->setFrameShape(QFrame::NoFrame);
    chipsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll_->setWidgetResizable(true);
    chipsScroll_->horizontalScrollBar()->setFixedHeight(3);
    chipsScroll_->viewport()->setAutoFillBackground(false);
    // The chips sit on the strip's own colour, like the close button beside them.
    chipsScroll_->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    chipsHolder_ = new QWidget;
    chipsHolder_->setAutoFillBackground(false);
    chipsLayout_ = new QHBoxLayout(chipsHolder_);
    chipsLayout_->setContentsMargins(0, 2, 0, 2);
    chipsLayout_->setSpacing(6);
    chipsScroll_->setWidget(chipsHolder_);
    chips->addWidget(chipsScroll_, 1);
    chipsClose_ = new GlyphButton(aiglyph::close, u"Đóng gợi ý"_s, chipsRow_, 18);
    chipsClose_->setObjectName(u"smart_reply_chips_close"_s);
    chips->addWidget(chipsClose_);
    column->addWidget(chipsRow_);

    for (GlyphButton* close : {errorClose_, chipsClose_})
        connect(close, &QAbstractButton::clicked, this, [this] {
            if (notifier_)
                notifier_->clear();
        });
    new ThemeChangeWatcher(this, [this] { applyColors(); });
    applyColors();
    redraw();
}

void SmartReplyStrip::setNotifier(SmartReplyNotifier* notifier)
{
    disconnect(follow_);
    notifier_ = notifier;
    if (notifier)
        follow_ = connect(notifier, &SmartReplyNotifier::changed, this, &SmartReplyStrip::redraw);
    redraw();
}

QList<QAbstractButton*> SmartReplyStrip::chips() const
{
    QList<QAbstractButton*> found;
    for (int i = 0; i < chipsLayout_->count(); ++i)
        if (auto* chip = qobject_cast<QAbstractButton*>(chipsLayout_->itemAt(i)->widget()))
            found.append(chip);
    return found;
}

QAbstractButton* SmartReplyStrip::closeButton() const
{
    if (look_ == Look::error)
        return errorClose_;
    if (look_ == Look::chips)
        return chipsClose_;
    return nullptr;
}

QString SmartReplyStrip::errorText() const
{
    return look_ == Look::error ? errorText_->text() : QString();
}

void SmartReplyStrip::redraw()
{
    SmartReplyState state;
    if (notifier_)
        state = notifier_->state();
    Look look = Look::hidden;
    if (state.isLoading)
        look = Look::loading;
    else if (state.error)
        look = Look::error;
    else if (!state.suggestions.isEmpty())
        look = Look::chips;
    look_ = look;

    while (QLayoutItem* item = chipsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (look == Look::chips) {
        for (const QString& suggestion : state.suggestions) {
            auto* chip = new QPushButton(suggestion, chipsHolder_);
            chip->setObjectName(u"smart_reply_chip"_s);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setAutoDefault(false);
            chipsLayout_->addWidget(chip);
            connect(chip, &QPushButton::clicked, this, [this, suggestion] {
                if (takeSuggestion_)
                    takeSuggestion_(suggestion);
                if (notifier_)
                    notifier_->clear();
            });
        }
        chipsLayout_->addStretch(1);
        applyColors();
    }
    if (look == Look::error)
        errorText_->setText(*state.error);
    loadingRow_->setVisible(look == Look::loading);
    errorRow_->setVisible(look == Look::error);
    chipsRow_->setVisible(look == Look::chips);
    setVisible(look != Look::hidden);
}

void SmartReplyStrip::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor muted = AppColors::textSecondary(theme);
    // The strip belongs to the composer: it takes the composer's surface.
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, AppColors::surface(theme));
    setPalette(own);
    for (QLabel* label : {loadingText_, errorText_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == errorText_ ? QColor(theme.isDark() ? 0xFCA5A5 : 0xDC2626) : muted);
        label->setPalette(palette);
    }
    if (auto* icon = findChild<QLabel*>(u"smart_reply_error_icon"_s))
        icon->setPixmap(glyphIcon(aiglyph::errorOutline, QColor(theme.isDark() ? 0xFCA5A5 : 0xDC2626), 18).pixmap(18, 18));
    spinner_->setColor(primary);
    QColor fill = primary;
    fill.setAlpha(theme.isDark() ? 46 : 24);
    const QString chipStyle = u"QPushButton { background: rgba(%1,%2,%3,%4); color: %5; border: 1px solid rgba(%1,%2,%3,90);"
                              " border-radius: 14px; padding: 3px 12px; font-size: 13px; }"
                              " QPushButton:hover { background: rgba(%1,%2,%3,70); }"_s
                                  .arg(primary.red())
                                  .arg(primary.green())
                                  .arg(primary.blue())
                                  .arg(fill.alpha())
                                  .arg(AppColors::textPrimary(theme).name());
    for (QAbstractButton* chip : chips())
        chip->setStyleSheet(chipStyle);
}

} // namespace zv
