#pragma once

#include "core/services/face/face_tag_service.h"
#include "features/ai_hub/face_agreement.h"
#include "features/ai_hub/face_tag_pages.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class MatrixSessionAccess;
class ThemeChangeWatcher;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The photo handed to a new post.
struct FaceTagPostPhoto
{
    QByteArray bytes;
    QString fileName;
    QString mediaType;
};

// The media type of a picked photo, from its bytes ("image/png", "image/jpeg", "image/heic", "image/webp",
// "image/gif"); for bytes of no known kind, "image/png" when the lower-cased name ends with ".png", else
// "image/jpeg".
QString faceTagPhotoMediaType(const QByteArray& bytes, const QString& fileName);

struct AiTagSuggestionsDependencies
{
    FaceAgreementParties parties;
    FaceSelfieCapture takeSelfie;
    // Opens the post composer with the photo and the mentioned user ids, completing when it closes. None while
    // the composer is not part of the app: the post button is then not shown.
    std::function<QCoro::Task<void>(QWidget* context, FaceTagPostPhoto photo, QStringList mentions)> createPost;
};

// Shows the photo at the available width with a frame on every face found: white while unmatched, green with
// the matched colleague's name below it.
class FaceBoxView final : public QWidget
{
    Q_OBJECT

public:
    FaceBoxView(QImage image, std::vector<FaceSuggestion> suggestions, QStringList labels, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Each face's frame in this widget's pixels at its current width.
    QList<QRectF> frames() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    std::vector<FaceSuggestion> suggestions_;
    QStringList labels_;
};

// The control centre of face tagging at "/ai/tag-suggestions": the status and its actions (enable, enrol,
// renew, sync, withdraw), the suggestions for a picked photo and the hand-over of the photo with its tags to
// a new post. Reaches the server only through the face tagging state holder.
class AiTagSuggestionsScreen final : public QWidget
{
    Q_OBJECT

public:
    AiTagSuggestionsScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        AiTagSuggestionsDependencies dependencies, QWidget* parent = nullptr);
    ~AiTagSuggestionsScreen() override;

    // The picked photo and what was found in it (for the flows and their tests).
    QCoro::Task<void> showPhoto(QByteArray bytes, QString fileName);
    const std::vector<FaceSuggestion>& suggestions() const { return suggestions_; }
    const QStringList& selected() const { return selected_; }
    bool isBusy() const { return busy_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void rebuildBody();
    QWidget* statusCard(const FaceTagState& state, QWidget* parent);
    QWidget* suggestionSection(bool demo, QWidget* parent);
    QPushButton* withdrawButton(QWidget* parent);
    void restyle();

    QCoro::Task<void> guard(QString busyText, std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> runOnService(QString busyText, std::function<QCoro::Task<void>(FaceTagService&)> action);
    QCoro::Task<void> enableFlow();
    QCoro::Task<void> enrolFlow();
    // The enrolment page, then enabling with its templates under `busyText`.
    QCoro::Task<void> enrolAndEnable(QString busyText);
    QCoro::Task<void> renewFlow();
    QCoro::Task<void> withdrawFlow();
    QCoro::Task<void> readAgreement();
    QCoro::Task<void> pickPhoto();
    QCoro::Task<void> createPost();
    void clearPhoto();
    void setBusy(bool busy, const QString& text = {});
    void toggleSelection(const QString& userId, bool selected);
    QString labelOf(const QString& userId) const;
    FaceTagService* service() const;
    std::optional<FaceTagState> currentState() const;
    QString engineUnavailableReason() const;

    platform::state::ProviderContainer& providers_;
    platform::router::Router* router_;
    AiTagSuggestionsDependencies dependencies_;

    bool busy_ = false;
    QString busyText_;
    QString error_;
    QByteArray photoBytes_;
    QString photoName_ = QStringLiteral("anh.jpg");
    QImage photo_;
    std::vector<FaceSuggestion> suggestions_;
    QStringList selected_;
    bool demoPhoto_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* overlay_ = nullptr;
    QLabel* overlayText_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
