#include "app/feed_screens.h"

#include "app/screen_page_overlay.h"
#include "app/screen_registry.h"
#include "app/shell_adapters.h"
#include "app/shell_services.h"
#include "app/social_wall_screens.h"
#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/media_image/image_media_source.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "features/social/screens/feed_screen.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/stories/story_services.h"
#include "features/social/walls/social_directory.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<std::optional<QByteArray>> fetchFeedPicture(QString url)
{
    const std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed();
    std::optional<QString> mxc;
    if (url.startsWith(u"mxc://"_s))
        mxc = url;
    else if (source)
        mxc = source->homeserverMediaMxc(url);
    if (!mxc) {
        // Another host's picture: fetched as the stories fetch theirs, without this account's credentials.
        const std::shared_ptr<StoryServices> web = installedStoryServices();
        if (!web)
            co_return std::nullopt;
        auto fetching = web->fetchMedia(url);
        co_return co_await std::move(fetching);
    }
    if (!source)
        co_return std::nullopt;
    const QString key = *mxc;
    LocalMediaCacheService::Loader loader = [source, key]() { return source->fetchHomeserverMedia(key); };
    auto loading = LocalMediaCacheService::instance().loadWithDeduplication(key, std::move(loader));
    co_return co_await std::move(loading);
}

} // namespace

FeedPictures::Fetch feedPictureFetch()
{
    return [](QString url) { return fetchFeedPicture(std::move(url)); };
}

void registerFeedScreens(ScreenRegistry& screens, ShellServices& services)
{
    const ScreenRegistry* registry = &screens;
    ShellServices* shell = &services;
    screens.registerScreen(u"FeedScreen"_s, [registry, shell](const ScreenContext& context) -> QWidget* {
        platform::state::ProviderContainer* providers = &context.providers;
        QPointer<platform::router::Router> router = context.router;
        // The pages and groups strips, the directory and page creation share one set of services.
        std::shared_ptr<SocialWallServices> walls = appSocialWallServices(context.providers, *registry, *shell,
                                                                          context.router);
        std::shared_ptr<SocialDirectorySource> directory = serviceDirectorySource(walls);
        FeedScreenDependencies dependencies{
            .providers = context.providers,
            .router = context.router,
            .bottomBar = [providers, shell, router](QWidget*) -> QWidget* {
                return createVanuBottomNav(*providers, &shell->bottomNav(), router.data(), 2);
            },
            .fetchPicture = feedPictureFetch(),
            .canOpen = [registry](const QString& screen) { return registry->contains(screen); },
            .openScreen = [registry, providers, router](QWidget* from, const QString& screen,
                                                        const QVariantMap& arguments) {
                ScreenPageOverlay::show(from, *registry, *providers, router.data(), screen, arguments);
            },
            .viewerIdentity = [providers]() -> std::pair<std::optional<QString>, QString> {
                const QString viewer = providers->read(feedProvider).viewerId();
                auto& social = MatrixSocialService::instance();
                const std::optional<QString> name = social.getCachedDisplayName(viewer);
                return {social.getCachedAvatarUrl(viewer),
                        name ? *name : DisplayNameSanitizer::cleanMatrixId(viewer, u"Thành viên"_s)};
            },
            // The stories row and the camera button come with the application's story services.
            .stories = installedStoryServices(),
            .nowMs = {},
            .languageCode = [providers] {
                const L10n* l10n = providers->read(l10nProvider);
                return l10n ? l10n->languageCode() : u"vi"_s;
            },
            .openNotifications = [providers, registry, router](QWidget* from, QWidget* anchor) {
                openSocialNotifications(from, anchor, *providers, *registry, router.data());
            },
            .openDirectory = [walls, directory](QWidget* from, int tab) {
                SocialDirectorySheet::open(from, walls, directory, tab);
            },
            .createPage = [walls, directory](QWidget* from) { CreateSocialPageSheet::open(from, walls, directory); },
            .socialStrip = [walls, directory](QWidget* parent, const QString& strip) -> QWidget* {
                if (strip == u"pages"_s)
                    return new SocialPagesStrip(walls, directory, parent);
                return new JoinedGroupsStrip(walls, directory, parent);
            },
        };
        return new FeedScreen(std::move(dependencies));
    });
    registerSocialWallScreens(screens, services);
}

} // namespace zv
