// The birthday card's figures: painting the 1080-pixel card and encoding it as PNG, per template. The card's lines
// are painted once and drawn from their pictures after that: the paint is measured as a repaint with the same texts,
// after an edit of one line of the wish (a keystroke), and with every text new (the first paint of a card).

#include "core/birthdays/birthday_card_face.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

zv::birthdays::BirthdayCardContent card(int templateIndex)
{
    return {zv::birthdays::kBirthdayCardTemplates[static_cast<size_t>(templateIndex)], u"Nguyễn Văn An"_s,
            u"Chúc bạn tuổi mới thật nhiều sức khoẻ, niềm vui và thành công. Cảm ơn bạn vì đã luôn đồng hành cùng cả "
            u"nhóm!"_s,
            u"Trần Bình"_s, {}};
}

// Painting the card into a 1080² picture (the picture is made once; each run paints it over).
void BM_CardPaint1080(benchmark::State& state)
{
    const auto content = card(static_cast<int>(state.range(0)));
    QImage image(1080, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        zv::birthdays::paintBirthdayCard(painter, 1080, content);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(zv::birthdays::birthdayCardStyle(content.cardTemplate).label.toStdString());
}
BENCHMARK(BM_CardPaint1080)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The same paint where each run's texts are new: the wish's last line (`everyText` 0: a keystroke at its end), or
// the name, every line of the wish and the signature (1).
void BM_CardPaint1080Changed(benchmark::State& state)
{
    const bool everyText = state.range(0) == 1;
    zv::birthdays::BirthdayCardContent content = card(0);
    const QString wish = content.wish;
    QImage image(1080, 1080, QImage::Format_ARGB32_Premultiplied);
    // Counted across repetitions, so that no run meets a text an earlier one painted.
    static int run = 0;
    for (auto _ : state) {
        const QString mark = QString::number(++run);
        content.wish = wish + mark;
        if (everyText) {
            content.name = u"Nguyễn Văn An "_s + mark;
            content.signature = u"Trần Bình "_s + mark;
            content.wish.replace(u' ', u' ' + mark.left(1));
        }
        image.fill(Qt::transparent);
        QPainter painter(&image);
        zv::birthdays::paintBirthdayCard(painter, 1080, content);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(everyText ? "every text new" : "the wish's last line new");
}
BENCHMARK(BM_CardPaint1080Changed)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Encoding the painted card as the PNG that is sent.
void BM_CardPng1080(benchmark::State& state)
{
    const QImage image = zv::birthdays::renderBirthdayCard(card(static_cast<int>(state.range(0))), 1080);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray png = zv::birthdays::encodeCardPng(image);
        bytes = static_cast<std::size_t>(png.size());
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CardPng1080)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
