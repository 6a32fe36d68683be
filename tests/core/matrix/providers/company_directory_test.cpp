// The company directory over rooms read from a real store, whose members come as the stored texts, against the
// same rooms holding every member as a parsed event.
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/providers/company_directory.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include "tests/platform/matrix/store/store_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

json member(const std::string& userId, const std::string& membership, const std::string& name = {},
    const std::string& avatar = {}, json previous = nullptr)
{
    json content{{"membership", membership}};
    if (!name.empty())
        content["displayname"] = name;
    if (!avatar.empty())
        content["avatar_url"] = avatar;
    json event = matrix::test::stateEvent("m.room.member", userId, std::move(content), userId);
    if (!previous.is_null())
        event["unsigned"] = {{"prev_content", std::move(previous)}};
    return event;
}

// Two groups sharing people (the first room's name wins), renames, leaves and bans, an invitation, two people
// of one name, a raw name and a nameless member the viewer remembers.
const std::vector<std::pair<QString, json>>& groups()
{
    static const std::vector<std::pair<QString, json>> rooms{
        {u"!g1:x"_s,
            json::array({member("@me:x", "join", "Tôi"), member("@an:x", "join", "An", "mxc://x/an"),
                member("@binh:x", "join", "Trùng"), member("@cuong:x", "join", "Trùng"),
                member("@dung:x", "leave", {}, {}, {{"membership", "join"}, {"displayname", "Dũng"}}),
                member("@em:x", "ban", "Em"), member("@giang:x", "invite", "Giang"),
                member("@hai:x", "join", "@hai:x"), member("@khach:x", "knock", "  Khách  "),
                member("@lan:x", "join", "Lan")})},
        {u"!g2:x"_s,
            json::array({member("@me:x", "join"), member("@an:x", "join", "An Khác", "mxc://x/other"),
                member("@dung:x", "join", "Dũng"), member("@em:x", "join", "Em"), member("@phuong:x", "join"),
                member("@lan:x", "join", "Lan Hai")})},
    };
    return rooms;
}

// What a sync brings after the start: a rename, a leave, a ban, and an invitation.
void applyLaterChanges(matrix::RoomList& list)
{
    list.room(u"!g1:x"_s)->setState(matrix::Event(member("@binh:x", "join", "Bình")));
    list.room(u"!g1:x"_s)->setState(matrix::Event(member("@giang:x", "leave")));
    list.room(u"!g1:x"_s)->setState(matrix::Event(member("@lan:x", "ban")));
    auto invite = list.getOrCreate(u"!inv:x"_s);
    invite->setMembership(matrix::Membership::Invite);
    invite->setInviteState({matrix::Event(member("@me:x", "invite")), matrix::Event(member("@tuan:x", "join", "Tuấn"))});
}

std::vector<std::shared_ptr<matrix::Room>> roomsOf(const matrix::RoomList& list)
{
    return {list.room(u"!g1:x"_s), list.room(u"!g2:x"_s), list.room(u"!inv:x"_s)};
}

class CompanyDirectoryOverStore : public matrix::test::StoreTest
{
};

TEST_F(CompanyDirectoryOverStore, MembersReadFromStoredTextsGiveTheDirectoryOfParsedMembers)
{
    for (const auto& [roomId, events] : groups()) {
        store().rooms().update({roomId, matrix::Membership::Join});
        store().rooms().putStates(roomId, events);
    }
    matrix::RoomList stored(u"@me:x"_s, &store());
    stored.load();
    // Built once before the changes: the rebuild must not answer the rooms' participants read then.
    zv::ViewerPeerIdentityStore before;
    const auto first = zv::buildCompanyDirectory(u"@me:x"_s, {stored.room(u"!g1:x"_s), stored.room(u"!g2:x"_s)}, before);
    ASSERT_FALSE(first.entries.isEmpty());
    EXPECT_EQ(first.entries[1].displayName, u"Trùng"_s); // @binh before the rename
    applyLaterChanges(stored);

    matrix::RoomList parsed(u"@me:x"_s);
    for (const auto& [roomId, events] : groups()) {
        const auto room = parsed.getOrCreate(roomId);
        for (const json& event : events)
            room->setState(matrix::Event(event));
    }
    applyLaterChanges(parsed);

    zv::ViewerPeerIdentityStore fromTexts;
    zv::ViewerPeerIdentityStore fromEvents;
    for (zv::ViewerPeerIdentityStore* identities : {&fromTexts, &fromEvents})
        identities->remember(std::nullopt, u"Phương"_s, u"@phuong:x"_s);
    const zv::CompanyDirectory directory = zv::buildCompanyDirectory(u"@me:x"_s, roomsOf(stored), fromTexts);
    const zv::CompanyDirectory reference = zv::buildCompanyDirectory(u"@me:x"_s, roomsOf(parsed), fromEvents);
    EXPECT_EQ(directory, reference);

    struct Entry
    {
        QString userId;
        QString name;
        std::optional<QString> avatar;
    };
    const std::vector<Entry> expected{
        {u"@an:x"_s, u"An"_s, u"mxc://x/an"_s},
        {u"@binh:x"_s, u"Bình"_s, std::nullopt},
        {u"@cuong:x"_s, u"Trùng"_s, std::nullopt},
        {u"@hai:x"_s, u"hai"_s, std::nullopt},
        {u"@khach:x"_s, u"Khách"_s, std::nullopt},
        {u"@dung:x"_s, u"Dũng"_s, std::nullopt},
        {u"@em:x"_s, u"Em"_s, std::nullopt},
        {u"@lan:x"_s, u"Lan Hai"_s, std::nullopt},
        {u"@phuong:x"_s, u"Phương"_s, std::nullopt},
        {u"@tuan:x"_s, u"Tuấn"_s, std::nullopt},
    };
    ASSERT_EQ(directory.entries.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < directory.entries.size(); ++i) {
        SCOPED_TRACE(expected[i].userId.toStdString());
        EXPECT_EQ(directory.entries[i].userId, expected[i].userId);
        EXPECT_EQ(directory.entries[i].displayName, expected[i].name);
        EXPECT_EQ(directory.entries[i].avatarUrl, expected[i].avatar);
    }
    // Both remember the same good names and pictures.
    for (const Entry& entry : expected) {
        SCOPED_TRACE(entry.userId.toStdString());
        const auto remembered = fromTexts.get(entry.userId);
        const auto reference = fromEvents.get(entry.userId);
        ASSERT_TRUE(remembered.has_value());
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(remembered->displayName, reference->displayName);
        EXPECT_EQ(remembered->avatarUrl, reference->avatarUrl);
    }
}

} // namespace
