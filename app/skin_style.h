#pragma once
// The program's standard looks for skinned controls: the dark gradient button and
// the item face taken from the colour table. The list looks come with the skinned
// list. UI thread only.
#include "skin/ui_container.h"

class XBMP;

// Font size 24 when 0 or less.
void ApplyButtonSkin(UICC* container, int index, int fontSize);
// With an image: the image's cells for every state; without: the colour table's face.
void ApplyItemSkin(UICC* container, int index, XBMP* image);
