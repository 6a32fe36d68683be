#include "features/security_setup/screens/recovery_key_display_screen.h"

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/router/router.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kMask = u"••••-••••-••••-••••-••••-••••-••••-••••"_s;

SecurityDialog* shareConfirmDialog(QWidget* parent)
{
    auto* dialog = new SecurityDialog(u"Chia sẻ Khóa Khôi phục?"_s, security_glyph::warning, true, parent);
    dialog->setObjectName(u"share-recovery-key"_s);
    dialog->addText(u"Khóa khôi phục là dữ liệu cực kỳ nhạy cảm. Chỉ chia sẻ với chính bạn (ví dụ: lưu vào ứng dụng quản "
                    u"lý mật khẩu an toàn).\n\nBất kỳ ai có khóa này đều có thể giải mã và đọc tin nhắn của bạn."_s);
    dialog->addButton(u"Hủy"_s, 0, SecurityButtonKind::text);
    dialog->addButton(u"Tiếp tục Chia sẻ"_s, 1, SecurityButtonKind::primary, security_glyph::share);
    return dialog;
}

// Writes the text to a file only its owner can read; an existing file is replaced and narrowed to the owner.
bool writeOwnerOnly(const QString& path, const QString& text)
{
    QFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        return false;
    if (!file.setPermissions(ownerOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

// One way of keeping the key, with its verdict.
class StorageOption : public QWidget
{
public:
    StorageOption(char16_t glyph, const QString& title, const QString& description, bool recommended, QWidget* parent)
        : QWidget(parent)
        , glyph_(glyph)
        , title_(title)
        , description_(description)
        , recommended_(recommended)
    {
        setFixedHeight(64);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        const QColor verdict = recommended_ ? AccountColors::success(theme) : AccountColors::error(theme);
        QColor fill = verdict;
        fill.setAlphaF(0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        drawMaterialGlyph(painter, QRectF(14, 18, 28, 28), glyph_, AppColors::primaryOf(theme), 24);
        const QFont titleFont = WidgetTheme::font(600, 14);
        const QFont bodyFont = WidgetTheme::font(400, 12);
        painter.setFont(titleFont);
        painter.setPen(theme.text);
        painter.drawText(QRect(56, 12, width() - 100, 20), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setFont(bodyFont);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QRect(56, 33, width() - 100, 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(bodyFont).elidedText(description_, Qt::ElideRight, width() - 100));
        drawMaterialGlyph(painter, QRectF(width() - 38, 20, 24, 24),
            recommended_ ? glyph::checkCircle : security_glyph::cancel, verdict, 22);
    }

private:
    char16_t glyph_;
    QString title_;
    QString description_;
    bool recommended_;
};

} // namespace

RecoveryKeyDisplayScreen::RecoveryKeyDisplayScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    setObjectName(u"RecoveryKeyDisplayScreen"_s);
    copiedTimer_.setSingleShot(true);
    connect(&copiedTimer_, &QTimer::timeout, this, [this] {
        copied_ = false;
        refresh();
    });
    pickLocation_ = [this]() {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(window(), u"i-Zentrivo E2EE Recovery Key"_s,
            QDir(folder).filePath(u"i-Zentrivo E2EE Recovery Key.txt"_s), u"Text (*.txt)"_s);
    };
    topBar_ = new AccountTopBar(u"Recovery Key"_s, this);
    connect(topBar_, &AccountTopBar::backRequested, this, &RecoveryKeyDisplayScreen::leave);
    CenteredColumn* page = addAccountPage(this, topBar_, 560);
    body_ = new QStackedWidget(page);
    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addSpacing(120);
    loadingLayout->addWidget(new BusySpinner(32, loading), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    body_->addWidget(loading);
    body_->addWidget(buildContent());
    page->column()->addWidget(body_);
    page->column()->addStretch(1);
    refresh();
    loadRecoveryKey();
}

RecoveryKeyDisplayScreen::~RecoveryKeyDisplayScreen() = default;

QString RecoveryKeyDisplayScreen::shareText(const QString& key)
{
    return u"Khóa khôi phục i-Zentrivo@QVR của tôi:\n"_s + key + u"\n\n(Lưu trữ an toàn, không chia sẻ cho người khác)"_s;
}

QWidget* RecoveryKeyDisplayScreen::buildContent()
{
    auto* content = new QWidget(body_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new IconTile(glyph::vpnKey, 80, 44, 40, content), 0, Qt::AlignHCenter);
    auto* heading = new ThemedLabel(u"Your Recovery Key"_s, 700, 22, ThemedLabel::Role::text, content);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* intro = new ThemedLabel(u"This key can be used to restore access to your encrypted messages. Keep it safe and "
                                  u"never share it with anyone."_s,
        400, 14, ThemedLabel::Role::muted, content);
    intro->setAlignment(Qt::AlignCenter);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* card = new TintedBox(TintedBox::Tone::info, std::nullopt, QString(), QString(), content);
    auto* keyRow = new QHBoxLayout();
    key_ = recoveryKeyLabel(card);
    key_->setObjectName(u"displayed-recovery-key"_s);
    keyRow->addWidget(key_, 1);
    eye_ = new GlyphButton(glyph::visibilityOff, u"Hide key"_s, card);
    connect(eye_, &QAbstractButton::clicked, this, &RecoveryKeyDisplayScreen::toggleKeyVisibility);
    keyRow->addWidget(eye_);
    card->content()->addLayout(keyRow);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    card->content()->addWidget(divider);
    auto* actions = new QHBoxLayout();
    copy_ = new SecurityButton(u"Copy"_s, SecurityButtonKind::text, security_glyph::contentCopy, card);
    connect(copy_, &QPushButton::clicked, this, &RecoveryKeyDisplayScreen::copyToClipboard);
    share_ = new SecurityButton(u"Share"_s, SecurityButtonKind::text, security_glyph::share, card);
    connect(share_, &QPushButton::clicked, this, [this] { shareKey(); });
    actions->addStretch(1);
    actions->addWidget(copy_);
    actions->addStretch(1);
    actions->addWidget(share_);
    actions->addStretch(1);
    card->content()->addLayout(actions);
    column->addWidget(card);

    column->addWidget(new TintedBox(TintedBox::Tone::error, security_glyph::warning, u"Important Security Warning"_s,
        u"• Never share this key with anyone\n• Vanu staff will never ask for this key\n• Anyone with this key can read "
        u"your messages\n• If you lose this key, you may lose access to old messages"_s,
        content));
    column->addWidget(new ThemedLabel(u"How to Store Your Key Safely"_s, 700, 16, ThemedLabel::Role::text, content));
    column->addWidget(buildStorageOption(glyph::password, u"Password Manager"_s, u"Store in your password manager app"_s,
        true, content));
    column->addWidget(buildStorageOption(security_glyph::editNote, u"Written Backup"_s,
        u"Write it down and store in a safe place"_s, true, content));
    column->addWidget(buildStorageOption(security_glyph::cloud, u"Unencrypted Cloud"_s,
        u"Regular cloud storage (Google Drive, iCloud)"_s, false, content));
    column->addWidget(buildStorageOption(glyph::mail, u"Plain Email"_s, u"Sending via unencrypted email"_s, false,
        content));
    auto* done = new SecurityButton(u"Done"_s, SecurityButtonKind::primary, std::nullopt, content);
    connect(done, &QPushButton::clicked, this, &RecoveryKeyDisplayScreen::leave);
    column->addWidget(done);
    return content;
}

QWidget* RecoveryKeyDisplayScreen::buildStorageOption(char16_t glyph, const QString& title, const QString& description,
    bool recommended, QWidget* parent)
{
    return new StorageOption(glyph, title, description, recommended, parent);
}

void RecoveryKeyDisplayScreen::refresh()
{
    body_->setCurrentIndex(loading_ ? 0 : 1);
    if (keyVisible_)
        key_->setText(recoveryKey_.value_or(QString()));
    else
        key_->setText(kMask);
    eye_->setGlyph(keyVisible_ ? glyph::visibilityOff : glyph::visibility);
    eye_->setToolTip(keyVisible_ ? u"Hide key"_s : u"Show key"_s);
    copy_->setLabel(copied_ ? u"Copied!"_s : u"Copy"_s);
    copy_->setGlyph(copied_ ? glyph::check : security_glyph::contentCopy);
    std::optional<QColor> accent;
    if (copied_)
        accent = AccountColors::success(WidgetTheme::of(this));
    copy_->setAccent(accent);
}

QCoro::Task<void> RecoveryKeyDisplayScreen::loadRecoveryKey()
{
    QPointer<RecoveryKeyDisplayScreen> self(this);
    QPointer<E2EENotifier> holder(&providers_.read(e2eeProvider));
    try {
        auto reading = holder->getRecoveryKey();
        std::optional<QString> key = co_await std::move(reading);
        if (!self)
            co_return;
        self->recoveryKey_ = std::move(key);
    } catch (...) {
        const QString text = MatrixAuthNotifier::failureText(std::current_exception());
        if (self)
            showSecuritySnack(self, u"Lỗi tải mã khôi phục: "_s + text, AccountColors::error(WidgetTheme::of(self)));
    }
    if (!self)
        co_return;
    self->loading_ = false;
    self->refresh();
}

void RecoveryKeyDisplayScreen::toggleKeyVisibility()
{
    keyVisible_ = !keyVisible_;
    refresh();
}

void RecoveryKeyDisplayScreen::copyToClipboard()
{
    if (!recoveryKey_)
        return;
    QApplication::clipboard()->setText(*recoveryKey_);
    copied_ = true;
    // The copied mark goes back with the timer, which dies with the screen.
    copiedTimer_.start(kCopiedMs);
    refresh();
    showSecuritySnack(this, u"Đã sao chép khóa khôi phục vào bộ nhớ tạm"_s, std::nullopt, 2000);
}

QCoro::Task<void> RecoveryKeyDisplayScreen::shareKey()
{
    if (!recoveryKey_)
        co_return;
    QPointer<RecoveryKeyDisplayScreen> self(this);
    const QString key = *recoveryKey_;
    SecurityDialog* dialog = shareConfirmDialog(window());
    if (dialogOpened_)
        dialogOpened_(dialog);
    auto asking = SecurityDialog::ask(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    if (!self || answer != 1)
        co_return;
    // No share sheet on this desktop: the text goes to a file the user picks, readable by its owner alone.
    const QString path = self->pickLocation_ ? self->pickLocation_() : QString();
    if (path.isEmpty() || !self)
        co_return;
    if (!writeOwnerOnly(path, shareText(key))) {
        AppLogService::warn(u"Không ghi được khóa khôi phục ra tệp đã chọn"_s, {.tag = u"E2EE"_s});
        showSecuritySnack(self, u"Không lưu được tệp khóa khôi phục"_s, AccountColors::error(WidgetTheme::of(self)));
    }
}

void RecoveryKeyDisplayScreen::leave()
{
    if (router_)
        platform::router::popOrGo(*router_, u"/"_s);
}

} // namespace zv
