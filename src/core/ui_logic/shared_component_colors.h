#pragma once

#include <QColor>

// The fixed colours of the shared components (message body, pills, tables, toast, badges, avatar marks). The
// colours that follow the user's preset or accent come from AppColors; these depend on brightness alone.
namespace zv::component_colors {

inline QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

inline QColor pick(bool dark, QRgb darkValue, QRgb lightValue)
{
    return rgba(dark ? darkValue : lightValue);
}

// Text and icons on a coloured fill (initials, filled buttons, toast, snack bar) and the logo tile.
inline QColor onFill() { return rgba(0xFFFFFFFF); }
inline QColor logoTile() { return rgba(0xFFFFFFFF); }

// Shadows: black at the given alpha (0 to 255).
inline QColor shadow(int alpha) { return QColor(0, 0, 0, alpha); }

// Message body.
inline QColor bodyText(bool dark) { return pick(dark, 0xFFF1F5F9, 0xFF0F172A); }
inline QColor darkLink() { return rgba(0xFF93C5FD); }
inline QColor quoteMarkerDark() { return rgba(0xFF3B82F6); }
inline QColor bulletDark() { return rgba(0xFF60A5FA); }
inline QColor ruleLine(bool dark) { return pick(dark, 0x3DFFFFFF, 0xFFE0E0E0); }
inline QColor heading(bool dark) { return pick(dark, 0xFF93C5FD, 0xFF003366); }
inline QColor code(bool dark) { return pick(dark, 0xFFF472B6, 0xFFC026D3); }
inline QColor codeBackground(bool dark) { return pick(dark, 0x1AFFFFFF, 0xFFF1F5F9); }

// Tables of message bodies.
inline QColor tableHeaderText(bool dark) { return pick(dark, 0xFFFFFFFF, 0xFF0F172A); }
inline QColor tableHeaderFill(bool dark) { return pick(dark, 0xFF1E293B, 0xFFF1F5F9); }
inline QColor tableEvenRow(bool dark) { return pick(dark, 0xFF0F172A, 0xFFFFFFFF); }
inline QColor tableOddRow(bool dark) { return pick(dark, 0x05FFFFFF, 0xFFF8FAFC); }
inline QColor tableInnerLine(bool dark) { return pick(dark, 0xFF334155, 0xFFE2E8F0); }
inline QColor tableBorder(bool dark) { return pick(dark, 0xFF334155, 0xFFCBD5E1); }

// Search highlight.
inline QColor highlightText(bool dark) { return pick(dark, 0xFFFFF3C4, 0xFF493200); }
inline QColor highlightBackground(bool dark) { return pick(dark, 0xFF66501D, 0xFFFFE7A3); }

// Mention pills: groups in amber, people in the accent (light) or blue (dark).
inline QColor groupPillFill(bool dark) { return dark ? QColor(0xF5, 0x9E, 0x0B, 71) : QColor(0xF5, 0x9E, 0x0B, 41); }
inline QColor groupPillBorder(bool dark) { return dark ? QColor(0xF5, 0x9E, 0x0B, 153) : rgba(0xFFFBBF24); }
inline QColor groupPillContent(bool dark) { return pick(dark, 0xFFFDE68A, 0xFFB45309); }
inline QColor personPillFillDark() { return QColor(0x3B, 0x82, 0xF6, 71); }
inline QColor personPillBorder(bool dark) { return dark ? QColor(0x3B, 0x82, 0xF6, 102) : rgba(0xFF93C5FD); }
inline QColor personPillContentDark() { return rgba(0xFF93C5FD); }

// Toast.
inline QColor toastBackground(bool dark) { return pick(dark, 0xFF1E293B, 0xFF0F172A); }
inline QColor toastBorder(bool dark) { return pick(dark, 0x1FFFFFFF, 0xFF334155); }
inline QColor toastContent() { return onFill(); }

// Error snack bar.
inline QColor errorSnackbarBackground() { return rgba(0xFFD32F2F); }

// Buttons and bars.
inline QColor secondaryButton() { return rgba(0xFF1C2E24); }
inline QColor disabledButtonContent() { return rgba(0xB3FFFFFF); }
inline QColor appBarBackground(bool dark) { return pick(dark, 0xFF1C2E24, 0xFFFFFFFF); }
inline QColor appBarTitle(bool dark) { return pick(dark, 0xFFFFFFFF, 0xFF1E293B); }

// Loading placeholders and cards.
inline QColor shimmer() { return rgba(0xFFFFFFFF); }
inline QColor skeletonCard(bool dark) { return pick(dark, 0xFF1E293B, 0xFFFFFFFF); }

// Status labels.
inline QColor peerBadgeContent(bool dark) { return pick(dark, 0xFFFECACA, 0xFFB91C1C); }
inline QColor peerBadgeBorder(bool dark) { return pick(dark, 0xFF991B1B, 0xFFFCA5A5); }
inline QColor peerBadgeBackground(bool dark) { return pick(dark, 0xFF450A0A, 0xFFFEF2F2); }
inline QColor senderBadgeBackground(bool dark, bool alert)
{
    return alert ? pick(dark, 0xFF450A0A, 0xFFFEF2F2) : pick(dark, 0xFF1E293B, 0xFFF1F5F9);
}
inline QColor senderBadgeBorder(bool dark, bool alert)
{
    return alert ? pick(dark, 0xFF991B1B, 0xFFFCA5A5) : pick(dark, 0x3DFFFFFF, 0xFFCBD5E1);
}
inline QColor senderBadgeText(bool dark, bool alert)
{
    return alert ? pick(dark, 0xFFFCA5A5, 0xFFDC2626) : pick(dark, 0x99FFFFFF, 0xFF64748B);
}
inline QColor membershipBanned() { return rgba(0xFFDC2626); }
inline QColor membershipLeft() { return rgba(0xFF64748B); }
inline QColor membershipInvited() { return rgba(0xFFD97706); }

// Presence dots.
inline QColor presenceOnline() { return rgba(0xFF22C55E); }
inline QColor presenceAway() { return rgba(0xFFF59E0B); }
inline QColor presenceOffline() { return rgba(0xFF64748B); }

// The marker of an account that is not active, over its avatar.
inline QColor unavailableMarkerFill(bool dark) { return pick(dark, 0xFF7F1D1D, 0xFFFEF2F2); }
inline QColor unavailableMarkerIcon(bool dark) { return pick(dark, 0xFFFECACA, 0xFFB91C1C); }

} // namespace zv::component_colors
