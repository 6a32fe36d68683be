#include "features/ai_editor/ai_media_editor_screen.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/media/files/media_file_actions.h"
#include "core/media/image_decoding.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/ai_editor/image_crop_overlay.h"
#include "platform/router/router.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/ai_room_picker.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QButtonGroup>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph {
constexpr char16_t autoFix = 0xe663;
constexpr char16_t photoLibrary = 0xe413;
constexpr char16_t restart = 0xf053;
constexpr char16_t rotateRight = 0xe41a;
constexpr char16_t flip = 0xe3e8;
constexpr char16_t cropFree = 0xe3c2;
constexpr char16_t share = 0xe80d;
constexpr char16_t send = 0xe163;
constexpr char16_t camera = 0xe412;
constexpr char16_t cropRotate = 0xe437;
constexpr char16_t tune = 0xe429;
constexpr char16_t photoFilter = 0xe43b;
constexpr char16_t sparkle = 0xe65f;
} // namespace glyph

constexpr int kButtonGlyphSize = 18;

// The longer side of the preview's filtered copy: what a large window shows, without filtering the whole picture.
constexpr int kPreviewEdge = 1280;

QString filterName(ImageFilterPreset preset)
{
    switch (preset) {
    case ImageFilterPreset::none:
        return u"Gốc"_s;
    case ImageFilterPreset::mono:
        return u"Đen trắng"_s;
    case ImageFilterPreset::sepia:
        return u"Cổ điển"_s;
    case ImageFilterPreset::warm:
        return u"Ấm"_s;
    case ImageFilterPreset::cool:
        return u"Lạnh"_s;
    case ImageFilterPreset::vivid:
        return u"Rực rỡ"_s;
    case ImageFilterPreset::fade:
        return u"Nhạt"_s;
    }
    return {};
}

QString errorText(const std::exception& error)
{
    if (const auto* send = dynamic_cast<const MessageSendException*>(&error))
        return send->message();
    return QString::fromUtf8(error.what());
}

// Draws `image` turned by `turns` quarter turns clockwise and then mirrored, stretched over `target`.
void drawTurned(QPainter& painter, const QImage& image, const QRectF& target, int turns, bool mirror)
{
    painter.save();
    painter.translate(target.center());
    if (mirror)
        painter.scale(-1, 1);
    painter.rotate(90.0 * (turns & 3));
    const QSizeF size = (turns & 1) ? QSizeF(target.height(), target.width()) : target.size();
    painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), image);
    painter.restore();
}

// A tile of the filter strip: the whole picture through one preset, cut to a 72 px square, its name under it.
class FilterTile : public QAbstractButton
{
public:
    FilterTile(ImageFilterPreset preset, QWidget* parent) : QAbstractButton(parent), preset_(preset)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(80, 100);
        setText(filterName(preset));
    }
    void setThumbnail(QImage thumbnail)
    {
        thumbnail_ = std::move(thumbnail);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square(4, 2, 72, 72);
        QPainterPath clip;
        clip.addRoundedRect(square, 10, 10);
        painter.save();
        painter.setClipPath(clip);
        if (!thumbnail_.isNull()) {
            const QSizeF size = QSizeF(thumbnail_.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size),
                thumbnail_);
        } else {
            painter.fillRect(square, QColor(127, 127, 127, 60));
        }
        painter.restore();
        const AppThemeData theme = WidgetTheme::of(this);
        if (isChecked()) {
            painter.setPen(QPen(AppColors::primaryOf(theme), 3));
            painter.drawRoundedRect(square.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
        }
        painter.setPen(isChecked() ? AppColors::primaryOf(theme) : AppColors::textPrimary(theme));
        painter.setFont(WidgetTheme::font(isChecked() ? 600 : 400, 12));
        const QRectF label(0, 78, width(), 20);
        painter.drawText(label, Qt::AlignCenter,
            painter.fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }

private:
    ImageFilterPreset preset_;
    QImage thumbnail_;
};

QPushButton* chipButton(const QString& text, QWidget* parent)
{
    auto* chip = new QPushButton(text, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(WidgetTheme::font(500, 13));
    return chip;
}

} // namespace

const std::vector<EditorAspectOption>& editorAspectOptions()
{
    static const std::vector<EditorAspectOption> options{{u"Tự do"_s, std::nullopt}, {u"Gốc"_s, 0.0},
        {u"1:1"_s, 1.0}, {u"4:3"_s, 4.0 / 3}, {u"3:4"_s, 0.75}, {u"16:9"_s, 16.0 / 9}, {u"9:16"_s, 0.5625}};
    return options;
}

// The preview.

EditorPreview::EditorPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"editor-preview"_s);
    setMinimumHeight(160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    overlay_ = new ImageCropOverlay(this);
    overlay_->hide();
}

void EditorPreview::setPicture(const QImage& picture)
{
    picture_ = picture;
    const int edge = std::max(picture.width(), picture.height());
    scaled_ = edge > kPreviewEdge
        ? picture.scaled(picture.size() * (double(kPreviewEdge) / edge), Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : picture;
    scaled_.convertTo(QImage::Format_RGBA8888);
    filtered_ = {};
    filteredFor_.reset();
    update();
}

void EditorPreview::setOverride(std::optional<QImage> picture)
{
    override_ = std::move(picture);
    placeOverlay();
    update();
}

void EditorPreview::setAdjustments(const ImageAdjustments& adjustments, bool showWhole)
{
    adjustments_ = adjustments;
    showWhole_ = showWhole;
    placeOverlay();
    update();
}

void EditorPreview::ensureCopies()
{
    if (!adjustments_.changesColours()) {
        filtered_ = scaled_;
        filteredFor_.reset();
        return;
    }
    const ColorMatrix matrix = adjustments_.colorMatrix();
    if (filteredFor_ && *filteredFor_ == matrix && !filtered_.isNull())
        return;
    filtered_ = scaled_.copy();
    applyColorMatrix(filtered_, matrix);
    filteredFor_ = matrix;
}

QRectF EditorPreview::pictureBox() const
{
    if (picture_.isNull())
        return {};
    const QSizeF oriented = orientedSize(picture_.width(), picture_.height(), adjustments_.quarterTurns);
    const NormalizedCrop crop = adjustments_.crop.clamped();
    const QSizeF shape = showWhole_ ? oriented
                                    : QSizeF(crop.width * oriented.width(), crop.height * oriented.height());
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    const QSizeF fitted = shape.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void EditorPreview::placeOverlay()
{
    overlay_->setVisible(showWhole_ && !picture_.isNull() && !override_);
    if (!overlay_->isVisible())
        return;
    const QRectF box = pictureBox();
    overlay_->setGeometry(box.toRect());
    overlay_->setCrop(adjustments_.crop);
}

void EditorPreview::resizeEvent(QResizeEvent*)
{
    placeOverlay();
}

void EditorPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (override_) {
        const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
        const QSizeF fitted = QSizeF(override_->size()).scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), *override_);
        return;
    }
    if (picture_.isNull())
        return;
    ensureCopies();
    const QRectF box = pictureBox();
    if (showWhole_) {
        drawTurned(painter, filtered_, box, adjustments_.quarterTurns, adjustments_.flipHorizontal);
        return;
    }
    const NormalizedCrop crop = adjustments_.crop.clamped();
    const QRectF whole(box.left() - crop.left * box.width() / crop.width,
        box.top() - crop.top * box.height() / crop.height, box.width() / crop.width, box.height() / crop.height);
    painter.setClipRect(box);
    drawTurned(painter, filtered_, whole, adjustments_.quarterTurns, adjustments_.flipHorizontal);
}

// The screen.

AIMediaEditorScreen::AIMediaEditorScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, AIMediaEditorDependencies dependencies, const QVariant& imageBytes,
    QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , dependencies_(std::move(dependencies))
{
    setObjectName(u"AIMediaEditorScreen"_s);
    build();
    refresh();
    if (imageBytes.typeId() == QMetaType::QByteArray && !imageBytes.toByteArray().isEmpty())
        loadBytes(imageBytes.toByteArray());
}

AIMediaEditorScreen::~AIMediaEditorScreen() = default;

ImageCropOverlay* AIMediaEditorScreen::cropOverlay() const
{
    return preview_->overlay();
}

QString AIMediaEditorScreen::busyText() const
{
    return busyText_.isEmpty() ? u"Đang xử lý..."_s : busyText_;
}

void AIMediaEditorScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pickOther_ = new GlyphButton(glyph::photoLibrary, u"Chọn ảnh khác"_s, this);
    pickOther_->setObjectName(u"editor-pick-other"_s);
    connect(pickOther_, &QAbstractButton::clicked, this, [this] { pickFromLibrary(); });
    reset_ = new GlyphButton(glyph::restart, u"Đặt lại mọi chỉnh sửa"_s, this);
    reset_->setObjectName(u"editor-reset"_s);
    connect(reset_, &QAbstractButton::clicked, this, &AIMediaEditorScreen::reset);
    appBar_ = new VanuAppBar(u"Sửa ảnh AI"_s, {pickOther_, reset_}, this);
    appBar_->setCanGoBack(true);
    connect(appBar_, &VanuAppBar::backRequested, this, [this] {
        if (!router_)
            return;
        if (router_->canPop())
            router_->pop();
        else
            router_->go(u"/ai"_s);
    });
    column->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    // Without a picture.
    empty_ = new QWidget(body_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(32, 24, 32, 24);
    emptyColumn->addStretch(1);
    auto* wand = new QLabel(QString(QChar(glyph::autoFix)), empty_);
    wand->setObjectName(u"editor-empty-icon"_s);
    wand->setFont(iconGlyphFont(72));
    wand->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(wand);
    auto* title = WidgetTheme::plainLabel(u"Chọn một ảnh để bắt đầu"_s, 700, 18, QColor(), empty_);
    title->setObjectName(u"editor-empty-title"_s);
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    auto* text = WidgetTheme::plainLabel(u"Cắt, xoay, chỉnh màu và lọc ảnh ngay trên máy. Có thể nhờ AI viết chú "
                                         u"thích hoặc sửa ảnh theo mô tả."_s,
        400, 14, QColor(), empty_);
    text->setObjectName(u"editor-empty-text"_s);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // A centred wrapped label gets no height for its width from the column: it is given both.
    text->setFixedWidth(420);
    text->setMinimumHeight(text->heightForWidth(420) + 4);
    emptyColumn->addWidget(text, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(16);
    auto* pickRow = new QHBoxLayout;
    pickRow->addStretch(1);
    auto* gallery = new QPushButton(u"Chọn từ thư viện"_s, empty_);
    gallery->setObjectName(u"editor-pick-gallery"_s);
    gallery->setProperty("variant", "primary");
    connect(gallery, &QPushButton::clicked, this, [this] { pickFromLibrary(); });
    auto* camera = new QPushButton(u"Chụp ảnh"_s, empty_);
    camera->setObjectName(u"editor-pick-camera"_s);
    connect(camera, &QPushButton::clicked, this, [this] { takePhoto(); });
    for (QPushButton* button : {gallery, camera}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        button->setFont(WidgetTheme::font(600, 14));
        pickRow->addWidget(button);
        actions_.append(button);
    }
    pickRow->addStretch(1);
    emptyColumn->addLayout(pickRow);
    emptyColumn->addStretch(2);
    body_->addWidget(empty_);

    // With a picture.
    editing_ = new QWidget(body_);
    auto* editColumn = new QVBoxLayout(editing_);
    editColumn->setContentsMargins(0, 0, 0, 8);
    editColumn->setSpacing(8);
    preview_ = new EditorPreview(editing_);
    connect(preview_->overlay(), &ImageCropOverlay::cropChanged, this, [this](const NormalizedCrop& crop) {
        setAdjustments(adjustments_.copyWith({.crop = crop}));
    });
    editColumn->addWidget(preview_, 1);

    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->setSpacing(0);
    tabs_ = new QButtonGroup(this);
    tabs_->setExclusive(true);
    const std::tuple<QString, QString, char16_t> tabNames[] = {{u"Cắt"_s, u"editor-tab-crop"_s, glyph::cropRotate},
        {u"Chỉnh"_s, u"editor-tab-adjust"_s, glyph::tune}, {u"Lọc"_s, u"editor-tab-filter"_s, glyph::photoFilter},
        {u"AI"_s, u"editor-tab-ai"_s, glyph::sparkle}};
    for (int i = 0; i < 4; ++i) {
        auto* tab = new QPushButton(std::get<0>(tabNames[i]), editing_);
        tab->setObjectName(std::get<1>(tabNames[i]));
        glyphs_.append({tab, std::get<2>(tabNames[i])});
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(WidgetTheme::font(600, 13));
        tab->setMinimumHeight(36);
        tabs_->addButton(tab, i);
        tabRow->addWidget(tab, 1);
    }
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { setTool(Tool(id)); });
    editColumn->addLayout(tabRow);

    panels_ = new QStackedWidget;
    panels_->addWidget(buildCropTab());
    panels_->addWidget(buildAdjustTab());
    panels_->addWidget(buildFilterTab());
    panels_->addWidget(buildAiTab());
    panelScroll_ = new QScrollArea(editing_);
    panelScroll_->setWidgetResizable(true);
    panelScroll_->setFrameShape(QFrame::NoFrame);
    panelScroll_->setWidget(panels_);
    editColumn->addWidget(panelScroll_);

    auto* actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(12, 0, 12, 0);
    actionRow->setSpacing(12);
    auto* share = new QPushButton(u"Lưu / Chia sẻ"_s, editing_);
    share->setObjectName(u"editor-share"_s);
    connect(share, &QPushButton::clicked, this, [this] { saveOrShare(); });
    auto* send = new QPushButton(u"Gửi vào chat"_s, editing_);
    send->setObjectName(u"editor-send"_s);
    send->setProperty("variant", "primary");
    connect(send, &QPushButton::clicked, this, [this] { sendToRoom(); });
    const std::pair<QPushButton*, char16_t> bottom[] = {{share, glyph::share}, {send, glyph::send}};
    for (const auto& [button, icon] : bottom) {
        glyphs_.append({button, icon});
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        button->setFont(WidgetTheme::font(600, 14));
        actionRow->addWidget(button, 1);
        actions_.append(button);
    }
    editColumn->addLayout(actionRow);
    body_->addWidget(editing_);

    // The busy layer over the body.
    busyLayer_ = new QWidget(this);
    busyLayer_->setObjectName(u"editor-busy"_s);
    busyLayer_->setAttribute(Qt::WA_StyledBackground);
    busyLayer_->setStyleSheet(u"#editor-busy { background: rgba(0,0,0,97); }"_s);
    auto* busyCentre = new QVBoxLayout(busyLayer_);
    auto* card = new QWidget(busyLayer_);
    card->setObjectName(u"editor-busy-card"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 16, 20, 16);
    cardRow->setSpacing(14);
    cardRow->addWidget(new BusySpinner(24, card));
    busyLabel_ = WidgetTheme::plainLabel(QString(), 500, 14, QColor(), card);
    busyLabel_->setObjectName(u"editor-busy-text"_s);
    cardRow->addWidget(busyLabel_);
    busyCentre->addWidget(card, 0, Qt::AlignCenter);
    busyLayer_->hide();
    applyTheme();
}

QWidget* AIMediaEditorScreen::buildCropTab()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto* group = new QButtonGroup(panel);
    const auto& options = editorAspectOptions();
    for (int i = 0; i < int(options.size()); ++i) {
        QPushButton* chip = chipButton(options[i].label, panel);
        chip->setObjectName(u"editor-aspect-"_s + options[i].label);
        group->addButton(chip, i);
        chips->addWidget(chip);
        aspectChips_.append(chip);
    }
    chips->addStretch(1);
    connect(group, &QButtonGroup::idClicked, this, &AIMediaEditorScreen::chooseAspect);
    column->addLayout(chips);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const std::tuple<QString, QString, char16_t, void (AIMediaEditorScreen::*)()> entries[] = {
        {u"Xoay 90°"_s, u"editor-rotate"_s, glyph::rotateRight, &AIMediaEditorScreen::rotate},
        {u"Lật ngang"_s, u"editor-flip"_s, glyph::flip, &AIMediaEditorScreen::flip},
        {u"Bỏ cắt"_s, u"editor-uncrop"_s, glyph::cropFree, &AIMediaEditorScreen::uncrop}};
    for (const auto& [label, name, icon, action] : entries) {
        auto* button = new QPushButton(label, panel);
        button->setObjectName(name);
        glyphs_.append({button, icon});
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(500, 13));
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
        actions_.append(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* hint = WidgetTheme::plainLabel(u"Kéo khung để di chuyển, kéo góc để đổi kích thước."_s, 400, 12, QColor(),
        panel);
    hint->setObjectName(u"editor-crop-hint"_s);
    column->addWidget(hint);
    return panel;
}

QWidget* AIMediaEditorScreen::buildAdjustTab()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(2);
    const std::pair<QString, QString> rows[] = {{u"Độ sáng"_s, u"brightness"_s}, {u"Tương phản"_s, u"contrast"_s},
        {u"Bão hoà"_s, u"saturation"_s}, {u"Nhiệt độ"_s, u"warmth"_s}};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        auto* label = WidgetTheme::plainLabel(rows[i].first, 500, 13, QColor(), panel);
        label->setMinimumWidth(96);
        row->addWidget(label);
        auto* slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(u"editor-slider-"_s + rows[i].second);
        slider->setRange(-20, 20);
        slider->setSingleStep(1);
        slider->setPageStep(4);
        // The application's style draws a larger handle than the bare slider hints at.
        slider->setMinimumHeight(34);
        row->addWidget(slider, 1);
        auto* value = WidgetTheme::plainLabel(u"0"_s, 600, 13, QColor(), panel);
        value->setObjectName(u"editor-value-"_s + rows[i].second);
        value->setMinimumWidth(36);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        column->addLayout(row);
        sliders_.append(slider);
        sliderValues_.append(value);
        connect(slider, &QSlider::valueChanged, this, [this, i](int steps) {
            const double v = steps * 0.05;
            ImageAdjustments::Changes changes;
            switch (i) {
            case 0:
                changes.brightness = v;
                break;
            case 1:
                changes.contrast = v;
                break;
            case 2:
                changes.saturation = v;
                break;
            default:
                changes.warmth = v;
                break;
            }
            const ImageAdjustments next = adjustments_.copyWith(changes);
            if (!(next == adjustments_))
                setAdjustments(next);
        });
    }
    return panel;
}

QWidget* AIMediaEditorScreen::buildFilterTab()
{
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    auto* group = new QButtonGroup(strip);
    for (ImageFilterPreset preset : kImageFilterPresets) {
        auto* tile = new FilterTile(preset, strip);
        tile->setObjectName(u"editor-filter-"_s + toString(preset).section(u'.', 1));
        group->addButton(tile, int(preset));
        row->addWidget(tile);
        filterTiles_.append(tile);
    }
    row->addStretch(1);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        setAdjustments(adjustments_.copyWith({.filter = ImageFilterPreset(id)}));
    });
    return strip;
}

void AIMediaEditorScreen::refreshFilterStrip()
{
    if (picture_.isNull())
        return;
    // One small copy of the whole picture, uncropped and unturned, filled into the square.
    QImage base = picture_.scaled(QSize(144, 144), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGBA8888);
    for (int i = 0; i < filterTiles_.size(); ++i) {
        QImage tile = base.copy();
        if (kImageFilterPresets[i] != ImageFilterPreset::none)
            applyColorMatrix(tile, presetColorMatrix(kImageFilterPresets[i]));
        static_cast<FilterTile*>(filterTiles_[i])->setThumbnail(std::move(tile));
    }
}

void AIMediaEditorScreen::setAdjustments(const ImageAdjustments& adjustments)
{
    adjustments_ = adjustments;
    refresh();
}

void AIMediaEditorScreen::setTool(Tool tool)
{
    tool_ = tool;
    refresh();
}

void AIMediaEditorScreen::chooseAspect(int index)
{
    if (picture_.isNull() || index < 0 || index >= int(editorAspectOptions().size()))
        return;
    aspect_ = index;
    const std::optional<double> ratio = editorAspectOptions()[index].ratio;
    if (ratio) {
        const QSizeF oriented = orientedSize(picture_.width(), picture_.height(), adjustments_.quarterTurns);
        const double wanted = *ratio == 0 ? oriented.width() / oriented.height() : *ratio;
        adjustments_ = adjustments_.copyWith(
            {.crop = NormalizedCrop::centered(wanted, oriented.width(), oriented.height())});
    }
    refresh();
}

void AIMediaEditorScreen::rotate()
{
    adjustments_ = adjustments_.rotatedClockwise();
    if (editorAspectOptions()[aspect_].ratio)
        aspect_ = 0;
    refresh();
}

void AIMediaEditorScreen::flip()
{
    setAdjustments(adjustments_.flipped());
}

void AIMediaEditorScreen::uncrop()
{
    adjustments_ = adjustments_.copyWith({.crop = NormalizedCrop{}});
    aspect_ = 0;
    refresh();
}

void AIMediaEditorScreen::reset()
{
    adjustments_ = ImageAdjustments::defaults();
    aspect_ = 0;
    refresh();
}

void AIMediaEditorScreen::refresh()
{
    const bool hasPicture = !picture_.isNull();
    body_->setCurrentWidget(hasPicture ? editing_ : empty_);
    pickOther_->setVisible(hasPicture);
    reset_->setVisible(hasPicture);
    pickOther_->setEnabled(!busy_);
    reset_->setEnabled(!busy_ && !adjustments_.isIdentity());
    for (QAbstractButton* action : actions_)
        action->setEnabled(!busy_);
    if (QAbstractButton* tab = tabs_->button(int(tool_)); tab && !tab->isChecked())
        tab->setChecked(true);
    panels_->setCurrentIndex(int(tool_));
    // The stack takes the height of the page shown, not of its tallest page.
    for (int i = 0; i < panels_->count(); ++i)
        panels_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
            i == int(tool_) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    panels_->adjustSize();
    for (int i = 0; i < aspectChips_.size(); ++i)
        aspectChips_[i]->setChecked(i == aspect_);
    const double values[] = {adjustments_.brightness, adjustments_.contrast, adjustments_.saturation,
        adjustments_.warmth};
    for (int i = 0; i < 4; ++i) {
        const int steps = int(std::lround(values[i] / 0.05));
        if (sliders_[i]->value() != steps) {
            const QSignalBlocker quiet(sliders_[i]);
            sliders_[i]->setValue(steps);
        }
        sliderValues_[i]->setText(QString::number(std::lround(100 * values[i])));
        sliders_[i]->setToolTip(sliderValues_[i]->text());
    }
    for (int i = 0; i < filterTiles_.size(); ++i)
        filterTiles_[i]->setChecked(kImageFilterPresets[i] == adjustments_.filter);
    const std::optional<double> ratio = editorAspectOptions()[aspect_].ratio;
    if (hasPicture) {
        const QSizeF oriented = orientedSize(picture_.width(), picture_.height(), adjustments_.quarterTurns);
        const double imageAspect = oriented.width() / oriented.height();
        cropOverlay()->setImageAspect(imageAspect);
        cropOverlay()->setLockedAspect(ratio ? std::optional<double>(*ratio == 0 ? imageAspect : *ratio)
                                             : std::nullopt);
    }
    preview_->setAdjustments(adjustments_, tool_ == Tool::crop);
    std::optional<QImage> shownResult;
    if (tool_ == Tool::ai && aiResult_)
        shownResult = QImage::fromData(*aiResult_);
    if (shownResult && shownResult->isNull())
        shownResult.reset();
    if (shownResult.has_value() != preview_->showsOverride())
        preview_->setOverride(shownResult);
    const int limit = std::max(120, int(height() * (tool_ == Tool::ai ? 0.45 : 0.30)));
    // The AI tab's rows change with its state: it keeps its whole share and scrolls.
    panelScroll_->setFixedHeight(
        tool_ == Tool::ai ? limit : std::min(limit, panels_->currentWidget()->sizeHint().height() + 8));
    busyLayer_->setVisible(busy_);
    busyLabel_->setText(busyText());
    if (busy_) {
        busyLayer_->setGeometry(body_->geometry());
        busyLayer_->raise();
    }
}

void AIMediaEditorScreen::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    const QColor surface = AppColors::surface(theme);
    setStyleSheet(u"QLabel#editor-empty-icon { color: %1; }"
                  u"QLabel#editor-empty-title { color: %2; } QLabel#editor-empty-text, QLabel#editor-crop-hint "
                  u"{ color: %3; }"
                  u"QPushButton { color: %2; background: transparent; border: 1px solid %5; border-radius: 10px; "
                  u"padding: 6px 14px; }"
                  u"QPushButton:checked { color: %1; border-color: %1; background: %6; }"
                  u"QPushButton:disabled { color: %5; }"
                  u"QPushButton[variant=\"primary\"] { color: white; background: %1; border-color: %1; }"
                  u"#editor-busy-card { background: %4; border-radius: 14px; } #editor-busy-text { color: %2; }"
                  u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s.arg(primary.name(),
                      text.name(), secondary.name(), surface.name(), secondary.name(QColor::HexRgb),
                      QColor(primary.red(), primary.green(), primary.blue(), 36).name(QColor::HexArgb)));
    panels_->setStyleSheet(u"QLabel { color: %1; } QLabel#editor-crop-hint { color: %2; }"_s.arg(text.name(),
        secondary.name()));
    // The icons in the colours of their button's text: white on the filled button, the primary colour on a checked
    // tab, the border colour on a disabled button.
    for (const auto& [button, icon] : glyphs_) {
        const bool filled = button->property("variant").toString() == u"primary"_s;
        const QColor ink = filled ? QColor(Qt::white) : text;
        QIcon drawn;
        for (const auto& [mode, state, colour] : {std::tuple{QIcon::Normal, QIcon::Off, ink},
                 std::tuple{QIcon::Normal, QIcon::On, filled ? ink : primary},
                 std::tuple{QIcon::Disabled, QIcon::Off, secondary}, std::tuple{QIcon::Disabled, QIcon::On, secondary}})
            drawn.addPixmap(glyphIcon(icon, colour, kButtonGlyphSize).pixmap(kButtonGlyphSize, kButtonGlyphSize), mode,
                            state);
        button->setIcon(drawn);
        button->setIconSize(QSize(kButtonGlyphSize, kButtonGlyphSize));
    }
}

void AIMediaEditorScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void AIMediaEditorScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void AIMediaEditorScreen::setBusy(bool busy, const QString& text)
{
    busy_ = busy;
    busyText_ = busy ? text : QString();
    rebuildAiTab();
    refresh();
}

void AIMediaEditorScreen::showSnack(const QString& text)
{
    SnackBarOverlay::show(this, text, 4000);
}

QCoro::Task<void> AIMediaEditorScreen::loadBytes(QByteArray bytes)
{
    QPointer<AIMediaEditorScreen> self(this);
    setBusy(true, u"Đang mở ảnh..."_s);
    QString failure;
    QImage decoded;
    try {
        QCoro::Task<QImage> decoding = decodeImageBounded(std::move(bytes));
        decoded = co_await std::move(decoding);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return; // the decoded picture goes with this frame
    if (failure.isEmpty()) {
        picture_ = std::move(decoded);
        adjustments_ = ImageAdjustments::defaults();
        aspect_ = 0;
        caption_.reset();
        aiResult_.reset();
        aiError_.clear();
        preview_->setOverride(std::nullopt);
        preview_->setPicture(picture_);
        refreshFilterStrip();
        rebuildAiTab();
    } else {
        showSnack(u"Không mở được ảnh: "_s + failure);
    }
    setBusy(false);
}

void AIMediaEditorScreen::pickedBytes(std::optional<QByteArray> bytes, const QString& error)
{
    if (!error.isEmpty()) {
        showSnack(u"Không chọn được ảnh: "_s + error);
        return;
    }
    if (bytes)
        loadBytes(std::move(*bytes));
}

QCoro::Task<void> AIMediaEditorScreen::pickFromLibrary()
{
    if (busy_)
        co_return;
    auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!picker || !picker->isAvailable()) {
        showSnack(u"Không chọn được ảnh: "_s + u"Không mở được trình chọn tệp."_s);
        co_return;
    }
    QPointer<AIMediaEditorScreen> self(this);
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.withData = true;
    picker->pickFiles(request, [self](QList<platform::PickedFile> files) {
        if (!self || files.isEmpty())
            return;
        const platform::PickedFile& file = files.first();
        if (!file.bytes)
            self->pickedBytes(std::nullopt, u"Không đọc được tệp "_s + file.name);
        else
            self->pickedBytes(*file.bytes, {});
    });
}

QCoro::Task<void> AIMediaEditorScreen::takePhoto()
{
    if (busy_)
        co_return;
    std::optional<QByteArray> bytes;
    QString error;
    try {
        if (!dependencies_.takePhoto)
            throw std::runtime_error("Không tìm thấy camera trên máy này.");
        bytes = dependencies_.takePhoto(this);
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    pickedBytes(std::move(bytes), error);
}

QCoro::Task<std::optional<RenderedImage>> AIMediaEditorScreen::render()
{
    if (picture_.isNull())
        co_return std::nullopt;
    QPointer<AIMediaEditorScreen> self(this);
    setBusy(true, u"Đang xử lý ảnh..."_s);
    std::optional<RenderedImage> rendered;
    try {
        const QImage picture = picture_;
        const ImageAdjustments adjustments = adjustments_;
        QCoro::Task<RenderedImage> rendering = renderAdjustedJpeg(picture, adjustments, 90);
        rendered = co_await std::move(rendering);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[AI editor] render failed: "_s + QString::fromUtf8(error.what());
    }
    if (self)
        setBusy(false);
    co_return rendered;
}

QCoro::Task<bool> AIMediaEditorScreen::askYesNo(QString name, QString title, QString text, QString yesText)
{
    QPointer<AIMediaEditorScreen> self(this);
    const AlertFrame frame = makeAlertFrame(this, name);
    QDialog* dialog = frame.dialog;
    QVBoxLayout* column = frame.column;
    const AppThemeData theme = WidgetTheme::of(this);
    auto* heading = WidgetTheme::plainLabel(title, 700, 18, AppColors::textPrimary(theme), dialog);
    heading->setObjectName(name + u"-title"_s);
    column->addWidget(heading);
    auto* body = WidgetTheme::plainLabel(text, 400, 14, AppColors::textSecondary(theme), dialog);
    body->setObjectName(name + u"-text"_s);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(u"Huỷ"_s, dialog);
    cancel->setObjectName(name + u"-cancel"_s);
    auto* yes = new QPushButton(yesText, dialog);
    yes->setObjectName(name + u"-yes"_s);
    for (QPushButton* button : {cancel, yes}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(600, 14));
        button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; }"
                              u"QPushButton:hover { background: rgba(127,127,127,0.12); }"_s.arg(
                                  AppColors::primaryOf(theme).name()));
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<QDialog> guard = dialog;
    presentInWindow(dialog, this, true);
    const auto result = co_await qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
    if (guard)
        guard->deleteLater();
    co_return result && *result == QDialog::Accepted && self;
}

QCoro::Task<bool> AIMediaEditorScreen::confirmSend(QString roomName, QString caption)
{
    const QString ending = caption.isEmpty() ? u"."_s : u" kèm chú thích:\n\n"_s + caption;
    return askYesNo(u"editor-send-confirm"_s, u"Gửi ảnh?"_s, u"Gửi ảnh đã sửa vào \""_s + roomName + u"\""_s + ending,
        u"Gửi"_s);
}

QCoro::Task<void> AIMediaEditorScreen::sendToRoom()
{
    if (busy_ || picture_.isNull())
        co_return;
    QPointer<AIMediaEditorScreen> self(this);
    MatrixRoomService* rooms = nullptr;
    try {
        rooms = providers_.read(matrixRoomServiceProvider);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[AI editor] "_s + QString::fromUtf8(error.what());
    }
    auto picking = showAIRoomPicker(this, rooms, u"Gửi ảnh vào cuộc trò chuyện"_s);
    const std::optional<RoomInfo> room = co_await std::move(picking);
    if (!self || !room)
        co_return;
    const QString caption = caption_ ? caption_->caption : QString();
    const QString roomName = room->name;
    QCoro::Task<bool> asking = confirmSend(roomName, caption);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    QCoro::Task<std::optional<RenderedImage>> rendering = render();
    const std::optional<RenderedImage> rendered = co_await std::move(rendering);
    if (!self || !rendered)
        co_return;
    setBusy(true, u"Đang gửi ảnh..."_s);
    QString failure;
    try {
        if (!dependencies_.sendImage)
            throw MessageSendException::roomNotFoundShort();
        std::optional<QString> sentCaption;
        if (!caption.isEmpty())
            sentCaption = caption;
        const QString fileName = u"anh_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch());
        QCoro::Task<QString> sending = dependencies_.sendImage(rendered->bytes, sentCaption, fileName,
            u"image/jpeg"_s, room->roomId, rendered->width, rendered->height);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        failure = errorText(error);
        if (failure.isEmpty())
            failure = u"Lỗi không xác định"_s;
    }
    if (!self)
        co_return;
    showSnack(failure.isEmpty() ? u"Đã gửi ảnh vào \""_s + room->name + u"\""_s : u"Gửi ảnh thất bại: "_s + failure);
    setBusy(false);
}

QCoro::Task<void> AIMediaEditorScreen::saveOrShare()
{
    if (busy_ || picture_.isNull())
        co_return;
    QPointer<AIMediaEditorScreen> self(this);
    QCoro::Task<std::optional<RenderedImage>> rendering = render();
    const std::optional<RenderedImage> rendered = co_await std::move(rendering);
    if (!self || !rendered)
        co_return;
    const QString fileName = u"anh_da_sua_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch());
    QCoro::Task<bool> sharing = MediaFileActions::shareDecryptedBytes(rendered->bytes, fileName, u"image/jpeg"_s);
    const bool shared = co_await std::move(sharing);
    if (self && !shared)
        showSnack(u"Không lưu/chia sẻ được ảnh"_s);
}

} // namespace zv
