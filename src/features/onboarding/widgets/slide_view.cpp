#include "features/onboarding/widgets/slide_view.h"

#include "features/onboarding/logic/onboarding_texts.h"
#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/centered_flow_layout.h"
#include "features/onboarding/widgets/onboarding_painting.h"
#include "features/onboarding/widgets/pill_label.h"
#include "features/onboarding/widgets/visual_card.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::onboarding {

namespace {

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString colored(const QString& text, const QColor& color)
{
    return u"<span style=\"color:%1\">%2</span>"_s.arg(color.name(QColor::HexRgb), text.toHtmlEscaped());
}

} // namespace

SlideView::SlideView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    upper_ = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper_);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    card_ = new VisualCard(upper_);
    upperLayout->addWidget(card_, 0, Qt::AlignCenter);
    upper_->setMinimumHeight(0);
    upper_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(upper_, 5);

    lower_ = new QScrollArea(this);
    lower_->setFrameShape(QFrame::NoFrame);
    lower_->setWidgetResizable(true);
    lower_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lower_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    lower_->setAutoFillBackground(false);
    lower_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(lower_);
    content->setProperty("zvRole", u"scrollContent"_s); // transparent under the application's style sheet
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(0);

    tag_ = new PillLabel(QString(), {}, content);
    column->addWidget(tag_, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    title_ = new QLabel(content);
    title_->setTextFormat(Qt::RichText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(textFont(800, 25, -0.2));
    setLabelColor(title_, palette::text);
    column->addWidget(title_);
    column->addSpacing(12);

    description_ = new QLabel(content);
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    description_->setFont(textFont(400, 14.5));
    setLabelColor(description_, palette::textMuted);
    column->addWidget(description_);
    column->addSpacing(18);

    chipsBox_ = new QWidget(content);
    chips_ = new CenteredFlowLayout(chipsBox_, 8, 8);
    column->addWidget(chipsBox_);
    column->addStretch(1);

    lower_->setWidget(content);
    lower_->verticalScrollBar()->setStyleSheet(u"QScrollBar:vertical { width: 4px; background: transparent; }"
                                               u"QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 2px; }"
                                               u"QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"_s);
    layout->addWidget(lower_, 4);

}

void SlideView::setSlide(const SlideData& slide, const QString& websiteHost)
{
    slide_ = slide;
    card_->setSlide(slide, websiteHost);
    tag_->setText(slide.tag);
    tag_->setStyle({.fill = withAlpha(slide.accentColor, 0.16),
                    .border = withAlpha(slide.accentColor, 0.5),
                    .text = slide.accentColor.lighter(135),
                    .weight = 700,
                    .size = 11,
                    .letterSpacing = 0.8,
                    .paddingX = 14,
                    .paddingY = 6});
    description_->setText(slide.description);
    rebuildTitle();
    rebuildChips();
}

void SlideView::rebuildTitle()
{
    titleRuns_.clear();
    if (const std::optional<TitleParts> parts = splitHighlightedTitle(slide_.title, slide_.highlight)) {
        if (!parts->before.isEmpty())
            titleRuns_.append({parts->before, palette::text});
        titleRuns_.append({parts->highlight, slide_.accentColor});
        if (!parts->after.isEmpty())
            titleRuns_.append({parts->after, palette::text});
    } else {
        titleRuns_.append({slide_.title, palette::text});
    }
    QString html;
    for (const TitleRun& run : std::as_const(titleRuns_))
        html += colored(run.text, run.color);
    title_->setText(html);
}

void SlideView::rebuildChips()
{
    chips_->clear();
    chipLabels_.clear();
    const PillLabel::Style style{.fill = withAlpha(Qt::white, 0.06),
                                 .border = palette::hairline,
                                 .text = palette::text,
                                 .weight = 500,
                                 .size = 12.5,
                                 .letterSpacing = 0,
                                 .paddingX = 12,
                                 .paddingY = 7};
    for (const QString& feature : slide_.features) {
        auto* chip = new PillLabel(feature, style, chipsBox_);
        chips_->addWidget(chip);
        chipLabels_.append(chip);
    }
}

QString SlideView::tagText() const
{
    return tag_->text();
}

QString SlideView::titleText() const
{
    QString text;
    for (const TitleRun& run : titleRuns_)
        text += run.text;
    return text;
}

QString SlideView::descriptionText() const
{
    return description_->text();
}

QStringList SlideView::chipTexts() const
{
    QStringList texts;
    for (const PillLabel* chip : chipLabels_)
        texts.append(chip->text());
    return texts;
}

} // namespace zv::onboarding
