#pragma once

// The framework names Windows fonts ("宋体", "楷体_GB2312", "Arial", ...). Debian has
// none of them: this maps every such name to an installed font with Chinese glyphs,
// so texts never render as empty boxes. Idempotent; every framework control calls it.
void KxEnsureFontSubstitutions();
