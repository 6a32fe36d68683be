#pragma once

namespace zv {

// Sets the decoded-image cache limits once, at start-up.
class WebMemoryCleanerService
{
public:
    static constexpr long long kImageCacheBytes = 80LL * 1024 * 1024;

    static WebMemoryCleanerService& instance();

    // The first call limits the image cache to 150 entries and 80 MiB; later calls do nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }

private:
    WebMemoryCleanerService() = default;

    bool initialized_ = false;
};

} // namespace zv
