#pragma once

#include "features/settings/widgets/appearance_view.h"
#include "features/settings/widgets/settings_components.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace zv::settings {

// The 90 × 130 thumbnail of the custom picture: decoded 160 px wide, blurred like the chat, with a green
// check badge; a broken-image icon when the bytes are no picture, a plain image icon when the text does not
// decode.
class WallpaperThumbnail : public QWidget
{
    Q_OBJECT

public:
    enum class Shows { picture, brokenImage, noImage };

    explicit WallpaperThumbnail(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    Shows shows() const { return shows_; }
    QSize decodedSize() const { return picture_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceView view_;
    QString key_;
    QImage picture_;
    QImage shown_;
    double shownBlur_ = -1;
    Shows shows_ = Shows::noImage;
};

// The card of the user's own picture: an invitation to pick one while none is in use; otherwise the
// thumbnail with the opacity and blur sliders, "Đổi ảnh khác" and the delete button.
class CustomWallpaperCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit CustomWallpaperCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);

    bool showsPicture() const;
    QPushButton* pickButton() const { return pickButton_; }
    QPushButton* changeButton() const { return changeButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    QSlider* opacitySlider() const { return opacity_; }
    QSlider* blurSlider() const { return blur_; }
    QString opacityText() const { return opacityValue_->text(); }
    QString blurText() const { return blurValue_->text(); }
    WallpaperThumbnail* thumbnail() const { return thumbnail_; }

    // "85%" for 0.854; "12.0px" for 12.
    static QString opacityLabel(double opacity);
    static QString blurLabel(double blur);

signals:
    void pickRequested();
    void opacityChosen(double opacity);
    void blurChosen(double blur);
    void deleteRequested();

private:
    QWidget* buildEmpty();
    QWidget* buildInUse();

    QWidget* emptyPage_;
    QWidget* inUsePage_;
    // no picture
    QLabel* emptyTile_;
    QLabel* emptyTitle_;
    QLabel* emptyText_;
    QPushButton* pickButton_;
    // picture in use
    QLabel* usedTile_;
    QLabel* usedTitle_;
    QLabel* usedBadge_;
    QLabel* usedText_;
    WallpaperThumbnail* thumbnail_;
    QLabel* opacityTitle_;
    QLabel* opacityValue_;
    QSlider* opacity_;
    QLabel* blurTitle_;
    QLabel* blurValue_;
    QSlider* blur_;
    QPushButton* changeButton_;
    QToolButton* deleteButton_;
    bool refreshing_ = false;
};

// One tile of the preset backgrounds: its fill, its label on a dark strip, a check when selected.
class WallpaperTile : public QAbstractButton
{
    Q_OBJECT

public:
    WallpaperTile(const ChatWallpaperPreset& wallpaper, QWidget* parent = nullptr);

    const ChatWallpaperPreset& wallpaper() const { return wallpaper_; }
    bool isSelectedTile() const { return selected_; }
    void refresh(bool selected, bool dark, const QColor& primary, const QColor& border, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatWallpaperPreset wallpaper_;
    bool selected_ = false;
    bool dark_ = false;
    QColor primary_;
    QColor border_;
    QFont font_;
};

// The preset backgrounds card: the title row ("Dùng mẫu sẵn" while a custom picture is in use) and a grid of
// every preset background, 4 columns, 10 px apart, tiles 0.85 as wide as high.
class WallpaperPresetCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit WallpaperPresetCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    const QList<WallpaperTile*>& tiles() const { return tiles_; }
    QPushButton* usePresetsButton() const { return usePresets_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void wallpaperChosen(const QString& id);
    void usePresetsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();
    double tileWidth(int width) const;

    QLabel* title_;
    QPushButton* usePresets_;
    QWidget* grid_;
    QList<WallpaperTile*> tiles_;
};

} // namespace zv::settings
