#pragma once

#include <QStringList>
#include <QtGlobal>

namespace zv::test {

// Collects what the code under test prints to the debug console while it lives.
class MessageCapture
{
public:
    MessageCapture() : previous_(qInstallMessageHandler(&MessageCapture::handle)) { current() = this; }
    ~MessageCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& line) const { return lines_.contains(line); }

private:
    static MessageCapture*& current()
    {
        static MessageCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current())
            current()->lines_.append(message);
    }

    QtMessageHandler previous_;
    QStringList lines_;
};

} // namespace zv::test
