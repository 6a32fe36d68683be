#include "core/notifications/settings/notification_sound_synth.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

QVector<qint16> samplesOf(const QByteArray& wav)
{
    QVector<qint16> samples;
    for (int offset = 44; offset + 1 < wav.size(); offset += 2)
        samples.append(qFromLittleEndian<qint16>(wav.constData() + offset));
    return samples;
}

struct ToneCase
{
    const char* presetId;
    int samples;
};

class ToneTable : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneTable, HeaderMatchesTheSamplesAndNoSampleLeavesTheSymmetricRange)
{
    const QByteArray wav = NotificationToneWaveforms::forPresetId(QString::fromLatin1(GetParam().presetId));
    const quint32 data = static_cast<quint32>(GetParam().samples) * 2;
    ASSERT_EQ(wav.size(), 44 + static_cast<int>(data));
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(le32(wav, 4), data + 36);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);
    EXPECT_EQ(le16(wav, 22), 1);
    EXPECT_EQ(le32(wav, 24), 22050u);
    EXPECT_EQ(le32(wav, 28), 44100u);
    EXPECT_EQ(le16(wav, 32), 2);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), data);

    const auto samples = samplesOf(wav);
    EXPECT_EQ(samples.first(), 0);
    EXPECT_GE(*std::min_element(samples.cbegin(), samples.cend()), -32767);
    // A tone, not silence.
    EXPECT_GT(*std::max_element(samples.cbegin(), samples.cend()), 8000);
}

INSTANTIATE_TEST_SUITE_P(Presets, ToneTable,
    ::testing::Values(ToneCase{"water_drop", 3087}, ToneCase{"subtle_pop", 1544}, ToneCase{"enterprise_tone", 6174},
                      ToneCase{"vanu_chime", 7056}, ToneCase{"system_default", 2646}, ToneCase{"custom_file", 2646},
                      ToneCase{"no_such_tone", 2646}));

TEST(NotificationTones, FallbackToneHoldsItsPitch)
{
    // 880 Hz at 22050 samples a second changes sign every 12.5 samples: about 50 times in 630 samples.
    const auto fallback = NotificationToneWaveforms::sweep(120, 2.5, 880.0, 880.0);
    int crossings = 0;
    for (int i = 1; i < 630; ++i)
        crossings += (fallback[i - 1] < 0) != (fallback[i] < 0);
    EXPECT_NEAR(crossings, 50, 2);
}

TEST(NotificationTones, DataUrlIsBase64OfTheWavAndServedFromTheCache)
{
    const QString first = NotificationSoundSynth::getWavDataUrl(NotificationSoundPreset::waterDrop);
    const QString second = NotificationSoundSynth::getWavDataUrl(NotificationSoundPreset::waterDrop);
    ASSERT_TRUE(first.startsWith(u"data:audio/wav;base64,"_s));
    EXPECT_EQ(first.constData(), second.constData());
    EXPECT_EQ(QByteArray::fromBase64(first.mid(22).toLatin1()),
              NotificationSoundSynth::generateWavBytes(NotificationSoundPreset::waterDrop));
}

} // namespace
} // namespace zv
