// What a shown form shows on the screen, read back from the X server.
#pragma once

class TForm;

// The colour at a point of the form's client area, as 0xRRGGBB.
unsigned PixelAt(const TForm& form, int x, int y);
