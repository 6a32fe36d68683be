#include "features/chat_media/media_ai_sheet_parts.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class SparkleIcon : public QWidget
{
public:
    SparkleIcon(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(color)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = color_;
        tint.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect(), 10, 10);
        drawIconGlyph(painter, rect(), glyph::sparkles, color_, 22);
    }

private:
    QColor color_;
};

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
    , full_(text)
{
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const int available = width() > 0 ? width() : 10000;
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, available));
}

QWidget* mediaAiSheetHeader(QWidget* parent, const QString& title, const QString& fileName, QWidget* trailing)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 4, 12, 12);
    row->setSpacing(12);
    row->addWidget(new SparkleIcon(AppColors::primaryOf(theme), header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(u"media_ai_sheet_title"_s);
    titleLabel->setFont(WidgetTheme::font(QFont::Bold, 16));
    auto* nameLabel = new ElidedLabel(fileName, header);
    nameLabel->setObjectName(u"media_ai_sheet_file_name"_s);
    nameLabel->setFont(WidgetTheme::font(QFont::Normal, 12.5));
    QPalette muted = nameLabel->palette();
    muted.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    nameLabel->setPalette(muted);
    texts->addWidget(titleLabel);
    texts->addWidget(nameLabel);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return header;
}

QPushButton* mediaAiButton(QWidget* parent, const QString& text, const QString& objectName, MediaAiButtonKind kind)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    const QColor primary = AppColors::primaryOf(theme);
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    switch (kind) {
    case MediaAiButtonKind::text:
        button->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                              " font-weight: 600; }"_s
                                  .arg(primary.name()));
        break;
    case MediaAiButtonKind::outlined:
        button->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                              " padding: 8px 14px; font-weight: 600; } QPushButton:disabled { color: %3; }"_s
                                  .arg(AppColors::textPrimary(theme).name(), AppColors::border(theme).name(),
                                       AppColors::textSecondary(theme).name()));
        break;
    case MediaAiButtonKind::filled:
        button->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                              " padding: 8px 18px; font-weight: 600; }"_s
                                  .arg(primary.name()));
        break;
    }
    return button;
}

} // namespace zv
