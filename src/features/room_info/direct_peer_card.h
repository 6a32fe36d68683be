#pragma once

#include "core/matrix/profiles/contact_card_fields.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zv {

class ContactFieldMerger;
class ContactValueParser;
class SocialProfileService;

// What the direct peer's card reads. Each part may be missing: the card then does without it.
struct DirectPeerCardSources
{
    // The peer's extended profile ("fullName", "employeeCode", "phone", ...); the administration service's
    // fetchUserExtendedProfile. Throws what fails.
    std::function<QCoro::Task<std::map<QString, QString>>(QString userId, QString fallbackDisplayName)>
        fetchExtendedProfile;
    std::shared_ptr<SocialProfileService> social;
    std::shared_ptr<ContactFieldMerger> merger;
    std::shared_ptr<ContactValueParser> parser;
};

// The rows the card lists, in order; empty texts and lists are not shown.
using DirectPeerCardFields = ContactCardFields;

// The card's rows from the extended profile (first) and the social service's profile data (fallback keys),
// multi-valued fields merged without repeats and split into rows. A full name equal to `displayName` and a
// company equal to the department (ignoring case) are left out; a placeholder biography counts as none.
DirectPeerCardFields directPeerCardFields(const std::map<QString, QString>& profile, const nlohmann::json& social,
    const QString& displayName, const DirectPeerCardSources& sources);

// The contact card of a direct room's peer: "THÔNG TIN LIÊN HỆ" with the rows above and the Matrix id last
// (with a copy button), and "Chi tiết" for the full profile once the extended profile has loaded (a spinner
// until then). A failed load leaves the card on the social data. Nothing is shown without a peer id. Texts from
// others are drawn as plain text.
class DirectPeerContactCard : public QWidget
{
    Q_OBJECT

public:
    DirectPeerContactCard(DirectPeerCardSources sources, QWidget* parent = nullptr);

    // Shows the peer: a new peer id loads its profile afresh; the other values only redraw.
    void setPeer(const QString& peerUserId, const QString& displayName, const QString& avatarUrl, const QString& roomId);
    // "Chi tiết" asks for the full profile.
    void setOnShowDetails(std::function<void()> onShowDetails) { onShowDetails_ = std::move(onShowDetails); }

    bool isLoading() const { return loading_; }
    const DirectPeerCardFields& fields() const { return fields_; }
    // The labels and headings shown, in order (tests read them).
    QStringList shownLabels() const;
    QToolButton* detailsButton() const { return details_; }

signals:
    void loaded();

private:
    QCoro::Task<void> load();
    void rebuild();

    DirectPeerCardSources sources_;
    std::function<void()> onShowDetails_;
    QString peerUserId_;
    QString displayName_;
    QString avatarUrl_;
    QString roomId_;
    std::map<QString, QString> profile_;
    bool loading_ = true;
    int loadToken_ = 0;
    DirectPeerCardFields fields_;
    QWidget* spinner_ = nullptr;
    QToolButton* details_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QStringList shownLabels_;
};

} // namespace zv
