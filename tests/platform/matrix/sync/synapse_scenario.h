#pragma once

// What the sync test against the local homeserver sets up, behind plain types: the endpoint layer's headers stay
// in synapse_scenario.cpp (its Membership enum is not the store's).

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace matrix::test {

// Two users: Alice, who created a named room and wrote in it, was invited by Bob to a room without a name, and
// has a direct chat with Bob that both wrote in. Everything happens on the real homeserver.
class SynapseScenario
{
public:
    SynapseScenario();
    ~SynapseScenario();

    QString aliceId;
    QString bobId;
    QString planningRoom;  // "Planning", topic "Quarterly plan", Alice's messages "one", "two", "three"
    QString invitedRoom;   // Bob's unnamed room with Alice invited
    QString directRoom;    // Alice and Bob, marked direct in Alice's m.direct
    QStringList planningMessages;

    // Alice's initial /sync, members lazy-loaded as the client asks for them.
    nlohmann::json initialSync();
    // Alice's incremental /syncs from `since`, each continuing from the one before, until one holds `eventId`
    // in a room's timeline; throws after 20 s.
    std::vector<nlohmann::json> syncUntilEvent(const QString& since, const QString& eventId);
    // Alice redacts an event of the planning room; the redaction's id.
    QString redactInPlanning(const QString& eventId);
    // Alice sends a text to the planning room; the event id.
    QString sendToPlanning(const QString& body);

private:
    struct Sessions;
    std::unique_ptr<Sessions> sessions_;
};

} // namespace matrix::test
