// MessageBodies inside the room service: emptied by the account reset and fed by the service's hooks.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/session/matrix_service.h"
#include "tests/core/matrix/rooms/room_test_events.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class MessageBodiesInService : public ::testing::Test
{
protected:
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl service_{matrix_};
};

TEST_F(MessageBodiesInService, TheAccountResetForgetsBodiesKindsAndReports)
{
    service_.bodies().cacheDecryptedBody(u"$a"_s, u"bí mật"_s);
    service_.bodies().cacheDecryptedType(u"$a"_s, MessageType::image);
    ASSERT_EQ(service_.hooks().cachedDecryptedBody(u"$a"_s), u"bí mật"_s);

    service_.resetForNewAccount(false);
    EXPECT_FALSE(service_.bodies().cachedBody(u"$a"_s).has_value());
    EXPECT_FALSE(service_.bodies().cachedType(u"$a"_s).has_value());
    EXPECT_FALSE(service_.hooks().cachedDecryptedBody(u"$a"_s).has_value());
}

TEST_F(MessageBodiesInService, MembershipSentencesUseThePreviousContentTheTimelineInferred)
{
    const auto rename = test::member("$j", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Bình"}});
    EXPECT_EQ(service_.bodies().getMessageBody(rename), u"Bình đã tham gia nhóm"_s);

    service_.hooks().inferredPrevContent = [](const QString&, const QString& eventId) -> std::optional<nlohmann::json> {
        if (eventId != u"$j"_s)
            return std::nullopt;
        return nlohmann::json{{"membership", "join"}, {"displayname", "Bé"}};
    };
    EXPECT_EQ(service_.bodies().getMessageBody(rename), u"Bé đã đổi tên hiển thị thành Bình"_s);
}

} // namespace
} // namespace zv
