#pragma once

#include "features/room_tools/room_tool_page.h"
#include "features/sample_media/sample_pictures.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QTabBar;
class QToolButton;

namespace zv {

namespace platform::router {
class Router;
}

class VanuAppBar;

// Ten sample cards of recalled messages; nothing can be tapped.
class RecalledMessagesScreen : public RoomToolPage
{
    Q_OBJECT

public:
    RecalledMessagesScreen(platform::router::Router* router, SampleMediaSettings settings,
                           SamplePictureLoader loader, QWidget* parent = nullptr);
};

// A menu of group settings whose entries do nothing.
class GroupManagementScreen : public RoomToolPage
{
    Q_OBJECT

public:
    explicit GroupManagementScreen(platform::router::Router* router, QWidget* parent = nullptr);
};

// One sample poll with fixed counts; tapping an option highlights it, nothing is sent.
class GroupPollScreen : public RoomToolPage
{
    Q_OBJECT

public:
    struct Option
    {
        QString label;
        int votes = 0;
    };
    static const QList<Option>& options();
    // votes ÷ total as a whole per-cent, halves away from zero.
    static int sharePercent(int votes, int total);

    explicit GroupPollScreen(platform::router::Router* router, QWidget* parent = nullptr);

    std::optional<int> selected() const { return selected_; }
    void select(int index);
    QWidget* optionBox(int index) const { return boxes_.value(index); }

private:
    void restyle();

    std::optional<int> selected_;
    QList<QWidget*> boxes_;
};

// Sample photos, videos and files of a group in three tabs.
class GroupMediaAlbumScreen : public RoomToolPage
{
    Q_OBJECT

public:
    GroupMediaAlbumScreen(platform::router::Router* router, SampleMediaSettings settings,
                          SamplePictureLoader loader, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }

private:
    QTabBar* tabs_ = nullptr;
};

// Thirty sample cells to choose from; "Xong" closes with the chosen indices in the order chosen.
class MediaPickerScreen : public RoomToolPage
{
    Q_OBJECT

public:
    MediaPickerScreen(platform::router::Router* router, SampleMediaSettings settings, SamplePictureLoader loader,
                      QWidget* parent = nullptr);

    void toggle(int index);
    const QList<int>& chosen() const { return chosen_; }
    QToolButton* doneButton() const { return done_; }
    // The place of cell `index` in the choice order, from 1; none when it is not chosen.
    std::optional<int> badgeOf(int index) const;
    QAbstractButton* cell(int index) const { return cells_.value(index); }

private:
    void refresh();

    QList<int> chosen_;
    QToolButton* done_ = nullptr;
    QList<QAbstractButton*> cells_;
};

// A sample map with two choices: the current location or a live one.
class ShareLocationScreen : public RoomToolPage
{
    Q_OBJECT

public:
    explicit ShareLocationScreen(platform::router::Router* router, QWidget* parent = nullptr);

    QAbstractButton* currentLocationChoice() const { return current_; }
    QAbstractButton* liveLocationChoice() const { return live_; }

private:
    QAbstractButton* current_ = nullptr;
    QAbstractButton* live_ = nullptr;
};

// A sheet of emoji stickers in four tabs; a cell closes with "sticker_<tab>_<cell>".
class StickerPickerScreen : public QWidget
{
    Q_OBJECT

public:
    static const QStringList& emoji();
    static constexpr int kCellsPerTab = 20;

    explicit StickerPickerScreen(platform::router::Router* router, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }
    // The cell `cell` of the tab shown now.
    QAbstractButton* cell(int cell) const;
    void choose(int tab, int cell);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<platform::router::Router> router_;
    QWidget* sheet_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QList<QList<QAbstractButton*>> cells_;
    QList<QWidget*> grids_;
};

} // namespace zv
