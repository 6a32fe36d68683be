#pragma once

#include "core/services/face/face_directory_model.h"
#include "features/ai_hub/face_agreement.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class AIMarkdownMessage;
class FaceTagService;
class ThemeChangeWatcher;

// The face-data agreement over the whole window, with its two confirmations: accepting (both ticked) closes
// it with true, "Không đồng ý" or any other way out with false.
class FaceConsentPage final : public QDialog
{
    Q_OBJECT

public:
    FaceConsentPage(const FaceAgreementParties& parties, bool renewal, QWidget* parent = nullptr);

    QSize sizeHint() const override;

private:
    void updateAccept();
    void restyle();

    QCheckBox* sensitive_ = nullptr;
    QCheckBox* agree_ = nullptr;
    QPushButton* decline_ = nullptr;
    QPushButton* accept_ = nullptr;
    AIMarkdownMessage* agreement_ = nullptr;
    QLabel* title_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

// True only when the page closed by accepting.
QCoro::Task<bool> showFaceConsentDialog(QWidget* context, FaceAgreementParties parties, bool renewal = false);

// Takes one photo with the camera (front camera first); none when the user cancelled. Throws with the reason
// when there is no camera or it failed.
using FaceSelfieCapture = std::function<std::optional<QByteArray>(QWidget* parent)>;

// One to five photos of the user's own face, their templates computed on the device: closes with the templates
// once they are computed, or without any when the user leaves.
class FaceEnrolmentPage final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxPhotos = 5;

    FaceEnrolmentPage(FaceTagService& service, FaceSelfieCapture takeSelfie, QWidget* parent = nullptr);
    ~FaceEnrolmentPage() override;

    QSize sizeHint() const override;

    const QList<QByteArray>& photos() const { return photos_; }
    const std::vector<FaceVector>& templates() const { return templates_; }
    // Appends the photos in order, keeping at most kMaxPhotos; files without bytes are skipped.
    void addPhotos(const QList<QByteArray>& photos);
    void removePhoto(int index);

private:
    void build();
    void rebuildThumbnails();
    void updateControls();
    void setError(const QString& text);
    void takeSelfie();
    void pickFromLibrary();
    QCoro::Task<void> compute();
    void restyle();

    FaceTagService& service_;
    FaceSelfieCapture takeSelfie_;
    QList<QByteArray> photos_;
    std::vector<FaceVector> templates_;
    bool computing_ = false;
    QString error_;
    QString unavailable_; // why the engine cannot run here; empty while it can

    QLabel* title_ = nullptr;
    QLabel* instruction_ = nullptr;
    QLabel* chosen_ = nullptr;
    QWidget* thumbnails_ = nullptr;
    QPushButton* selfie_ = nullptr;
    QPushButton* library_ = nullptr;
    QLabel* errorBox_ = nullptr;
    QPushButton* computeButton_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The templates of the photos the user enrolled; none when the page was left without them.
QCoro::Task<std::optional<std::vector<FaceVector>>> showFaceEnrolmentPage(QWidget* context, FaceTagService& service,
    FaceSelfieCapture takeSelfie);

// "Nhận diện khuôn mặt chưa khả dụng trên máy này: " + the reason.
QString faceEngineUnavailableText(const QString& reason);

} // namespace zv
