#pragma once

#include "features/social/stories/story_rules.h"

#include <QLinearGradient>
#include <QRectF>
#include <QString>

#include <exception>

class QPainter;

namespace zv {

// A palette as a gradient over `box`: from the top-left to the bottom-right corner, or from left to right.
QLinearGradient storyGradient(const QRectF& box, const StoryRules::Palette& palette, bool leftToRight = false);

// A vertical shade over `box` that keeps labels readable: black at `topAlpha` at the top, clear from `clearFrom`
// to `clearTo` (fractions of the height), black at `bottomAlpha` at the bottom.
void fillStoryShade(QPainter& painter, const QRectF& box, int topAlpha, qreal clearFrom, qreal clearTo, int bottomAlpha);

// `text` wrapped at word boundaries into at most `maxLines` lines inside `box`, the last one cut with an
// ellipsis when the text is longer; the block placed by `align` (vertical and horizontal).
void drawWrappedLines(QPainter& painter, const QRectF& box, const QString& text, int maxLines, Qt::Alignment align);

// The text form of a failure: its own description ("SocialDeletionException(<code>): <message>",
// "MatrixServiceError: <message>", ...).
QString storyErrorText(std::exception_ptr error);

} // namespace zv
