#pragma once

#include "core/services/face/face_directory_model.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <vector>

namespace zv {

// The Matrix side of the face directory as the face tagging service uses it: the one directory room of the
// user's homeserver, its template and withdrawal events and members, and the consent account data. Reads never
// throw; see MatrixFaceDirectoryBackend for what each call does.
class FaceDirectoryBackend
{
public:
    virtual ~FaceDirectoryBackend() = default;

    // "#vanu_face_directory_v2:<server of the own user id>"; throws FaceDirectoryException "Chưa đăng nhập."
    // without a user id.
    virtual QString alias() const = 0;
    // Joins the directory room under the alias, or creates it; the room id once it is joined, encrypted and
    // of the right kind. Throws FaceDirectoryException otherwise (a room that fails the checks is left).
    virtual QCoro::Task<QString> joinOrCreate() = 0;
    // The joined directory room of the own server, without a request.
    virtual std::optional<QString> joinedRoomId() const = 0;
    virtual QCoro::Task<std::vector<FaceDirectoryEvent>> loadEvents(QString roomId) = 0;
    virtual QCoro::Task<std::set<QString>> joinedMembers(QString roomId) = 0;
    // Sends into the encrypted room only; the event id.
    virtual QCoro::Task<std::optional<QString>> send(QString roomId, QString type, nlohmann::ordered_json content) = 0;
    virtual QCoro::Task<void> redact(QString roomId, QString eventId) = 0;
    virtual QCoro::Task<void> leave(QString roomId) = 0;
    virtual std::optional<nlohmann::json> getAccountConsentMeta() const = 0;
    virtual QCoro::Task<void> setAccountConsentMeta(nlohmann::ordered_json meta) = 0;
};

} // namespace zv
