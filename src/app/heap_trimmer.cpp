#include "app/heap_trimmer.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace std::chrono_literals;

namespace zv {

namespace {

HeapTrimmer::Allocator systemAllocator()
{
#ifdef __GLIBC__
    return {[] { return std::size_t(mallinfo2().fordblks); }, [] { malloc_trim(0); }};
#else
    return {[] { return std::size_t(0); }, [] {}};
#endif
}

} // namespace

HeapTrimmer::HeapTrimmer(QObject* parent) : HeapTrimmer(2s, systemAllocator(), parent) {}

HeapTrimmer::HeapTrimmer(std::chrono::milliseconds settle, Allocator allocator, QObject* parent)
    : QObject(parent), allocator_(std::move(allocator))
{
    timer_.setSingleShot(true);
    timer_.setInterval(settle);
    connect(&timer_, &QTimer::timeout, this, &HeapTrimmer::settled);
}

void HeapTrimmer::poke()
{
    timer_.start();
}

void HeapTrimmer::settled()
{
    if (allocator_.freeBytes() >= kWorthTrimming)
        allocator_.trim();
}

} // namespace zv
