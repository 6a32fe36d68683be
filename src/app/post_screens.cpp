#include "app/post_screens.h"

#include "app/feed_screens.h"
#include "app/screen_page_overlay.h"
#include "app/screen_registry.h"
#include "features/social/post_detail/post_comments_screen.h"
#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/post_detail/post_list_screens.h"
#include "features/social/post_detail/post_media_viewer_screen.h"
#include "features/social/stories/story_services.h"
#include "platform/router/router.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::optional<QString> optionalText(const QVariantMap& arguments, const QString& key)
{
    const QString value = arguments.value(key).toString();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// What every reading screen is built with. A screen shown as a page over another one has that page's back bar,
// so it gets no back button of its own.
PostScreenDependencies dependenciesFor(const ScreenRegistry* registry, const ScreenContext& context,
    const QString& screen)
{
    platform::state::ProviderContainer* providers = &context.providers;
    QPointer<platform::router::Router> router = context.router;
    std::function<void()> pop;
    if (router && context.route.location != u"/"_s + screen) {
        pop = [router] {
            if (router)
                router->pop();
        };
    }
    return PostScreenDependencies{
        .providers = context.providers,
        .router = context.router,
        .services = std::make_shared<SessionPostReadingServices>(),
        .fetchPicture = feedPictureFetch(),
        .canOpen = [registry](const QString& name) { return registry->contains(name); },
        .openScreen = [registry, providers, router](QWidget* from, const QString& name, const QVariantMap& arguments) {
            ScreenPageOverlay::show(from, *registry, *providers, router.data(), name, arguments);
        },
        .pop = std::move(pop),
        .nowMs = {},
        .videos = installedStoryServices(),
    };
}

} // namespace

void registerPostScreens(ScreenRegistry& screens)
{
    const ScreenRegistry* registry = &screens;
    screens.registerScreen(u"PostDetailScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        return new PostDetailScreen(dependenciesFor(registry, context, u"PostDetailScreen"_s),
            context.arguments.value(u"postId"_s).toString(), optionalText(context.arguments, u"commentId"_s),
            optionalText(context.arguments, u"roomId"_s));
    });
    screens.registerScreen(u"PostCommentsScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        return new PostCommentsScreen(dependenciesFor(registry, context, u"PostCommentsScreen"_s),
            context.arguments.value(u"postId"_s).toString());
    });
    screens.registerScreen(u"PostLikesScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        std::optional<PostDto> post;
        const QVariant extra = context.arguments.value(u"post"_s);
        if (extra.canConvert<PostDto>() && extra.metaType() == QMetaType::fromType<PostDto>())
            post = extra.value<PostDto>();
        return new PostLikesScreen(dependenciesFor(registry, context, u"PostLikesScreen"_s),
            context.arguments.value(u"postId"_s).toString(), post);
    });
    screens.registerScreen(u"PostMediaViewerScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        return new PostMediaViewerScreen(dependenciesFor(registry, context, u"PostMediaViewerScreen"_s),
            context.arguments.value(u"postId"_s).toString(), context.arguments.value(u"initialIndex"_s).toInt());
    });
    screens.registerScreen(u"SavedPostsScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        return new SavedPostsScreen(dependenciesFor(registry, context, u"SavedPostsScreen"_s));
    });
}

} // namespace zv
