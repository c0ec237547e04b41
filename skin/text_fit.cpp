/*
 * Finds a font size by measuring texts at ever smaller sizes until all fit.
 */
#include "skin/text_fit.h"

#include "skin/xdc.h"

int FitFontSize(XDC* xdc, const char* const* texts, int count, const int* widths, int width, int size,
                int minSize) {
    if (!xdc) return size;
    for (; size > minSize; --size) {
        xdc->SetFontSize(size);
        bool fits = true;
        for (int i = 0; i < count && fits; ++i)
            if (texts[i] && texts[i][0]) fits = xdc->MeasureText(texts[i]).width <= (widths ? widths[i] : width);
        if (fits) return size;
    }
    // minSize is the floor: it is set and returned without measuring, even if texts overflow.
    xdc->SetFontSize(size);
    return size;
}
