// One mention detection in a room of 5,000 participants, as the composer runs it 120 ms after the user stops
// typing: the query at the caret, the walk over every participant (membership, display name and user id in lower
// case) and the comparison of the new state with the box's current one, which decides whether the box redraws.
//
// Queries: "" (an at sign alone: every participant is a candidate, the group entry first), "ng" (a common
// syllable: about half of the room), "hoa" (a few hundred) and "zzq" (nobody). Target: under 2 ms each.
//
// Run: build the Release tree, then `build-release/bench/composer_text_bench`.

#include "features/chat_room/composer_text/mention_suggestions.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::vector<zv::ComposerParticipant> participants()
{
    static const std::array family{u"Nguyễn"_s, u"Trần"_s, u"Lê"_s, u"Phạm"_s, u"Hoàng"_s, u"Huỳnh"_s, u"Phan"_s,
        u"Vũ"_s, u"Võ"_s, u"Đặng"_s, u"Bùi"_s, u"Đỗ"_s};
    static const std::array middle{u"Văn"_s, u"Thị"_s, u"Minh"_s, u"Ngọc"_s, u"Đức"_s, u"Thanh"_s, u"Hữu"_s};
    static const std::array given{u"An"_s, u"Bình"_s, u"Chi"_s, u"Dũng"_s, u"Giang"_s, u"Hoa"_s, u"Hùng"_s,
        u"Lan"_s, u"Long"_s, u"Mai"_s, u"Nam"_s, u"Phương"_s, u"Quân"_s, u"Sơn"_s, u"Trang"_s, u"Tuấn"_s, u"Vy"_s};
    std::vector<zv::ComposerParticipant> room;
    room.reserve(5000);
    for (std::size_t i = 0; i < 5000; ++i) {
        const QString name = family[i % family.size()] + u' ' + middle[(i / 3) % middle.size()] + u' '
            + given[(i / 7) % given.size()];
        room.push_back({.userId = u"@nv%1:vanu.example"_s.arg(i), .displayName = name,
            .avatarUrl = u"mxc://vanu.example/avatar%1"_s.arg(i),
            .membership = i % 50 == 0 ? u"invite"_s : u"join"_s});
    }
    return room;
}

void detectMentionIn5000(benchmark::State& state, QString query)
{
    const std::optional<std::vector<zv::ComposerParticipant>> room = participants();
    const QString text = u"Họp lúc 3 giờ nhé @"_s + query;
    const auto value = zv::ComposerValue::collapsed(text, int(text.size()));
    // The box already shows this query: the comparison walks every candidate before it finds them equal.
    const zv::MentionSuggestionState current = zv::detectMention(value, room);
    std::size_t candidates = 0;
    for (auto _ : state) {
        const zv::MentionSuggestionState next = zv::detectMention(value, room, current);
        benchmark::DoNotOptimize(next == current);
        candidates = next.candidates.size();
    }
    state.counters["candidates"] = double(candidates);
}

BENCHMARK_CAPTURE(detectMentionIn5000, at_sign_alone, QString())
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(detectMentionIn5000, ng, u"ng"_s)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(detectMentionIn5000, hoa, u"hoa"_s)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(detectMentionIn5000, nobody, u"zzq"_s)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
