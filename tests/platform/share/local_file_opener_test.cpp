// The opener of local files with real commands: the file's absolute path is the command's only argument (a name
// that starts with "-" included), exit code 0 is success, a failing or missing command falls back to the URL
// launcher, a command that keeps running counts as having handed the file on, and a missing file runs nothing.
#include "platform/share/local_file_opener.h"

#include "tests/support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using platform::LocalFileOpener;

class LocalFileOpenerTest : public ::testing::Test
{
protected:
    // A command that writes its arguments, one a line, into the record file, then runs `then`.
    QString command(const QString& then)
    {
        const QString path = folder_.filePath(u"opener.sh"_s);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(u"#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n%2\n"_s.arg(record(), then).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QString record() const { return folder_.filePath(u"arguments.txt"_s); }
    QStringList recordedArguments() const
    {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString makeFile(const QString& name)
    {
        QFile file(folder_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return file.fileName();
    }

    QTemporaryDir folder_;
};

TEST_F(LocalFileOpenerTest, RunsTheCommandWithTheAbsolutePathThenFallsBackToTheUrlLauncher)
{
    struct Case {
        const char* name;
        QString then;           // the command's last line; empty: no command at all
        bool launcherAnswer;
        bool expected;
        bool commandRuns;
        bool launcherAsked;
    };
    const std::vector<Case> cases{
        {"exit 0: opened", u"exit 0"_s, false, true, true, false},
        {"another exit code: the launcher decides (yes)", u"exit 3"_s, true, true, true, true},
        {"another exit code: the launcher decides (no)", u"exit 3"_s, false, false, true, true},
        {"no such command: the launcher", QString(), true, true, false, true},
    };
    const QString file = makeFile(u"report.pdf"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record());
        QList<QUrl> launched;
        LocalFileOpener::Options options;
        options.command = c.then.isEmpty() ? folder_.filePath(u"no-such-opener"_s) : command(c.then);
        options.launchUrl = [&](const QUrl& url) {
            launched.append(url);
            return c.launcherAnswer;
        };
        EXPECT_EQ(runTask(LocalFileOpener::open(file, options)), c.expected);
        if (c.commandRuns)
            EXPECT_EQ(recordedArguments(), QStringList{file});
        else
            EXPECT_TRUE(recordedArguments().isEmpty());
        if (c.launcherAsked)
            EXPECT_EQ(launched, QList<QUrl>{QUrl::fromLocalFile(file)});
        else
            EXPECT_TRUE(launched.isEmpty());
    }
}

TEST_F(LocalFileOpenerTest, ANameLikeAnOptionReachesTheCommandAsAnAbsolutePath)
{
    makeFile(u"-rf"_s);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder_.path());
    LocalFileOpener::Options options;
    options.command = command(u"exit 0"_s);
    const bool opened = runTask(LocalFileOpener::open(u"-rf"_s, options));
    QDir::setCurrent(previous);
    EXPECT_TRUE(opened);
    EXPECT_EQ(recordedArguments(), QStringList{QDir(folder_.path()).absoluteFilePath(u"-rf"_s)});
}

TEST_F(LocalFileOpenerTest, AMissingFileRunsNothingAndACommandThatKeepsRunningHasHandedItOn)
{
    LocalFileOpener::Options options;
    options.command = command(u"exit 0"_s);
    options.launchUrl = [](const QUrl&) { return true; };
    EXPECT_FALSE(runTask(LocalFileOpener::open(folder_.filePath(u"missing.pdf"_s), options)));
    EXPECT_FALSE(runTask(LocalFileOpener::open(QString(), options)));
    EXPECT_TRUE(recordedArguments().isEmpty());

    options.command = command(u"sleep 5"_s);
    options.patience = 200ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(runTask(LocalFileOpener::open(makeFile(u"slow.pdf"_s), options)));
    EXPECT_LT(clock.elapsed(), 3000);
}

} // namespace
} // namespace zv::test
