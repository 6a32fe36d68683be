#pragma once

namespace zv {

// Icons of the shipped icon font by code point, so that they scale and take any colour. Draw them with
// drawIconGlyph (core/theme/icon_glyph.h) or turn them into icons with glyphIcon (shared/widgets/glyph_button.h).
namespace glyph {
inline constexpr char16_t addPhoto = 0xe43e;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowDown = 0xe313;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t backup = 0xe864;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t brightness = 0xe3ab;
inline constexpr char16_t brightnessAuto = 0xe1ab;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t bugReport = 0xe868;
inline constexpr char16_t business = 0xe0af;
inline constexpr char16_t cameraFront = 0xe3b1;
inline constexpr char16_t cameraRear = 0xe3b2;
inline constexpr char16_t chatBubble = 0xe0ca;
inline constexpr char16_t chatBubbleOutline = 0xe0cb;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t cleaningServices = 0xf0ff;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t colorLens = 0xe3b7;
inline constexpr char16_t contactPage = 0xf22e;
inline constexpr char16_t contacts = 0xe0ba;
inline constexpr char16_t darkMode = 0xe51c;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t devices = 0xe1b1;
inline constexpr char16_t dns = 0xe875;
inline constexpr char16_t dynamicFeed = 0xea14;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t explore = 0xe87a;
inline constexpr char16_t flashAuto = 0xe3e5;
inline constexpr char16_t flashOff = 0xe3e6;
inline constexpr char16_t flashOn = 0xe3e7;
inline constexpr char16_t formatSize = 0xe245;
inline constexpr char16_t globe = 0xe80b; // public
inline constexpr char16_t helpOutline = 0xe8fd;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t key = 0xe73c;
inline constexpr char16_t keyboard = 0xe312;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t lightMode = 0xe518;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t lockReset = 0xeade;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t mail = 0xe158;
inline constexpr char16_t markEmailRead = 0xf18c;
inline constexpr char16_t noFlash = 0xf1a6;
inline constexpr char16_t notifications = 0xe7f5;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t password = 0xf042;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t personOutline = 0xe7ff;
inline constexpr char16_t photoLibrary = 0xe413;
inline constexpr char16_t qrCode = 0xef6b;
inline constexpr char16_t radioUnchecked = 0xe836;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t restore = 0xe8b3;
inline constexpr char16_t rocket = 0xeb9b; // rocket_launch
inline constexpr char16_t roundedCorner = 0xe920;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t smartToy = 0xf06c;
inline constexpr char16_t sparkles = 0xe65f; // auto_awesome
inline constexpr char16_t style = 0xe41d;
inline constexpr char16_t switchAccount = 0xe9ed;
inline constexpr char16_t textFields = 0xe262;
inline constexpr char16_t translate = 0xe8e2;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t upload = 0xe2c6;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t vpnKey = 0xe0da; // vpn_key
inline constexpr char16_t wallpaper = 0xe1bc;
} // namespace glyph

} // namespace zv
