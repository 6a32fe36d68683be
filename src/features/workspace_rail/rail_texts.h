#pragma once

#include <QString>

namespace zv {

class L10n;

// The navigation rail's own labels in the language of the active catalogue (Vietnamese without one).
struct RailTexts
{
    QString avatarTooltipSuffix;
    QString allChats;
    QString directMessages;
    QString groups;
    QString feed;
    QString aiAssistant;
    QString office;
    QString contacts;
    QString discover;
    QString profile;
    QString settings;
    QString badgeSuffix;
    QString spaceTooltipPrefix;
    QString createSpace;
    QString dialogText;
    QString publicTitle;
    QString publicText;
    QString privateTitle;
    QString privateText;
    QString searchSpaces;
    QString formTitlePublic;
    QString formTitlePrivate;
    QString nameLabel;
    QString nameHint;
    QString topicLabel;
    QString topicHint;
    QString cancel;
    QString create;

    static RailTexts of(const L10n* l10n);
};

// Vietnamese in every language.
inline constexpr const char* kSwitchAccountTooltip = "Chuyển đổi / Thêm tài khoản";
inline constexpr const char* kCreateSpaceErrorPrefix = "Lỗi tạo không gian: ";
inline constexpr const char* kCallHistoryLabel = "Lịch sử cuộc gọi";

} // namespace zv
