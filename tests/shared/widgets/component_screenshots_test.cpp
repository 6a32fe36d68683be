// Renders a sample of the shared components in a light and a dark theme into PNG files under the build
// folder (test-state/screenshots), for a person to look at.
#include "shared/widgets/error_snackbar.h"
#include "shared/widgets/member_status_indicator.h"
#include "shared/widgets/peer_availability_badge.h"
#include "shared/widgets/post_item_skeleton.h"
#include "shared/widgets/presence_indicator.h"
#include "shared/widgets/sender_account_status_badge.h"
#include "shared/widgets/typing_indicator.h"
#include "shared/widgets/vanor_logo.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/vanu_mention_text.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include "tests/shared/widgets/widget_test_support.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

const QString kRoom = u"!design:example.org"_s;

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

QWidget* bubble(QWidget* parent, const QString& body, const std::optional<QString>& query = std::nullopt)
{
    auto* frame = new QWidget(parent);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* text = new VanuMentionText(body, kRoom, false, frame);
    text->setSearchQuery(query);
    layout->addWidget(text);
    return frame;
}

QWidget* messagesColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(10);
    layout->addWidget(bubble(column, u"Chào @Lan Phạm, nhờ @Minh Trần xem giúp báo cáo ở https://docs.example.org/q3 "
                                      u"rồi gửi lại cho an.nguyen@example.org nhé. @all họp lúc 9h."_s));
    layout->addWidget(bubble(column, u"**Kế hoạch tuần** cho nhóm:\n- Hoàn thiện `release 1.0.1`\n- Kiểm tra ~~bản cũ~~ bản mới\n"
                                      u"> Nhớ cập nhật tài liệu trước thứ 6\n\n| Việc | Người | Hạn |\n|:--|:--:|--:|\n"
                                      u"| Báo cáo | Lan | Thứ 6 |\n| Kiểm thử | Minh | Thứ 5 |"_s));
    layout->addWidget(bubble(column, u"<h2>Thông báo</h2><p>Phòng họp <font color=\"#dc2626\">tầng 3</font> đổi sang "
                                      u"<b>tầng 5</b>. Xem <a href=\"https://matrix.to/#/@lan:example.org\">@lan:example.org</a>"
                                      u" hoặc <a href=\"file:///srv/share\">thư mục chung</a>.</p><pre>git pull --rebase</pre>"_s));
    layout->addWidget(bubble(column, u"Tìm kiếm: Họp nhóm lúc 9h sáng mai ở phòng lớn"_s, u"hop nhom"_s));
    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << u"Dòng %1: nội dung một tin nhắn rất dài cần thu gọn"_s.arg(i);
    layout->addWidget(bubble(column, lines.join(u'\n')));
    return column;
}

QWidget* componentsColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);

    auto* bar = new VanuAppBar(u"Cài đặt giao diện"_s, {}, column);
    bar->setCanGoBack(true);
    layout->addWidget(bar);

    auto* avatars = new QHBoxLayout();
    auto addAvatar = [&](double size, const QString& name, std::optional<PresencePresentation> presence,
                         PeerAvailabilityStatus status = PeerAvailabilityStatus::active) {
        auto* avatar = new VanuAvatar(size, column);
        avatar->setName(name);
        avatar->setShowPresence(true);
        avatar->setPresence(presence);
        avatar->setAvailabilityStatus(status);
        avatars->addWidget(avatar);
    };
    addAvatar(56, u"Lan Phạm"_s, PresencePresentation::online());
    addAvatar(48, u"Minh"_s, PresencePresentation::away());
    addAvatar(48, u"AB"_s, std::nullopt);
    addAvatar(48, u""_s, PresencePresentation::offline());
    addAvatar(48, u"Khóa Tài Khoản"_s, std::nullopt, PeerAvailabilityStatus::deactivated);
    addAvatar(32, u"Nguyễn Văn An"_s, PresencePresentation::online());
    avatars->addStretch(1);
    layout->addLayout(avatars);

    auto* statuses = new QHBoxLayout();
    statuses->addWidget(new PresenceIndicator(PresencePresentation::online(), std::nullopt, column));
    statuses->addWidget(new PresenceIndicator(PresencePresentation::offline(QDateTime::currentDateTime().addSecs(-7200)),
                                              std::nullopt, column));
    statuses->addWidget(new MemberStatusIndicator(MembershipPresentation{MembershipVisualState::invited, u"Đã mời — chờ tham gia"_s},
                                                  PresencePresentation::online(), QDateTime::currentDateTime(), column));
    statuses->addStretch(1);
    layout->addLayout(statuses);

    auto* badges = new QHBoxLayout();
    badges->addWidget(new PeerAvailabilityBadge(PeerAvailabilityStatus::unavailable, column));
    badges->addWidget(new PeerAvailabilityBadge(PeerAvailabilityStatus::deactivated, column));
    badges->addWidget(new SenderAccountStatusBadge(u"Đã khóa"_s, column));
    badges->addWidget(new SenderAccountStatusBadge(u"Đã rời phòng"_s, column));
    badges->addWidget(new TypingIndicator(QColor(0x94, 0xA3, 0xB8), column));
    badges->addStretch(1);
    layout->addLayout(badges);

    layout->addWidget(new VanuButton(u"Đăng nhập"_s, [] {}, VanuButtonVariant::primary, QIcon(), IconPosition::leading, column));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(new VanuButton(u"Tắt"_s, nullptr, VanuButtonVariant::primary, QIcon(), IconPosition::leading, column));
    buttons->addWidget(new VanuButton(u"Phụ"_s, [] {}, VanuButtonVariant::secondary, QIcon(), IconPosition::leading, column));
    buttons->addWidget(new VanuButton(u"Viền"_s, [] {}, VanuButtonVariant::outline, QIcon(), IconPosition::leading, column));
    buttons->addWidget(new VanuButton(u"Chữ"_s, [] {}, VanuButtonVariant::text, QIcon(), IconPosition::leading, column));
    layout->addLayout(buttons);

    auto* skeletonCard = new QWidget(column);
    skeletonCard->setAutoFillBackground(true);
    QPalette card = skeletonCard->palette();
    card.setColor(QPalette::Window, WidgetTheme::isDark(parent) ? QColor(0x1E, 0x29, 0x3B) : QColor(0xE2, 0xE8, 0xF0));
    skeletonCard->setPalette(card);
    auto* cardLayout = new QVBoxLayout(skeletonCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(new PostItemSkeleton(skeletonCard));
    layout->addWidget(skeletonCard);
    layout->addWidget(new VanorLogo(72, column), 0, Qt::AlignLeft);
    layout->addStretch(1);
    return column;
}

class ComponentScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(ComponentScreenshots, RenderSampleToPng)
{
    test::InstalledServices services;
    services.participants->rooms.insert(kRoom, RoomParticipants{{{u"@lan:example.org"_s, u"Lan Phạm"_s, {}},
                                                                  {u"@minh:example.org"_s, u"Minh Trần"_s, {}}},
                                                                 1});
    const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
    QWidget window;
    window.setPalette(dark ? test::darkPalette() : test::lightPalette());
    window.setAutoFillBackground(true);
    window.resize(1180, 1120);
    auto* row = new QHBoxLayout(&window);
    auto* messages = messagesColumn(&window);
    messages->setFixedWidth(560);
    row->addWidget(messages, 0, Qt::AlignTop);
    row->addWidget(componentsColumn(&window), 1);
    window.show();
    VanuToast::show(&window, u"Đã sao chép toàn bộ tin nhắn"_s);
    ErrorSnackbar::show(&window, [] {});
    QTest::qWait(VanuToast::kEntranceMs + 200);

    const QImage image = window.grab().toImage();
    const QString path = screenshotDir() + u"/components-%1.png"_s.arg(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(image.save(path));
    // A blank or single-colour grab would mean nothing was drawn.
    EXPECT_NE(image.pixelColor(10, 10), image.pixelColor(600, 300));
    VanuToast::show(nullptr, {});
}

INSTANTIATE_TEST_SUITE_P(Themes, ComponentScreenshots, ::testing::Values("light", "dark"));

} // namespace
