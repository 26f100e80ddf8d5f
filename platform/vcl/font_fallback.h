// Text in any script for which a font is installed: the toolkit draws each string in one font,
// which shows the characters it lacks as boxes; this draws each run of such characters in an
// installed font that has them, for every widget, and measures text the same way.
#pragma once

using Fl_Font = int;

// Puts the drawing of text on the display through the fallback; once, before the first window
// is drawn.
void InstallFontFallback();

// The toolkit font that draws `codepoint` where `face` lacks it: `face` itself when it has it or
// when no installed font has it.
Fl_Font FallbackFontFor(Fl_Font face, unsigned codepoint);
