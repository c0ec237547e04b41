#pragma once
// Texts in places made for another font: the size at which they fit.
class XDC;

// The largest font size from `size` down to `minSize` at which every text is at most
// as wide as its place (`widths[i]`, or `width` for all when widths is null); leaves
// that size set on the XDC. Empty texts and a null text always fit.
int FitFontSize(XDC* xdc, const char* const* texts, int count, const int* widths, int width, int size,
                int minSize);
