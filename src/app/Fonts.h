#pragma once

namespace shouju {

// Maps the Windows font names an office's settings use onto installed CJK
// fonts, so that no text falls back to a font without Chinese glyphs.
void installFontSubstitutions();

// Qt's own buttons and dialogs (是/否, the file dialog) in Chinese: the
// system's Chinese variant when it is one, else simplified Chinese.
void installQtTranslations();

// Everything the program's windows need before the first one opens: the
// fonts, Qt's translations, and that the program ends by its exit action
// alone (a message box closed while the login hides every other window must
// not end it).
void setUpScreens();

} // namespace shouju
