#pragma once

#include "features/onboarding/models/onboarding_slide.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace zv::onboarding {

class CenteredFlowLayout;
class PillLabel;
class VisualCard;

// One slide: the visual card in the upper 5/9 of the height and, in the lower 4/9 (scrolling when it does not
// fit), the tag pill, the title with its highlight, the description and the centred feature chips.
class SlideView : public QWidget
{
    Q_OBJECT

public:
    // One run of the title in its colour.
    struct TitleRun
    {
        QString text;
        QColor color;

        bool operator==(const TitleRun&) const = default;
    };

    explicit SlideView(QWidget* parent = nullptr);

    void setSlide(const SlideData& slide, const QString& websiteHost);
    const SlideData& slide() const { return slide_; }

    QString tagText() const;
    QList<TitleRun> titleRuns() const { return titleRuns_; }
    QString titleText() const;
    QString descriptionText() const;
    QStringList chipTexts() const;
    VisualCard* visualCard() const { return card_; }

private:
    void rebuildTitle();
    void rebuildChips();

    SlideData slide_;
    QWidget* upper_ = nullptr;
    VisualCard* card_ = nullptr;
    QScrollArea* lower_ = nullptr;
    PillLabel* tag_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* chipsBox_ = nullptr;
    CenteredFlowLayout* chips_ = nullptr;
    QList<PillLabel*> chipLabels_;
    QList<TitleRun> titleRuns_;
};

} // namespace zv::onboarding
