#include "features/room_info/direct_peer_card.h"

#include "core/matrix/profiles/contact_card_fields.h"
#include "core/matrix/social_profile_service.h"
#include "core/theme/app_colors.h"
#include "features/room_info/room_info_widgets.h"
#include "platform/json/qt_json.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/contact_field_rows.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

DirectPeerCardFields directPeerCardFields(const std::map<QString, QString>& profile, const nlohmann::json& social,
    const QString& displayName, const DirectPeerCardSources& sources)
{
    std::function<bool(const QString&)> placeholder;
    if (sources.social)
        placeholder = [social = sources.social](const QString& bio) { return social->isPlaceholderBio(bio); };
    return contactCardFields(profile, social, displayName, sources.merger.get(), sources.parser.get(), placeholder);
}

DirectPeerContactCard::DirectPeerContactCard(DirectPeerCardSources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources))
{
    setObjectName(u"directPeerContactCard"_s);
    setAttribute(Qt::WA_StyledBackground);
    const AppThemeData theme = WidgetTheme::of(parent);
    setStyleSheet(u"QWidget#directPeerContactCard { border: 1px solid %1; border-radius: 14px; background: %2; }"_s.arg(
        AppColors::border(theme).name(), AppColors::surface(theme).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphIcon(u"contact_page"_s, AppColors::primaryOf(theme), 18).pixmap(18, 18));
    header->addWidget(icon);
    header->addWidget(plainThemedLabel(u"THÔNG TIN LIÊN HỆ"_s, 700, 12, ThemedLabel::Role::muted, this), 1);
    spinner_ = new BusySpinner(16, AppColors::primaryOf(theme), this);
    header->addWidget(spinner_);
    details_ = new QToolButton(this);
    details_->setObjectName(u"peerDetailsButton"_s);
    details_->setText(u"Chi tiết"_s);
    details_->setAutoRaise(true);
    details_->setCursor(Qt::PointingHandCursor);
    details_->setStyleSheet(u"QToolButton { color: %1; font-weight: 600; border: none; }"_s.arg(
        AppColors::primaryOf(theme).name()));
    connect(details_, &QToolButton::clicked, this, [this] {
        if (onShowDetails_)
            onShowDetails_();
    });
    header->addWidget(details_);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(AppColors::border(theme).name()));
    column->addWidget(divider);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);
    setVisible(false);
}

void DirectPeerContactCard::setPeer(const QString& peerUserId, const QString& displayName, const QString& avatarUrl,
    const QString& roomId)
{
    const bool newPeer = peerUserId != peerUserId_ || !loadToken_;
    if (!newPeer && displayName == displayName_ && avatarUrl == avatarUrl_ && roomId == roomId_)
        return;
    peerUserId_ = peerUserId;
    displayName_ = displayName;
    avatarUrl_ = avatarUrl;
    roomId_ = roomId;
    if (newPeer) {
        profile_.clear();
        loading_ = true;
        load();
    }
    rebuild();
}

QCoro::Task<void> DirectPeerContactCard::load()
{
    const int token = ++loadToken_;
    const QString userId = peerUserId_.trimmed();
    QPointer<DirectPeerContactCard> self(this);
    if (userId.isEmpty() || !sources_.fetchExtendedProfile) {
        loading_ = false;
        rebuild();
        co_return;
    }
    const QString fallbackName = displayName_;
    try {
        std::map<QString, QString> profile = co_await sources_.fetchExtendedProfile(userId, fallbackName);
        if (!self || token != loadToken_)
            co_return;
        profile_ = std::move(profile);
    } catch (const std::exception& error) {
        if (!self || token != loadToken_)
            co_return;
        qWarning().noquote() << u"⚠️ Peer card: profile load failed: "_s + QString::fromUtf8(error.what());
    }
    loading_ = false;
    rebuild();
    Q_EMIT loaded();
}

QStringList DirectPeerContactCard::shownLabels() const
{
    return shownLabels_;
}

void DirectPeerContactCard::rebuild()
{
    const QString userId = peerUserId_.trimmed();
    setVisible(!userId.isEmpty());
    spinner_->setVisible(loading_);
    details_->setVisible(!loading_);
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shownLabels_.clear();
    if (userId.isEmpty())
        return;
    const nlohmann::json social = sources_.social ? sources_.social->getSocialProfileData(userId) : nlohmann::json::object();
    fields_ = directPeerCardFields(profile_, social, displayName_, sources_);
    const AppThemeData theme = WidgetTheme::of(this);

    const auto copyButton = [this, &theme](const QString& value, const QString& tip, const QString& confirmation) {
        auto* copy = new GlyphButton(0xe14d, tip, nullptr, 16, 28);
        copy->setTone(GlyphButton::Tone::secondaryText);
        connect(copy, &QAbstractButton::clicked, this, [this, value, confirmation] {
            QApplication::clipboard()->setText(value);
            SnackBarOverlay::show(window(), confirmation, 2000);
        });
        Q_UNUSED(theme);
        return copy;
    };
    const auto metaRow = [&](const QString& icon, const QString& label, const QString& value, QWidget* trailing) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* glyph = new QLabel(row);
        glyph->setPixmap(glyphIcon(icon, AppColors::textSecondary(theme), 18).pixmap(18, 18));
        line->addWidget(glyph, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        if (!label.isEmpty())
            texts->addWidget(plainThemedLabel(label, 400, 11, ThemedLabel::Role::muted, row));
        auto* valueLabel = plainThemedLabel(value, 500, 13, ThemedLabel::Role::text, row);
        valueLabel->setWordWrap(true);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(valueLabel);
        line->addLayout(texts, 1);
        if (trailing) {
            trailing->setParent(row);
            line->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        rows_->addWidget(row);
        shownLabels_ << (label.isEmpty() ? value : label);
    };
    const auto heading = [&](const QString& text) {
        rows_->addWidget(plainThemedLabel(text, 700, 11, ThemedLabel::Role::muted, this));
        shownLabels_ << text;
    };
    // Each phone, e-mail and address is a row with its ways to reach the person.
    const auto listed = [&](const QStringList& values, const QString& single, const QString& several,
                            const std::function<QWidget*(const QString&)>& makeRow) {
        if (values.isEmpty())
            return;
        heading(values.size() == 1 ? single : several + QString::number(values.size()) + u")"_s);
        for (const QString& value : values) {
            rows_->addWidget(makeRow(value));
            shownLabels_ << value;
        }
    };

    if (!fields_.fullName.isEmpty())
        metaRow(u"badge"_s, u"Họ và tên đầy đủ"_s, fields_.fullName, nullptr);
    if (!fields_.employeeCode.isEmpty())
        metaRow(u"tag"_s, u"Mã nhân viên"_s, fields_.employeeCode, nullptr);
    if (!fields_.company.isEmpty())
        metaRow(u"business"_s, u"Công ty"_s, fields_.company, nullptr);
    if (!fields_.department.isEmpty())
        metaRow(u"apartment"_s, u"Đơn vị / Phòng ban"_s, fields_.department, nullptr);
    if (!fields_.jobTitle.isEmpty())
        metaRow(u"work"_s, u"Chức vụ / Vị trí"_s, fields_.jobTitle, nullptr);
    if (!fields_.birthday.isEmpty())
        metaRow(u"cake"_s, u"Ngày sinh"_s, fields_.birthday, nullptr);
    listed(fields_.phones, u"SỐ ĐIỆN THOẠI LIÊN HỆ"_s, u"SỐ ĐIỆN THOẠI ("_s,
           [this](const QString& value) { return new ContactPhoneItemWidget(value, {}, this); });
    listed(fields_.emails, u"ĐỊA CHỈ EMAIL"_s, u"EMAIL ("_s,
           [this](const QString& value) { return new ContactEmailItemWidget(value, {}, this); });
    listed(fields_.addresses, u"ĐỊA CHỈ / NƠI LÀM VIỆC"_s, u"ĐỊA CHỈ ("_s,
           [this](const QString& value) { return new ContactAddressItemWidget(value, {}, this); });
    if (!fields_.workStatus.isEmpty())
        metaRow(u"work_history"_s, u"Trạng thái công việc"_s, fields_.workStatus, nullptr);
    if (!fields_.bio.isEmpty())
        metaRow(u"info"_s, u"Giới thiệu / Tiểu sử"_s, fields_.bio, nullptr);
    if (!fields_.website.isEmpty())
        metaRow(u"language"_s, u"Website"_s, fields_.website, nullptr);
    metaRow(u"alternate_email"_s, u"Matrix ID"_s, userId,
            copyButton(userId, u"Sao chép Matrix ID"_s, u"Đã sao chép Matrix ID: "_s + userId));
}

} // namespace zv
