// The media file actions with their real parts: decrypted bytes go into the media saver's private share folder
// and through the real share dialog (offscreen), leaving nothing behind unless the file was handed on; opening runs
// a real command; copying puts the right text on the clipboard, for an image only once its bytes are available.
#include "core/media/files/media_file_actions.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media_saver/media_saver.h"
#include "platform/share/share_file_dialog.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

using platform::ShareFileDialog;

// Clicks a button of the share dialog as soon as it shows; remembers the file it named.
struct DialogUser {
    std::function<QPushButton*(ShareFileDialog&)> choose;
    QString sharedPath;
    int shown = 0;

    void watch()
    {
        QTimer::singleShot(10, [this] { act(); });
    }

    void act()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<ShareFileDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            ++shown;
            sharedPath = dialog->findChild<QLabel*>(u"shareFileFolder"_s)->toolTip();
            QTest::mouseClick(choose(*dialog), Qt::LeftButton);
            return;
        }
        watch();
    }
};

class MediaFileActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MediaFileActions::Environment environment;
        environment.shareService = [] { return std::make_shared<platform::DialogShareService>(); };
        environment.toast = [this](QObject* context, const QString& text) { toasts_.append({context, text}); };
        environment.launchUrl = [this](const QUrl& url) {
            launched_.append(url);
            return false;
        };
        previous_ = MediaFileActions::setEnvironment(environment);
        MediaSaver::instance().clearShareCache();
    }

    void TearDown() override
    {
        MediaFileActions::setEnvironment(previous_);
        MediaSaver::instance().clearShareCache();
    }

    QStringList sharedFiles() const
    {
        const QString folder = MediaSaver::instance().shareFolderFor(QString());
        return QDir(folder).entryList(QDir::Files);
    }

    MediaFileActions::Environment previous_;
    QList<QPair<QObject*, QString>> toasts_;
    QList<QUrl> launched_;
};

TEST_F(MediaFileActionsTest, SharedBytesPassThroughThePrivateFolderAndGoUnlessHandedOn)
{
    struct Case {
        const char* name;
        std::function<QPushButton*(ShareFileDialog&)> choose;
        bool kept;
    };
    const std::vector<Case> cases{
        {"closed without a choice", [](ShareFileDialog& d) { return d.closeButton(); }, false},
        {"path copied", [](ShareFileDialog& d) { return d.copyButton(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaSaver::instance().clearShareCache();
        DialogUser user{c.choose, {}, 0};
        user.watch();
        EXPECT_TRUE(runTask(MediaFileActions::shareDecryptedBytes(QByteArray("decrypted picture"), u"../../ảnh:1"_s,
            u"image/png"_s)));
        EXPECT_EQ(user.shown, 1);
        // The sanitised name, in the signed-out user's private folder (no user: its own folder too).
        const QString folder = MediaSaver::instance().shareFolderFor(QString());
        EXPECT_EQ(QFileInfo(user.sharedPath).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_FALSE(QFileInfo(folder).permissions() & others) << "only its owner may enter the share folder";
        if (c.kept) {
            EXPECT_EQ(sharedFiles(), QStringList{u"ảnh_1.png"_s});
            EXPECT_EQ(QApplication::clipboard()->text(), QDir(folder).filePath(u"ảnh_1.png"_s));
        } else {
            EXPECT_TRUE(sharedFiles().isEmpty());
        }
    }
}

TEST_F(MediaFileActionsTest, WhatCannotBeShared)
{
    // Nothing to share: no file, no dialog.
    EXPECT_FALSE(runTask(MediaFileActions::shareDecryptedBytes(QByteArray(), u"a.png"_s)));
    EXPECT_FALSE(QFileInfo::exists(MediaSaver::instance().shareFolderFor(QString())));
    EXPECT_FALSE(runTask(MediaFileActions::shareDecryptedFile(u"a.png"_s, std::nullopt, u"/no/such/file.png"_s)));

    // No share sheet on this machine: false, and the bytes written for it go again.
    MediaFileActions::Environment none;
    none.shareService = [] { return std::shared_ptr<platform::ShareService>(); };
    const auto kept = MediaFileActions::setEnvironment(none);
    EXPECT_FALSE(runTask(MediaFileActions::shareDecryptedBytes(QByteArray("x"), u"a.png"_s)));
    EXPECT_TRUE(sharedFiles().isEmpty());
    MediaFileActions::setEnvironment(kept);

    // An existing file the caller holds stays where it is after the share.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"own.pdf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdf");
    file.close();
    DialogUser user{[](ShareFileDialog& d) { return d.closeButton(); }, {}, 0};
    user.watch();
    EXPECT_TRUE(runTask(MediaFileActions::shareDecryptedFile(u"own.pdf"_s, std::nullopt, path)));
    EXPECT_EQ(user.shown, 1);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(MediaFileActionsTest, OpeningRunsTheCommandOrFallsBackAndNeverForAMissingFile)
{
    QTemporaryDir folder;
    const QString record = folder.filePath(u"ran"_s);
    const QString script = folder.filePath(u"opener.sh"_s);
    const QString file = folder.filePath(u"report.pdf"_s);
    for (const auto& [path, text] : {std::pair{script, u"#!/bin/sh\necho \"$1\" > '%1'\nexit 1\n"_s.arg(record)},
             std::pair{file, u"%PDF"_s}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    MediaFileActions::Environment environment = MediaFileActions::setEnvironment({});
    environment.openCommand = script;
    MediaFileActions::setEnvironment(environment);

    EXPECT_FALSE(runTask(MediaFileActions::openFile(folder.filePath(u"missing.pdf"_s))));
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_FALSE(runTask(MediaFileActions::openFile(file, MediaTargetPlatform::android)));
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_TRUE(launched_.isEmpty());

    // The command fails: the URL launcher is asked, and its "no" is the answer.
    EXPECT_FALSE(runTask(MediaFileActions::openFile(file)));
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_EQ(launched_, QList<QUrl>{QUrl::fromLocalFile(file)});
}

TEST_F(MediaFileActionsTest, CopyingPutsTheRightTextOnTheClipboard)
{
    struct Case {
        const char* name;
        MessageType type;
        std::optional<QString> filename;
        bool inMemory;
        std::optional<QByteArray> fromRoom;
        bool expected;
        QString clipboard;  // empty: untouched
        QString toast;
    };
    const std::vector<Case> cases{
        {"text: its body", MessageType::text, std::nullopt, false, std::nullopt, true, u"nội dung"_s,
            u"📋 Đã sao chép nội dung tin nhắn"_s},
        {"image in memory: its file name", MessageType::image, u"ảnh.png"_s, true, std::nullopt, true, u"ảnh.png"_s,
            u"📋 Đã sao chép tên hình ảnh"_s},
        {"image without a name: its body", MessageType::image, std::nullopt, true, std::nullopt, true, u"nội dung"_s,
            u"📋 Đã sao chép tên hình ảnh"_s},
        {"image from the room service", MessageType::image, u"từ phòng.jpg"_s, false, QByteArray("bytes"), true,
            u"từ phòng.jpg"_s, u"📋 Đã sao chép tên hình ảnh"_s},
        {"image nobody has", MessageType::image, u"mất.jpg"_s, false, std::nullopt, false, QString(),
            u"Không thể lấy dữ liệu hình ảnh để sao chép"_s},
    };
    const QString user = u"@copy:example.org"_s;
    LocalMediaCacheService::setUserIdResolver([user] { return user; });
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toasts_.clear();
        QApplication::clipboard()->setText(u"before"_s);
        TimelineMessage message;
        message.eventId = u"$copy-%1"_s.arg(index++);
        message.type = c.type;
        message.body = u"nội dung"_s;
        message.filename = c.filename;
        if (c.inMemory)
            runTask(LocalMediaCacheService::instance().saveMediaBytes(message.eventId, QByteArray("bytes")));
        MediaFileActions::Environment environment = MediaFileActions::setEnvironment({});
        environment.roomMediaBytes = [&c](QString, TimelineMessage) -> QCoro::Task<std::optional<QByteArray>> {
            return [](std::optional<QByteArray> bytes) -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; }(c.fromRoom);
        };
        MediaFileActions::setEnvironment(environment);
        QObject view;
        EXPECT_EQ(runTask(MediaFileActions::copyMessageToClipboard(&view, message, u"!room:example.org"_s)), c.expected);
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard.isEmpty() ? u"before"_s : c.clipboard);
        ASSERT_EQ(toasts_.size(), 1);
        EXPECT_EQ(toasts_.front().first, &view);
        EXPECT_EQ(toasts_.front().second, c.toast);
    }
    // A view gone before the answer gets no toast.
    toasts_.clear();
    TimelineMessage text;
    text.body = u"x"_s;
    EXPECT_TRUE(runTask(MediaFileActions::copyMessageToClipboard(nullptr, text, QString())));
    EXPECT_TRUE(toasts_.isEmpty());
    LocalMediaCacheService::setUserIdResolver({});
    LocalMediaCacheService::instance().resetMemoryCache();
}

} // namespace
} // namespace zv::test
