#pragma once

#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace matrix {

// More rounds than any real flow needs; a server that keeps asking is not answered forever.
inline constexpr int kMaxUiaRounds = 16;

// What a 401 of user-interactive auth says: the session, the flows on offer, the stages done so far, the
// parameters per stage, and the error of a failed attempt (e.g. M_FORBIDDEN for a wrong password).
struct UiaState {
    QString session;
    std::vector<QStringList> flows;
    QStringList completed;
    nlohmann::json params = nlohmann::json::object();
    QString errcode;
    QString error;

    // Tolerant: stages that are not strings and flows without a stage list are skipped.
    static UiaState fromJson(const nlohmann::json& body);
    // The state of a 401 that asks for auth; nullopt for any other error.
    static std::optional<UiaState> fromException(const MatrixException& error);

    // The stages the client may do next: for every flow that still fits what was completed (all completed
    // stages belong to it), its first stage not yet done. In flow order, without repeats. Empty when no flow fits.
    QStringList nextStages() const;
    // The params object of a stage; an empty object when there is none.
    nlohmann::json paramsFor(const QString& stage) const;
};

// Auth dicts for the stages the client answers itself. Each carries the session when it is not empty.
nlohmann::json uiaDummyAuth(const QString& session);
nlohmann::json uiaPasswordAuth(const QString& session, const QString& user, const QString& password);
nlohmann::json uiaRegistrationTokenAuth(const QString& session, const QString& token);
nlohmann::json uiaTermsAuth(const QString& session);
nlohmann::json uiaEmailIdentityAuth(const QString& session, const QString& sid, const QString& clientSecret);
// Resend after a stage was done out of band (fallback page, email link): the session alone.
nlohmann::json uiaSessionAuth(const QString& session);

// The web page that completes a stage the client cannot do itself (m.login.sso, org.matrix.login.sso,
// m.login.recaptcha ...): /_matrix/client/v3/auth/{stage}/fallback/web?session={session}, both encoded.
QUrl uiaFallbackUrl(const Api& api, const QString& stage, const QString& session);

// Answers a UIA round: the auth dict to send next, or nullopt to give up. It may wait (for a password
// prompt, for the user to finish a fallback page).
using UiaResponder = std::function<QCoro::Task<std::optional<nlohmann::json>>(const UiaState&)>;

// Runs call(auth) until it succeeds: first without auth, then with what responder answers to each 401 of
// user-interactive auth (the session is added to the auth dict when missing). Other errors, a cancel by
// the responder, and a server still asking after maxRounds come out as the last MatrixException.
//     co_await withUia<void>([&](auto auth) { return deleteDevice(api, id, std::move(auth)); }, responder);
template <class T>
QCoro::Task<T> withUia(std::function<QCoro::Task<T>(std::optional<nlohmann::json>)> call, UiaResponder responder,
    int maxRounds = kMaxUiaRounds)
{
    std::optional<nlohmann::json> auth;
    for (int round = 0;; ++round) {
        std::optional<MatrixException> refused;
        std::optional<UiaState> state;
        try {
            co_return co_await call(auth);
        } catch (const MatrixException& error) {
            state = UiaState::fromException(error);
            if (!state || round + 1 >= maxRounds)
                throw;
            refused = error;
        }
        auth = co_await responder(*state);
        if (!auth || !auth->is_object())
            throw *refused;
        if (!auth->contains("session") && !state->session.isEmpty())
            (*auth)["session"] = state->session.toStdString();
    }
}

} // namespace matrix
