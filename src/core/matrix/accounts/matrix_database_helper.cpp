#include "core/matrix/accounts/matrix_database_helper.h"

#include "core/matrix/accounts/account_identity.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::db::Database;
using platform::db::DatabaseError;

const QString kSharedName = u"vanu_matrix_db"_s;

const QString kOwnerTable = uR"sql(
CREATE TABLE IF NOT EXISTS database_owner (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    user_id TEXT NOT NULL
))sql"_s;

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The trimmed id, with ":" and the homeserver's host after a bare name.
QString qualifiedId(const QString& userId, const std::optional<QString>& homeserverUrl)
{
    QString id = userId.trimmed();
    if (id.contains(u':') || !homeserverUrl || homeserverUrl->isEmpty())
        return id;
    const QString address = homeserverUrl->startsWith(u"http"_s) ? *homeserverUrl : u"https://"_s + *homeserverUrl;
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return id;
    return id + u':' + url.host();
}

QString withoutLeadingAtSigns(QString id)
{
    static const QRegularExpression leadingAtSigns(u"^@+"_s);
    return id.remove(leadingAtSigns);
}

// The account a user id stands for, written one way.
QString ownerIdentity(const QString& userId, const std::optional<QString>& homeserverUrl)
{
    return accountIdentity(qualifiedId(userId, homeserverUrl));
}

bool hasDatabaseUser(const std::optional<QString>& userId)
{
    return userId && !userId->isEmpty();
}

} // namespace

QString MatrixDatabaseHelper::dbNameForUser(const std::optional<QString>& userId,
    const std::optional<QString>& homeserverUrl)
{
    if (!hasDatabaseUser(userId))
        return kSharedName;
    QString name = withoutLeadingAtSigns(qualifiedId(*userId, homeserverUrl));
    for (QChar& c : name) {
        if (!isNameCharacter(c))
            c = u'_';
    }
    return kSharedName + u'_' + name;
}

QString MatrixDatabaseHelper::databaseNameForUser(const std::optional<QString>& userId,
    const std::optional<QString>& homeserverUrl)
{
    const QString baseName = dbNameForUser(userId, homeserverUrl);
    if (!hasDatabaseUser(userId))
        return baseName;
    const QString owner = ownerIdentity(*userId, homeserverUrl);
    const QString suffixed = baseName + collisionSuffix(owner);
    // The suffixed database stays this account's even after the other account's database is gone.
    if (ownerOf(suffixed) == owner)
        return suffixed;
    const auto baseOwner = ownerOf(baseName);
    if (baseOwner && *baseOwner != owner)
        return suffixed;
    return baseName;
}

QString MatrixDatabaseHelper::claimDatabaseForUser(const std::optional<QString>& userId,
    const std::optional<QString>& homeserverUrl)
{
    const QString name = databaseNameForUser(userId, homeserverUrl);
    if (!hasDatabaseUser(userId))
        return name;
    const QString owner = ownerIdentity(*userId, homeserverUrl);
    QDir().mkpath(directory());
    Database db = Database::open(databasePath(name));
    db.execute(kOwnerTable);
    db.prepare(u"INSERT OR IGNORE INTO database_owner (id, user_id) VALUES (1, ?1)"_s).bind(1, owner).step();
    auto recorded = db.prepare(u"SELECT user_id FROM database_owner WHERE id = 1"_s);
    if (!recorded.step() || recorded.columnText(0) != owner)
        throw DatabaseError(u"the database %1 belongs to another account"_s.arg(name), 0);
    return name;
}

std::optional<QString> MatrixDatabaseHelper::ownerOf(const QString& databaseName)
{
    const QString path = databasePath(databaseName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        Database db = Database::open(path, Database::OpenMode::ReadOnly);
        auto table = db.prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'database_owner'"_s);
        if (!table.step())
            return std::nullopt;
        auto owner = db.prepare(u"SELECT user_id FROM database_owner WHERE id = 1"_s);
        if (!owner.step())
            return std::nullopt;
        return owner.columnText(0);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

QString MatrixDatabaseHelper::directory()
{
    return Database::defaultDirectory() + u"/vanu_matrix"_s;
}

QString MatrixDatabaseHelper::databasePath(const QString& databaseName)
{
    return directory() + u'/' + databaseName + u".db"_s;
}

} // namespace zv
