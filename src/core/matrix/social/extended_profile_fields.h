#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

// One spelling for a user's extended profile. Administrator records, the single-sign-on profile, the user's own
// social profile and published profile state name the same fields differently; every producer passes its map
// through normalizeExtendedProfileFields, and readers look only at the canonical keys.
namespace zv {

// The sentence the profile editor starts a bio with; it counts as no bio.
inline constexpr const char* kPlaceholderBioSentence = "Kết nối và chia sẻ giá trị tích cực mỗi ngày";

// Empty after trimming (or none), or holding the placeholder sentence.
bool isPlaceholderBio(const std::optional<QString>& text);

// Every input entry with a non-empty trimmed key and a non-null value, texts trimmed (empty ones and a
// placeholder bio dropped); then the canonical keys ("displayname", "full_name"/"fullName", "employee_code"/
// "employeeCode", "company_name"/"companyName", "organization"/"department", "job_title"/"jobTitle", "notes",
// "birthday", "website", "bio", "work_status"/"workStatus", "cover_url", "public_room_id", "email"/"emails",
// "phone"/"phones", "address"/"addresses") written over them from their aliases, each only when not empty.
// Anything but an object gives an empty object.
nlohmann::json normalizeExtendedProfileFields(const nlohmann::json& fields);

} // namespace zv
