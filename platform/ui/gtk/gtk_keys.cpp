/*
 * Maps GDK key values to the program's key codes, first by contiguous ranges and then one by one,
 * with left and right modifiers sharing a code.
 */
#include "platform/ui/gtk/gtk_keys.h"

#include <gdk/gdkkeysyms.h>

#include "platform/ui/ui.h"

namespace plat::ui {

int KeyCodeFromGdk(unsigned keyval) {
    // Both cases of a letter give the capital's code, so Shift or Caps Lock does not change the
    // key: c and C both give 67.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + static_cast<int>(keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return kKeyF1 + static_cast<int>(keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_BackSpace: return kKeyBack;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab: return kKeyTab;  // Shift+Tab
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: return kKeyReturn;
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R: return kKeyShift;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R: return kKeyControl;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R: return kKeyMenu;
        case GDK_KEY_Escape: return kKeyEscape;
        case GDK_KEY_space: return kKeySpace;
        case GDK_KEY_Page_Up: return kKeyPageUp;
        case GDK_KEY_Page_Down: return kKeyPageDown;
        case GDK_KEY_End: return kKeyEnd;
        case GDK_KEY_Home: return kKeyHome;
        case GDK_KEY_Left: return kKeyLeft;
        case GDK_KEY_Up: return kKeyUp;
        case GDK_KEY_Right: return kKeyRight;
        case GDK_KEY_Down: return kKeyDown;
        case GDK_KEY_Delete: return kKeyDelete;
        // Punctuation and the keypad digits end here. GtkUi then reports no key for them, but
        // still delivers the character they type.
        default: return 0;
    }
}

}  // namespace plat::ui
