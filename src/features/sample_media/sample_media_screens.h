#pragma once

#include "features/sample_media/sample_pictures.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zv {

class SamplePictureView;

namespace platform::router {
class Router;
}

// A full-screen viewer of one sample picture, black throughout, with a share action.
class MediaViewerScreen : public QWidget
{
    Q_OBJECT

public:
    static QString caption();

    MediaViewerScreen(platform::router::Router* router, SampleMediaSettings settings, SamplePictureLoader loader,
                      QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }
    QToolButton* shareButton() const { return share_; }
    QToolButton* downloadButton() const { return download_; }
    QToolButton* moreButton() const { return more_; }
    SamplePictureView* picture() const { return picture_; }
    QLabel* captionLabel() const { return caption_; }

private:
    QPointer<platform::router::Router> router_;
    QToolButton* back_ = nullptr;
    QToolButton* share_ = nullptr;
    QToolButton* download_ = nullptr;
    QToolButton* more_ = nullptr;
    SamplePictureView* picture_ = nullptr;
    QLabel* caption_ = nullptr;
};

// A share-to-friends picker over twenty sample rows; nothing is sent.
class MediaShareScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowCount = 20;

    MediaShareScreen(platform::router::Router* router, SampleMediaSettings settings, SamplePictureLoader loader,
                     QWidget* parent = nullptr);

    // The selected rows in the order they were selected.
    QList<int> selected() const { return selected_; }
    QAbstractButton* sendButton() const { return send_; }
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* row(int index) const { return rows_.value(index); }
    // Whether row `index` draws the check badge over its avatar and its title bold.
    bool rowShowsSelection(int index) const;
    static QString sendLabel(qsizetype count);

    // Adds the row when absent, removes it when present.
    void toggle(int index);

private:
    void refresh();

    QPointer<platform::router::Router> router_;
    QList<int> selected_;
    QAbstractButton* send_ = nullptr;
    QLineEdit* search_ = nullptr;
    QList<QAbstractButton*> rows_;
};

// A preview card of a web link with sample contents.
class LinkPreviewScreen : public QWidget
{
    Q_OBJECT

public:
    static QString title();
    static QString description();

    LinkPreviewScreen(QString url, SampleMediaSettings settings, SamplePictureLoader loader,
                      QWidget* parent = nullptr);

    QString url() const { return url_; }
    // The address the URL box shows in full (before it is cut to its width).
    QString shownUrl() const { return shownUrl_; }
    QLabel* urlLabel() const { return urlLabel_; }
    // The one line the URL box draws at its current width.
    QString urlLine() const;
    QAbstractButton* openButton() const { return open_; }

private:
    QString url_;
    QString shownUrl_;
    QLabel* urlLabel_ = nullptr;
    QAbstractButton* open_ = nullptr;
};

// The screens as the route registry mounts them; pictures load over HTTP.
QWidget* createMediaViewerScreen(platform::router::Router* router);
QWidget* createMediaShareScreen(platform::router::Router* router);
QWidget* createLinkPreviewScreen(const QString& url);

} // namespace zv
