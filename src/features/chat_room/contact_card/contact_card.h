#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

// One person the contact sheet offers: everybody the client knows from room membership.
struct ContactCardEntry
{
    QString userId;
    // Never empty: the member's name, else the local part of the id, else "Thành viên".
    QString displayName;
    std::optional<QString> avatarUrl;
    // A member of the conversation on screen.
    bool isRoomMember = false;

    bool operator==(const ContactCardEntry&) const = default;
};

// A member of a room as the client library computes it.
struct ContactMember
{
    QString userId;
    QString displayName;
    QString avatarUrl;
};

// What collecting the candidates reads of the session and the room service. The application connects it to the
// process's room service; tests give plain lists.
class ContactCardSource
{
public:
    virtual ~ContactCardSource() = default;

    // The signed-in user; empty when signed out.
    virtual QString ownUserId() const = 0;
    // The rooms of the room list; empty while the room service does not exist.
    virtual QStringList roomIds() const = 0;
    // The participants of a room the client holds; none for a room it does not hold.
    virtual std::optional<std::vector<ContactMember>> participants(const QString& roomId) const = 0;
};

// Collects, filters and writes contact cards.
class ContactCards
{
public:
    ContactCards() = delete;

    // Everybody but the user from the room on screen (marked as room members) and from every other room of the
    // list, once each: members of the room first, then the others, each group by lower-cased name.
    static std::vector<ContactCardEntry> collectAllKnownContacts(const ContactCardSource& source, const QString& roomId);

    // The name an entry shows: the member's name unless it is raw or invalid, else the id's local part unless
    // that is, else "Thành viên".
    static QString displayNameFor(const QString& userId, const QString& calculatedName);

    // The card sent as a text message. Control characters and line breaks of the name and the id become one
    // space each, so that a name cannot add lines that look like the card's own.
    static QString cardText(const ContactCardEntry& entry);

    // Whether the entry matches a search: an empty query, else the name, else the id, case- and
    // accent-insensitively.
    static bool matches(const ContactCardEntry& entry, const QString& query);

    // The composer's text after inserting a card: the text without trailing white space, a blank line and the
    // card; the card alone when the text is blank.
    static QString insertIntoComposer(const QString& composerText, const QString& card);

    // A line break or control character (and runs of them) replaced by one space.
    static QString singleLine(const QString& text);
};

} // namespace zv
