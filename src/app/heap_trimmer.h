#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>

namespace zv {

// Gives the memory that a large sync left free back to the system. Processing the first sync of a large account
// (a thousand rooms) peaks at tens of megabytes of parsed answer that the allocator keeps once freed, so the
// process would go on holding its peak. Each change of the room list pokes the trimmer; once the changes have
// paused it asks the allocator how much it holds free and trims when that is worth a trim (a trim walks the
// whole heap).
class HeapTrimmer : public QObject
{
    Q_OBJECT

public:
    // What the trimmer asks of the allocator: by default glibc's (nothing is trimmed elsewhere).
    struct Allocator
    {
        std::function<std::size_t()> freeBytes;
        std::function<void()> trim;
    };
    static constexpr std::size_t kWorthTrimming = 8 * 1024 * 1024;

    explicit HeapTrimmer(QObject* parent = nullptr);
    HeapTrimmer(std::chrono::milliseconds settle, Allocator allocator, QObject* parent = nullptr);

    void poke();

private:
    void settled();

    Allocator allocator_;
    QTimer timer_;
};

} // namespace zv
