#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zv {

class CallButton;

// A fixed sample of the in-call layout, shown at "/calls/active". It is tied to no call: no call manager, no
// media and no Matrix data. Its speaker, camera and microphone controls flip only the screen's own flags; the
// down arrow and the end control run `close`; the person-add button does nothing.
class CallScreen : public QWidget
{
    Q_OBJECT

public:
    CallScreen(bool videoOn, QString callerName, std::function<void()> close, QWidget* parent = nullptr);

    bool isVideoCall() const { return videoOn_; }
    bool isMuted() const { return muted_; }
    bool isSpeakerOn() const { return speakerOn_; }
    bool isVideoEnabled() const { return !isCameraOff_; }

    CallButton* speakerControl() const { return speaker_; }
    CallButton* cameraControl() const { return camera_; }
    CallButton* microphoneControl() const { return microphone_; }
    CallButton* endControl() const { return end_; }
    QToolButton* downButton() const { return down_; }
    QToolButton* addPersonButton() const { return addPerson_; }
    QWidget* previewBox() const { return preview_; }
    QLabel* nameLabel() const { return name_; }

    // A control is active when drawn as a white disc with a dark icon.
    static bool isActive(const CallButton* control);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setVideoEnabled(bool enabled);
    void refreshControls();
    void placePreview();
    void applyTheme();

    bool videoOn_;
    std::function<void()> close_;
    bool muted_ = false;
    bool isCameraOff_ = false;
    bool speakerOn_ = true;
    QImage background_;
    QToolButton* down_ = nullptr;
    QToolButton* addPerson_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* panel_ = nullptr;
    CallButton* speaker_ = nullptr;
    CallButton* camera_ = nullptr;
    CallButton* microphone_ = nullptr;
    CallButton* end_ = nullptr;
    QWidget* preview_ = nullptr;
};

} // namespace zv
