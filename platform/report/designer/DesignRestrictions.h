#pragma once
// What a host may forbid in the report designer as a whole (the document's
// restrictions). Objects carry their own restrictions (ViewRestriction, the view's
// Restrictions property).

namespace kx {

namespace DesignerRestriction {
inline constexpr int DontEditObj = 1;      // no property, text or geometry changes of objects
inline constexpr int DontCreateObj = 2;    // no new objects or bands, no paste
inline constexpr int DontDeletePage = 4;
inline constexpr int DontCreatePage = 8;
inline constexpr int DontEditPage = 16;    // no changes of the page's paper and margins
inline constexpr int DontCreateReport = 32;
inline constexpr int DontLoadReport = 64;
inline constexpr int DontSaveReport = 128;
} // namespace DesignerRestriction

} // namespace kx
