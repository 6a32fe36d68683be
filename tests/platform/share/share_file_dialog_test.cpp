// The share dialog as a user meets it: it names the file (as plain text) and its folder, each action hands the
// file on to the right target and closes, closing without one is a dismissal, and the service reports the outcome
// once the dialog has closed. Screenshots in the light and dark themes land under the build's screenshots folder.
#include "platform/share/share_file_dialog.h"

#include "core/theme/app_theme.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

using platform::ShareFileDialog;
using platform::ShareOutcome;

class ShareDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name from another user, with markup that must stay text.
        path_ = folder_.filePath(u"<img src=x>báo cáo quý 3.pdf"_s);
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }

    // What each action was handed.
    struct Received {
        QString opened;
        QString folder;
        QString copied;
    };

    ShareFileDialog::Actions recordInto(Received& received)
    {
        return {[&received](const QString& path) { received.opened = path; },
            [&received](const QString& folder) { received.folder = folder; },
            [&received](const QString& path) { received.copied = path; }};
    }

    QTemporaryDir folder_;
    QString path_;
};

TEST_F(ShareDialogTest, NamesTheFileAsTextAndLooksRightInBothThemes)
{
    for (const bool dark : {false, true}) {
        Received received;
        ShareFileDialog dialog({path_, u"application/pdf"_s, u"<img src=x>báo cáo quý 3.pdf"_s}, recordInto(received));
        dialog.setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const auto* name = dialog.findChild<QLabel*>(u"shareFileName"_s);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(name->text(), u"<img src=x>báo cáo quý 3.pdf"_s);
        EXPECT_EQ(dialog.openButton()->text(), u"Mở bằng ứng dụng"_s);
        EXPECT_EQ(dialog.folderButton()->text(), u"Mở thư mục chứa tệp"_s);
        EXPECT_EQ(dialog.copyButton()->text(), u"Sao chép đường dẫn"_s);
        EXPECT_EQ(dialog.closeButton()->text(), u"Đóng"_s);
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        QTest::qWait(50);
        const QString shot = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + (dark ? u"/share_dialog_dark.png"_s : u"/share_dialog_light.png"_s);
        EXPECT_TRUE(dialog.grab().toImage().save(shot)) << shot.toStdString();
    }
}

TEST_F(ShareDialogTest, EachActionHandsTheFileOnAndCloses)
{
    struct Case {
        const char* name;
        std::function<QPushButton*(ShareFileDialog&)> button;
        ShareOutcome outcome;
        QString opened;
        QString folder;
        QString copied;
    };
    const QString absolute = QFileInfo(path_).absoluteFilePath();
    const QString folder = QFileInfo(path_).absolutePath();
    const std::vector<Case> cases{
        {"open with an application", [](ShareFileDialog& d) { return d.openButton(); }, ShareOutcome::handedOn, absolute, {}, {}},
        {"open the folder", [](ShareFileDialog& d) { return d.folderButton(); }, ShareOutcome::handedOn, {}, folder, {}},
        {"copy the path", [](ShareFileDialog& d) { return d.copyButton(); }, ShareOutcome::handedOn, {}, {}, absolute},
        {"close", [](ShareFileDialog& d) { return d.closeButton(); }, ShareOutcome::dismissed, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Received received;
        ShareFileDialog dialog({path_, u"application/pdf"_s, QString()}, recordInto(received));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(c.button(dialog), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.outcome(), c.outcome);
        EXPECT_EQ(received.opened, c.opened);
        EXPECT_EQ(received.folder, c.folder);
        EXPECT_EQ(received.copied, c.copied);
    }
}

TEST_F(ShareDialogTest, TheServiceAnswersOnceTheDialogHasClosed)
{
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "escape" : "close button");
        platform::DialogShareService service;
        std::vector<ShareOutcome> outcomes;
        service.shareFile({path_, u"application/pdf"_s, QString()}, [&outcomes](ShareOutcome o) { outcomes.push_back(o); });
        ShareFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = qobject_cast<ShareFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* found = qobject_cast<ShareFileDialog*>(widget); found && found->isVisible())
                        dialog = found;
            }
            return dialog != nullptr;
        }));
        EXPECT_TRUE(outcomes.empty()) << "nothing is reported while the dialog is shown";
        const QPointer<ShareFileDialog> shown(dialog);
        if (byEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes.front(), ShareOutcome::dismissed);
        EXPECT_TRUE(waitUntilDeleted(shown));
    }
}

} // namespace
} // namespace zv::test
