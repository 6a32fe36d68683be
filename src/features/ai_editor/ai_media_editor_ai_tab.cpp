// The editor's AI tab: a caption and alt text from the user's language model, and an edit of the picture by the
// user's own OpenAI or Gemini image model, each sending a reduced copy only after consent (once per screen).
#include "features/ai_editor/ai_media_editor_screen.h"

#include "core/ai/ai_chat_messages.h"
#include "core/theme/app_colors.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr QRgb kErrorRed = 0xFFEF4444;
constexpr char16_t kCopyGlyph = 0xe14d;

QString vendorDisplayName(AIImageEditVendor vendor)
{
    return vendor == AIImageEditVendor::openai ? u"OpenAI GPT Image"_s : u"Google Gemini (Nano Banana)"_s;
}

QString defaultModel(AIImageEditVendor vendor)
{
    return vendor == AIImageEditVendor::openai ? AIImageEditService::kOpenAiDefaultModel
                                               : AIImageEditService::kGeminiDefaultModel;
}

QStringList modelChips(AIImageEditVendor vendor)
{
    if (vendor == AIImageEditVendor::gemini)
        return {u"gemini-nano-banana-2.1"_s, u"gemini-3.1-flash-lite-image"_s, u"gemini-3-pro-image"_s};
    return {u"gpt-image-2.5-flare"_s, u"gpt-image-2.5-sunburst"_s, u"gpt-image-2"_s};
}

QString failureText(const std::exception& error)
{
    if (const auto* edit = dynamic_cast<const AIImageEditException*>(&error))
        return edit->message();
    QString text = QString::fromUtf8(error.what());
    if (text.startsWith(u"Exception: "_s))
        text.remove(0, 11);
    return text;
}

} // namespace

AIConfig AIMediaEditorScreen::currentAiConfig() const
{
    try {
        return providers_.read(aiConfigProvider).value();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[AI editor] "_s + QString::fromUtf8(error.what());
        return AIConfig{};
    }
}

std::vector<AIImageEditTarget> AIMediaEditorScreen::aiTargets() const
{
    return AIImageEditTarget::fromConfig(currentAiConfig());
}

std::optional<AIImageEditTarget> AIMediaEditorScreen::targetInUse() const
{
    const std::vector<AIImageEditTarget> targets = aiTargets();
    if (chosenTarget_)
        for (const AIImageEditTarget& target : targets)
            if (target == *chosenTarget_)
                return target;
    if (targets.empty())
        return std::nullopt;
    return targets.front();
}

void AIMediaEditorScreen::chooseTarget(int index)
{
    const std::vector<AIImageEditTarget> targets = aiTargets();
    if (index < 0 || index >= int(targets.size()))
        return;
    chosenTarget_ = targets[index];
    modelField_->clear();
    rebuildAiTab();
}

QWidget* AIMediaEditorScreen::buildAiTab()
{
    aiPanel_ = new QWidget;
    aiPanel_->setObjectName(u"editor-ai-tab"_s);
    aiColumn_ = new QVBoxLayout(aiPanel_);
    aiColumn_->setContentsMargins(12, 4, 12, 8);
    aiColumn_->setSpacing(8);
    modelField_ = new QLineEdit(aiPanel_);
    modelField_->setObjectName(u"editor-ai-model"_s);
    promptField_ = new QPlainTextEdit(aiPanel_);
    promptField_->setObjectName(u"editor-ai-prompt"_s);
    promptField_->setPlaceholderText(u"Ví dụ: đổi phông nền thành văn phòng sáng sủa, giữ nguyên người"_s);
    const int line = promptField_->fontMetrics().lineSpacing();
    promptField_->setMinimumHeight(2 * line + 16);
    promptField_->setMaximumHeight(4 * line + 16);
    try {
        follows_.push_back(providers_.listen(aiConfigProvider, [this] { rebuildAiTab(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[AI editor] "_s + QString::fromUtf8(error.what());
    }
    rebuildAiTab();
    return aiPanel_;
}

void AIMediaEditorScreen::rebuildAiTab()
{
    if (!aiColumn_)
        return;
    // Everything but the two fields is made again from the state.
    modelField_->setParent(nullptr);
    promptField_->setParent(nullptr);
    // A button may be the one whose click rebuilds the tab: it goes once the click is over, nameless and hidden
    // meanwhile.
    const auto retire = [](QWidget* widget) {
        widget->setObjectName(QString());
        widget->hide();
        widget->deleteLater();
    };
    while (QLayoutItem* item = aiColumn_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            retire(widget);
        else if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (inner->widget())
                    retire(inner->widget());
                delete inner;
            }
        }
        delete item;
    }
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    const auto heading = [&](const QString& caption) {
        aiColumn_->addWidget(WidgetTheme::plainLabel(caption, 700, 14, text, aiPanel_));
    };
    const auto addRow = [&](QWidget* left, QWidget* right = nullptr) {
        auto* row = new QHBoxLayout;
        row->addWidget(left, 1);
        if (right)
            row->addWidget(right);
        aiColumn_->addLayout(row);
    };

    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(WidgetTheme::plainLabel(u"Chú thích & mô tả thay thế"_s, 700, 14, text, aiPanel_), 1);
    auto* captionButton = new QPushButton(caption_ ? u"Viết lại"_s : u"AI viết chú thích"_s, aiPanel_);
    captionButton->setObjectName(u"editor-caption"_s);
    captionButton->setEnabled(!busy_);
    connect(captionButton, &QPushButton::clicked, this, [this] { writeCaption(); });
    captionRow->addWidget(captionButton);
    aiColumn_->addLayout(captionRow);
    if (caption_) {
        const std::pair<QString, QString> lines[] = {{u"Chú thích: "_s, caption_->caption},
            {u"Mô tả thay thế: "_s, caption_->altText}};
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && lines[i].second.isEmpty())
                continue;
            auto* label = new QLabel(aiPanel_);
            label->setObjectName(i == 0 ? u"editor-caption-text"_s : u"editor-alt-text"_s);
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            label->setText(u"<b>%1</b>%2"_s.arg(lines[i].first.toHtmlEscaped(), lines[i].second.toHtmlEscaped()));
            label->setStyleSheet(u"color: %1;"_s.arg(text.name()));
            auto* copy = new GlyphButton(kCopyGlyph, u"Sao chép"_s, aiPanel_, 18);
            copy->setObjectName(i == 0 ? u"editor-copy-caption"_s : u"editor-copy-alt"_s);
            const QString value = lines[i].second;
            connect(copy, &QAbstractButton::clicked, this, [value] { QGuiApplication::clipboard()->setText(value); });
            addRow(label, copy);
        }
    }
    auto* divider = new QFrame(aiPanel_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(secondary.name()));
    aiColumn_->addWidget(divider);
    heading(u"Sửa ảnh bằng AI tạo ảnh"_s);

    const std::vector<AIImageEditTarget> targets = aiTargets();
    const std::optional<AIImageEditTarget> target = targetInUse();
    if (!target) {
        auto* note = WidgetTheme::plainLabel(u"Cần API key riêng của OpenAI hoặc Google Gemini (cấu hình chính hoặc "
                                             u"dự phòng) — AI hệ thống chưa hỗ trợ sửa ảnh."_s,
            400, 13, secondary, aiPanel_);
        note->setObjectName(u"editor-ai-no-target"_s);
        note->setWordWrap(true);
        aiColumn_->addWidget(note);
    } else {
        if (targets.size() == 1) {
            auto* only = WidgetTheme::plainLabel(vendorDisplayName(target->vendor) + u" · "_s + target->label, 500, 13,
                text, aiPanel_);
            only->setObjectName(u"editor-ai-target-line"_s);
            aiColumn_->addWidget(only);
        } else {
            auto* box = new QComboBox(aiPanel_);
            box->setObjectName(u"editor-ai-target"_s);
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            for (const AIImageEditTarget& each : targets)
                box->addItem(vendorDisplayName(each.vendor) + u" · "_s + each.label);
            for (int i = 0; i < int(targets.size()); ++i)
                if (targets[i] == *target)
                    box->setCurrentIndex(i);
            connect(box, &QComboBox::activated, this, &AIMediaEditorScreen::chooseTarget);
            aiColumn_->addWidget(box);
        }
        auto* modelLabel = WidgetTheme::plainLabel(u"Model (để trống = "_s + defaultModel(target->vendor) + u")"_s,
            500, 12, secondary, aiPanel_);
        modelLabel->setObjectName(u"editor-ai-model-label"_s);
        aiColumn_->addWidget(modelLabel);
        modelField_->setParent(aiPanel_);
        aiColumn_->addWidget(modelField_);
        modelField_->show();
        auto* chips = new QHBoxLayout;
        for (const QString& name : modelChips(target->vendor)) {
            auto* chip = new QPushButton(name, aiPanel_);
            chip->setObjectName(u"editor-ai-chip-"_s + name);
            chip->setCursor(Qt::PointingHandCursor);
            connect(chip, &QPushButton::clicked, this, [this, name] { modelField_->setText(name); });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        aiColumn_->addLayout(chips);
        aiColumn_->addWidget(WidgetTheme::plainLabel(u"Mô tả thay đổi"_s, 500, 12, secondary, aiPanel_));
        promptField_->setParent(aiPanel_);
        aiColumn_->addWidget(promptField_);
        promptField_->show();
        auto* editButton = new QPushButton(u"Sửa bằng AI"_s, aiPanel_);
        editButton->setObjectName(u"editor-ai-edit"_s);
        editButton->setProperty("variant", "primary");
        editButton->setEnabled(!busy_);
        connect(editButton, &QPushButton::clicked, this, [this] { editWithAi(); });
        aiColumn_->addWidget(editButton);
        if (aiResult_) {
            auto* adopt = new QPushButton(u"Dùng ảnh này"_s, aiPanel_);
            adopt->setObjectName(u"editor-ai-adopt"_s);
            connect(adopt, &QPushButton::clicked, this, &AIMediaEditorScreen::adoptAiResult);
            auto* drop = new QPushButton(u"Bỏ kết quả"_s, aiPanel_);
            drop->setObjectName(u"editor-ai-drop"_s);
            connect(drop, &QPushButton::clicked, this, &AIMediaEditorScreen::dropAiResult);
            auto* row = new QHBoxLayout;
            row->addWidget(adopt, 1);
            row->addWidget(drop, 1);
            aiColumn_->addLayout(row);
        }
    }
    if (!aiError_.isEmpty()) {
        auto* error = WidgetTheme::plainLabel(aiError_, 500, 13, QColor::fromRgb(kErrorRed), aiPanel_);
        error->setObjectName(u"editor-ai-error"_s);
        error->setWordWrap(true);
        aiColumn_->addWidget(error);
    }
    auto* privacy = WidgetTheme::plainLabel(u"Các chức năng AI chỉ gửi ảnh khi bạn bấm nút và đồng ý. Chỉnh sửa trong "
                                            u"các mục Cắt/Chỉnh/Lọc chạy hoàn toàn trên máy."_s,
        400, 12, secondary, aiPanel_);
    privacy->setWordWrap(true);
    aiColumn_->addWidget(privacy);
    aiColumn_->activate();
    aiPanel_->adjustSize();
    if (tool_ == Tool::ai && panelScroll_)
        refresh();
}

QCoro::Task<bool> AIMediaEditorScreen::consentTo(QString receiver)
{
    if (aiConsent_)
        co_return true;
    QPointer<AIMediaEditorScreen> self(this);
    const QString text = u"Ảnh (đã thu nhỏ) sẽ được gửi tới "_s + receiver
        + u" để xử lý. Nhà cung cấp này nằm ngoài máy chủ của công ty và có chính sách lưu trữ riêng. Đừng gửi ảnh "
          u"chứa thông tin mật, giấy tờ tuỳ thân hoặc khuôn mặt người khác khi họ chưa đồng ý."_s;
    QCoro::Task<bool> asking = askYesNo(u"editor-ai-consent"_s, u"Gửi ảnh cho AI?"_s, text, u"Đồng ý gửi"_s);
    const bool agreed = co_await std::move(asking);
    if (!self)
        co_return false;
    if (agreed)
        aiConsent_ = true;
    co_return agreed;
}

QCoro::Task<std::optional<QByteArray>> AIMediaEditorScreen::pictureForAi()
{
    QPointer<AIMediaEditorScreen> self(this);
    QCoro::Task<std::optional<RenderedImage>> rendering = render();
    const std::optional<RenderedImage> rendered = co_await std::move(rendering);
    if (!self || !rendered)
        co_return std::nullopt;
    try {
        const QByteArray full = rendered->bytes;
        QCoro::Task<QByteArray> reducing = downscaledJpeg(full);
        QByteArray reduced = co_await std::move(reducing);
        if (!self)
            co_return std::nullopt;
        co_return reduced;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[AI editor] "_s + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<void> AIMediaEditorScreen::writeCaption()
{
    if (busy_ || picture_.isNull())
        co_return;
    QPointer<AIMediaEditorScreen> self(this);
    try {
        auto loading = providers_.read(aiConfigProvider).loaded();
        co_await std::move(loading);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[AI editor] "_s + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    const AIConfig config = currentAiConfig();
    const QString receiver = AIProviderExtension::displayName(config.provider);
    QCoro::Task<bool> consenting = consentTo(receiver);
    const bool agreed = co_await std::move(consenting);
    if (!agreed || !self)
        co_return;
    QCoro::Task<std::optional<QByteArray>> preparing = pictureForAi();
    const std::optional<QByteArray> jpeg = co_await std::move(preparing);
    if (!self || !jpeg)
        co_return;
    setBusy(true, u"AI đang xem ảnh..."_s);
    aiError_.clear();
    rebuildAiTab();
    auto note = std::make_shared<QString>();
    const QString asked = AIProviderExtension::displayName(config.provider);
    std::optional<AIImageCaption> written;
    QString failure;
    try {
        auto onFallback = [note, asked](const AIConfig&, const AIConfig& answered) {
            *note = asked + u" không phản hồi — ảnh đã được xử lý bằng "_s
                + AIProviderExtension::displayName(answered.provider) + u"."_s;
        };
        QCoro::Task<AIImageCaption> writing = AIImageCaption::generate(config, *jpeg, onFallback);
        written = co_await std::move(writing);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (written) {
        caption_ = std::move(written);
        if (!note->isEmpty())
            showSnack(u"↪ "_s + *note);
    } else {
        aiError_ = failure;
    }
    setBusy(false);
    rebuildAiTab();
}

QCoro::Task<void> AIMediaEditorScreen::editWithAi()
{
    if (busy_ || picture_.isNull())
        co_return;
    const std::optional<AIImageEditTarget> target = targetInUse();
    if (!target)
        co_return;
    const QString instruction = promptField_->toPlainText().trimmed();
    if (instruction.isEmpty()) {
        aiError_ = u"Hãy mô tả thay đổi bạn muốn."_s;
        rebuildAiTab();
        co_return;
    }
    QPointer<AIMediaEditorScreen> self(this);
    const QString receiver = vendorDisplayName(target->vendor);
    QCoro::Task<bool> consenting = consentTo(receiver);
    const bool agreed = co_await std::move(consenting);
    if (!agreed || !self)
        co_return;
    QCoro::Task<std::optional<QByteArray>> preparing = pictureForAi();
    const std::optional<QByteArray> jpeg = co_await std::move(preparing);
    if (!self || !jpeg)
        co_return;
    setBusy(true, u"AI đang sửa ảnh (có thể mất 1–2 phút)..."_s);
    aiError_.clear();
    aiResult_.reset();
    rebuildAiTab();
    std::optional<QByteArray> edited;
    QString failure;
    try {
        const QString model = modelField_->text();
        QCoro::Task<QByteArray> editing = AIImageEditService::instance().edit(*jpeg, model, instruction, *target);
        edited = co_await std::move(editing);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (edited)
        aiResult_ = std::move(edited);
    else
        aiError_ = failure;
    setBusy(false);
    rebuildAiTab();
}

void AIMediaEditorScreen::adoptAiResult()
{
    if (!aiResult_ || busy_)
        return;
    loadBytes(*aiResult_);
}

void AIMediaEditorScreen::dropAiResult()
{
    aiResult_.reset();
    rebuildAiTab();
    refresh();
}

} // namespace zv
