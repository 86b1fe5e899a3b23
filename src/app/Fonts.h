#pragma once

namespace shouju {

// Maps the Windows font names an office's settings use onto installed CJK
// fonts, so that no text falls back to a font without Chinese glyphs.
void installFontSubstitutions();

} // namespace shouju
