#pragma once

#include <QString>

#include <exception>

namespace zv {

// The one failure of the encrypted local stores: durable storage could not be used for this operation
// (missing or wrong key, a size limit, a refused preference write, a foreign owner, a damaged envelope, a
// stale session). It carries nothing else, so that no stored value can leak through it.
class DraftUnavailable : public std::exception
{
public:
    // "Không thể hoàn tất lưu hoặc xóa nháp bền vững trên thiết bị."
    static QString message();
    const char* what() const noexcept override;
};

// The account that owns encrypted local data: the origin of its homeserver and its Matrix user id. Two owners
// with the same namespace are the same owner.
class DraftOwner
{
public:
    // Throws DraftUnavailable unless homeserverAddress is an http or https URL with a host and userId is not
    // empty. Only the origin of the address counts: the lower-case scheme and host, and the port when it is
    // not the scheme's default.
    DraftOwner(const QString& homeserverAddress, const QString& userId);

    const QString& origin() const { return origin_; }
    const QString& userId() const { return userId_; }

    // The lower-case hex SHA-256 of the compact JSON array [origin, user id]; every per-owner key, lock and
    // map entry of the stores is built from it.
    QString storageNamespace() const;

    bool operator==(const DraftOwner& other) const = default;

private:
    QString origin_;
    QString userId_;
};

} // namespace zv
