#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>

class QPainter;

namespace zv::birthdays {

// The card templates in their order; the index seeds the decoration and names the template to the image model.
enum class BirthdayCardTemplate { balloons, confetti, cake, minimal };

inline constexpr std::array<BirthdayCardTemplate, 4> kBirthdayCardTemplates{
    BirthdayCardTemplate::balloons, BirthdayCardTemplate::confetti, BirthdayCardTemplate::cake,
    BirthdayCardTemplate::minimal};

struct BirthdayCardStyle
{
    QString label;
    QColor from;
    QColor to;
    QColor ink;
};

const BirthdayCardStyle& birthdayCardStyle(BirthdayCardTemplate cardTemplate);

// What a card shows. With a background picture the gradient and decoration give way to it.
struct BirthdayCardContent
{
    BirthdayCardTemplate cardTemplate = BirthdayCardTemplate::balloons;
    QString name;
    QString wish;
    QString signature;
    QImage background;  // null: none
};

// A deterministic uniform generator: one seed, the same numbers in [0, 1) in the same order on every machine.
class CardRandom
{
public:
    explicit CardRandom(std::uint64_t seed) : state_(seed) {}
    double next();

private:
    std::uint64_t state_;
};

// The text lines the card draws for `text` at `width`: at most `maxLines`, the last cut with an ellipsis.
QStringList birthdayCardLines(const QString& text, const QFont& font, double width, int maxLines);
// The emoji heading the card: "🎂" for the cake template without a background, else "🎉".
QString birthdayCardEmoji(const BirthdayCardContent& content);

// Paints the card into the square of side `width` at the painter's origin. The one drawing for the widget and the
// sent picture: every length is relative to the width.
void paintBirthdayCard(QPainter& painter, double width, const BirthdayCardContent& content);
// The card as a square picture of `side` pixels.
QImage renderBirthdayCard(const BirthdayCardContent& content, int side = 1080);
// The picture as PNG bytes at a fast compression level.
QByteArray encodeCardPng(const QImage& card);
// Painting keeps each card's background and text lines as pictures of their own (on the painting thread), to draw
// them again without filling their outlines; this lets them go, when no card is shown any more.
void releaseBirthdayCardPictures();

} // namespace zv::birthdays
