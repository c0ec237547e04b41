/*
 * Implements the state shared by controls: creation values, moving, flag changes and messages to
 * the owner.
 */
#include "skin/ui_base.h"

#include "skin/view_registry.h"

UIBASE::~UIBASE() {
    if (!m_window) return;
    if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->DestroyWindow(m_window);
}

int UIBASE::Create(UI_VW* owner, int id, int flags, const RECT* rect, int fontSize, int style, int user) {
    m_owner = owner;
    m_id = id;
    m_flags = flags;
    m_rect = rect ? *rect : RECT{0, 0, 0, 0};
    // Only negative sizes are replaced; 0 is kept as given.
    m_fontSize = fontSize < 0 ? 2 : fontSize;
    m_style = style;
    m_user = user;
    return 1;
}

void UIBASE::Offset(int dx, int dy) {
    m_rect.left += dx;
    m_rect.right += dx;
    m_rect.top += dy;
    m_rect.bottom += dy;
}

int UIBASE::SetFlag(int mask, int on) {
    const int next = on ? (m_flags | mask) : (m_flags & ~mask);
    // Setting bits that are already set reports 0 and requests no repaint.
    if (next == m_flags) return 0;
    m_flags = next;
    // A mask that combines the dirty bit with others still ends dirty: clearing 0x9 from 0x9
    // leaves 0x8.
    if (mask != UIBASE_DIRTY) m_flags |= UIBASE_DIRTY;
    return 1;
}

int UIBASE::NotifyOwner(int id, int code, void* param) {
    // A stale owner pointer is never called; the call holds back the screen's
    // deletion until OnCommand returns.
    if (!m_owner) return 0;
    return UI_SendCommand(m_owner, id, code, param);
}

void UIBASE::SetFontSize(int size, int which) {
    if (which) m_subFontSize = size;
    else m_fontSize = size;
}
