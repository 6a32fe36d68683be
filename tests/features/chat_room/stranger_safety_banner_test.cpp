// The invitation card's texts in the four catalogues, the confirmation texts of a decline, and the chat
// background's layers.
#include "features/chat_room/chat_background.h"
#include "features/chat_room/stranger_safety_banner.h"
#include "shared/widgets/chat_wallpaper_painter.h"

#include "tests/features/chat_room/chat_room_test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct ButtonCase
{
    bool group;
    L10n::Language language;
    const char* decline;
    const char* accept;
};

void PrintTo(const ButtonCase& value, std::ostream* os)
{
    *os << (value.group ? "group " : "direct ") << int(value.language);
}

class InvitationButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(InvitationButtons, FollowTheCatalogue)
{
    const InvitationTexts texts = InvitationTexts::of(GetParam().group, u"Lan"_s, GetParam().language);
    EXPECT_EQ(texts.decline, QString::fromUtf8(GetParam().decline));
    EXPECT_EQ(texts.accept, QString::fromUtf8(GetParam().accept));
}

INSTANTIATE_TEST_SUITE_P(Table, InvitationButtons, ::testing::Values(
    ButtonCase{true, L10n::Language::vi, "Từ chối", "Tham gia nhóm"},
    ButtonCase{true, L10n::Language::zh, "拒绝", "加入群组"},
    ButtonCase{true, L10n::Language::km, "បដិសេធ", "ចូលរួមក្រុម"},
    ButtonCase{true, L10n::Language::en, "Decline", "Join Group"},
    ButtonCase{false, L10n::Language::vi, "Từ chối & Xóa", "Đồng ý kết nối"},
    ButtonCase{false, L10n::Language::zh, "拒绝并删除", "同意连接"},
    ButtonCase{false, L10n::Language::km, "បដិសេធ & លុប", "យល់ព្រមភ្ជាប់ទំនាក់ទំនង"},
    ButtonCase{false, L10n::Language::en, "Decline & Delete", "Accept Request"}));

TEST(InvitationTexts, NameTheKindAndTheChat)
{
    const InvitationTexts group = InvitationTexts::of(true, u"Kế hoạch"_s, L10n::Language::vi);
    EXPECT_EQ(group.heading, u"👥 LỜI MỜI THAM GIA NHÓM"_s);
    EXPECT_EQ(group.title, u"Bạn được mời tham gia nhóm \"Kế hoạch\""_s);
    EXPECT_EQ(group.advice, u"Tham gia nhóm để xem tin nhắn và trao đổi cùng các thành viên."_s);
    const InvitationTexts direct = InvitationTexts::of(false, u"Lan"_s, L10n::Language::en);
    EXPECT_EQ(direct.heading, u"👋 LỜI MỜI KẾT NỐI • TIN NHẮN TỪ NGƯỜI LẠ"_s);
    EXPECT_EQ(direct.title, u"Lan muốn bắt đầu cuộc trò chuyện với bạn"_s);

    const DeclineConfirmationTexts askGroup = DeclineConfirmationTexts::of(true, u"Kế hoạch"_s);
    EXPECT_EQ(askGroup.title, u"Từ chối lời mời vào nhóm?"_s);
    EXPECT_EQ(askGroup.body, u"Bạn sẽ từ chối lời mời tham gia nhóm \"Kế hoạch\"."_s);
    EXPECT_EQ(askGroup.confirm, u"Từ chối"_s);
    const DeclineConfirmationTexts askDirect = DeclineConfirmationTexts::of(false, u"Lan"_s);
    EXPECT_EQ(askDirect.title, u"Từ chối & Xóa cuộc trò chuyện?"_s);
    EXPECT_EQ(askDirect.body, u"Bạn sẽ từ chối lời mời và xóa cuộc trò chuyện này khỏi danh sách."_s);
    EXPECT_EQ(askDirect.confirm, u"Từ chối & Xóa"_s);
}

TEST(StrangerSafetyBanner, ButtonsAskForTheAnswers)
{
    test::WorkspaceEnvironment env;
    StrangerSafetyBanner banner(false, u"Lan"_s, L10n::Language::vi);
    int accepted = 0;
    int declined = 0;
    QObject::connect(&banner, &StrangerSafetyBanner::acceptRequested, [&] { ++accepted; });
    QObject::connect(&banner, &StrangerSafetyBanner::declineRequested, [&] { ++declined; });
    banner.acceptButton()->click();
    banner.declineButton()->click();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(declined, 1);
    banner.setBusy(true);
    banner.acceptButton()->click();
    EXPECT_EQ(accepted, 1);
}

QString pngBase64(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

TEST(ChatBackground, CustomPictureIsDrawnAtLeastFaintlyAndBlurredOnlyAboveZero)
{
    QImage white(8, 8, QImage::Format_ARGB32);
    white.fill(Qt::white);
    AppearanceSettings settings;
    settings.customWallpaperBase64 = pngBase64(white);
    settings.customWallpaperOpacity = 0.0;
    settings.customWallpaperBlur = 0.0;
    const std::optional<QImage> faint = renderChatBackground({20, 20}, 1.0, settings, true);
    ASSERT_TRUE(faint.has_value());
    // The dark base fill with white at 5 % over it.
    const QColor pixel = faint->pixelColor(10, 10);
    const QColor base(0x0F, 0x17, 0x2A);
    EXPECT_NEAR(pixel.red(), base.red() + 0.05 * (255 - base.red()), 2);

    // A picture whose two halves differ keeps a hard edge without blur and loses it with blur.
    QImage halves(40, 40, QImage::Format_ARGB32);
    halves.fill(Qt::black);
    QPainter(&halves).fillRect(QRect(20, 0, 20, 40), Qt::white);
    settings.customWallpaperBase64 = pngBase64(halves);
    settings.customWallpaperOpacity = 1.0;
    const QImage sharp = *renderChatBackground({40, 40}, 1.0, settings, false);
    settings.customWallpaperBlur = 4.0;
    const QImage soft = *renderChatBackground({40, 40}, 1.0, settings, false);
    EXPECT_EQ(sharp.pixelColor(18, 20).red(), 0);
    EXPECT_GT(soft.pixelColor(18, 20).red(), 20);

    // Bytes that are no picture: the base fill alone.
    settings.customWallpaperBase64 = QString::fromLatin1(QByteArray("not a picture").toBase64());
    settings.customWallpaperBlur = 0.0;
    EXPECT_EQ(renderChatBackground({10, 10}, 1.0, settings, false)->pixelColor(5, 5), QColor(0xEB, 0xF1, 0xF7));
}

TEST(ChatBackground, PresetsFillByBrightnessAndAPresetWithoutAFillLeavesNoLayer)
{
    AppearanceSettings settings;
    settings.chatWallpaperId = u"mint"_s;
    EXPECT_EQ(renderChatBackground({10, 10}, 1.0, settings, false)->pixelColor(5, 5), QColor(0xE8, 0xF5, 0xE9));
    EXPECT_EQ(renderChatBackground({10, 10}, 1.0, settings, true)->pixelColor(5, 5), QColor(0x06, 0x4E, 0x3B));
    settings.chatWallpaperId = u"ocean_gradient"_s;
    const QImage gradient = *renderChatBackground({40, 40}, 1.0, settings, true);
    EXPECT_NE(gradient.pixelColor(0, 0), gradient.pixelColor(39, 39));

    ChatWallpaperPreset lightOnly;
    lightOnly.lightColor = QColor(Qt::white);
    EXPECT_TRUE(ChatWallpaperPainter::presetFill(lightOnly, false, QRectF(0, 0, 10, 10)).has_value());
    EXPECT_FALSE(ChatWallpaperPainter::presetFill(lightOnly, true, QRectF(0, 0, 10, 10)).has_value());
}

} // namespace
} // namespace zv
