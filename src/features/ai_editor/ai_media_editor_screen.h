#pragma once

#include "core/ai/ai_image_edit_service.h"
#include "features/ai_editor/image_adjustments.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QButtonGroup;
class QLabel;
class QScrollArea;
class QSlider;
class QStackedWidget;

namespace zv {

class EditorPreview;
class GlyphButton;
class ImageCropOverlay;
class VanuAppBar;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// What the editor reaches outside its own folder, handed in by the application.
struct AIMediaEditorDependencies
{
    // Sends a rendered picture into a room; the event id. Throws what the room service throws.
    std::function<QCoro::Task<QString>(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString mimeType, QString roomId, int width, int height)>
        sendImage;
    // Takes one photo with the device's camera: its bytes, none when the user cancelled. Throws
    // std::runtime_error with the text to show when there is no camera or it fails.
    std::function<std::optional<QByteArray>(QWidget* parent)> takePhoto;
};

// A ratio chip of the crop tab: none is free, 0 the picture's own ratio.
struct EditorAspectOption
{
    QString label;
    std::optional<double> ratio;
};
const std::vector<EditorAspectOption>& editorAspectOptions();

// The photo editor: a picture from the library, the camera or the route's bytes, cropped, turned, mirrored, with a
// preset and four colour sliders, all on the device; then sent into a room or shared. Nothing of it is stored.
class AIMediaEditorScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Tool { crop, adjust, filter, ai };

    AIMediaEditorScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        AIMediaEditorDependencies dependencies, const QVariant& imageBytes = {}, QWidget* parent = nullptr);
    ~AIMediaEditorScreen() override;

    const QImage& picture() const { return picture_; }
    const ImageAdjustments& adjustments() const { return adjustments_; }
    Tool tool() const { return tool_; }
    int aspectIndex() const { return aspect_; }
    bool isBusy() const { return busy_; }
    QString busyText() const;
    EditorPreview* preview() const { return preview_; }
    ImageCropOverlay* cropOverlay() const;

    // The edit changed: every control follows.
    void setAdjustments(const ImageAdjustments& adjustments);
    void setTool(Tool tool);
    void chooseAspect(int index);
    void rotate();
    void flip();
    void uncrop();
    void reset();

    QCoro::Task<void> loadBytes(QByteArray bytes);
    QCoro::Task<void> pickFromLibrary();
    QCoro::Task<void> takePhoto();
    QCoro::Task<void> sendToRoom();
    QCoro::Task<void> saveOrShare();

    // The AI tab.
    const std::optional<AIImageCaption>& caption() const { return caption_; }
    const std::optional<QByteArray>& aiResult() const { return aiResult_; }
    const QString& aiError() const { return aiError_; }
    bool hasAiConsent() const { return aiConsent_; }
    // The edit targets of the user's configuration, and the one in use.
    std::vector<AIImageEditTarget> aiTargets() const;
    std::optional<AIImageEditTarget> targetInUse() const;
    void chooseTarget(int index);
    QCoro::Task<void> writeCaption();
    QCoro::Task<void> editWithAi();
    void adoptAiResult();
    void dropAiResult();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildCropTab();
    QWidget* buildAdjustTab();
    QWidget* buildFilterTab();
    void refresh();
    void refreshFilterStrip();
    void applyTheme();
    void setBusy(bool busy, const QString& text = {});
    QCoro::Task<std::optional<RenderedImage>> render();
    QCoro::Task<bool> confirmSend(QString roomName, QString caption);
    void showSnack(const QString& text);
    void pickedBytes(std::optional<QByteArray> bytes, const QString& error);
    QWidget* buildAiTab();
    void rebuildAiTab();
    QCoro::Task<bool> askYesNo(QString name, QString title, QString text, QString yes);
    QCoro::Task<bool> consentTo(QString receiver);
    QCoro::Task<std::optional<QByteArray>> pictureForAi();
    AIConfig currentAiConfig() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    AIMediaEditorDependencies dependencies_;
    QImage picture_;
    ImageAdjustments adjustments_;
    Tool tool_ = Tool::adjust;
    int aspect_ = 0;
    bool busy_ = false;
    QString busyText_;

    VanuAppBar* appBar_ = nullptr;
    GlyphButton* pickOther_ = nullptr;
    GlyphButton* reset_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* editing_ = nullptr;
    EditorPreview* preview_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    QStackedWidget* panels_ = nullptr;
    QScrollArea* panelScroll_ = nullptr;
    QList<QAbstractButton*> aspectChips_;
    QList<QSlider*> sliders_;
    QList<QLabel*> sliderValues_;
    QList<QAbstractButton*> filterTiles_;
    QList<QAbstractButton*> actions_;
    // The buttons that carry an icon of the icon font, drawn again in each theme's colours.
    QList<std::pair<QAbstractButton*, char16_t>> glyphs_;
    bool aiConsent_ = false;
    std::optional<AIImageCaption> caption_;
    std::optional<AIImageEditTarget> chosenTarget_;
    std::optional<QByteArray> aiResult_;
    QString aiError_;
    QWidget* aiPanel_ = nullptr;
    QVBoxLayout* aiColumn_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QPlainTextEdit* promptField_ = nullptr;
    std::vector<platform::state::Subscription> follows_;
    QWidget* busyLayer_ = nullptr;
    QLabel* busyLabel_ = nullptr;
};

// The preview of the working picture with its edit: the colours through the matrix (a preview-sized copy filtered
// once per matrix), turned and mirrored; in the crop tab the whole turned picture under the crop frame, elsewhere
// only the kept part.
class EditorPreview : public QWidget
{
    Q_OBJECT

public:
    explicit EditorPreview(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    // A picture shown as it is, fitted, in place of the edited one (the AI result); none for the edited one.
    void setOverride(std::optional<QImage> picture);
    bool showsOverride() const { return override_.has_value(); }
    void setAdjustments(const ImageAdjustments& adjustments, bool showWhole);
    // Where the picture is drawn now: the turned picture's box in the crop tab, the kept part's box otherwise.
    QRectF pictureBox() const;
    ImageCropOverlay* overlay() const { return overlay_; }
    // The colour-filtered copy drawn now (for the filter's cache: made again only when the matrix changes).
    const QImage& filteredCopy() const { return filtered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOverlay();
    void ensureCopies();

    QImage picture_;
    std::optional<QImage> override_;
    QImage scaled_;
    QImage filtered_;
    std::optional<ColorMatrix> filteredFor_;
    ImageAdjustments adjustments_;
    bool showWhole_ = false;
    ImageCropOverlay* overlay_ = nullptr;
};

} // namespace zv
