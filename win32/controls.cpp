// The built-in controls of the headless layer, each a window procedure that keeps the
// control's state and tells its dialog what a real control would.
#include <algorithm>
#include <cstring>

#include "headless_internal.h"

namespace headless {

namespace {

// WM_GETTEXT: copies up to max - 1 characters and the terminating zero.
LRESULT get_text(const std::string& text, WPARAM max, LPARAM out) {
    char* dest = reinterpret_cast<char*>(out);
    // A null buffer or a zero size copies nothing and reports 0, since there is no room even for
    // the terminator.
    if (!dest || max == 0) return 0;
    // One byte is kept for the zero: with max 5 and text "abcdef", n is 4, the buffer gets "abcd"
    // and a terminator, and 4 is returned.
    size_t n = std::min(text.size(), static_cast<size_t>(max) - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
    return static_cast<LRESULT>(n);
}

// What every window answers about its text.
bool text_message(Window* w, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // Returns true only when the message was a text message and result was set; otherwise callers
    // keep their own default of 0.
    switch (message) {
        case WM_SETTEXT:
            // A null string clears the text instead of being read.
            w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            result = TRUE;
            return true;
        case WM_GETTEXT: result = get_text(w->text, wparam, lparam); return true;
        case WM_GETTEXTLENGTH: result = static_cast<LRESULT>(w->text.size()); return true;
        default: return false;
    }
}

// A button's kind is the BS_TYPEMASK bits of its style, so BM_SETSTYLE changes what every other
// case sees.
int button_type(const Window* w) { return static_cast<int>(w->style & BS_TYPEMASK); }

// What the dialog manager learns of a button: a push button says whether it is the
// default one, which Enter presses.
LRESULT dialog_code(const Window* w) {
    // Check boxes and any other kind fall to the default and report only DLGC_BUTTON.
    switch (button_type(w)) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
    }
}

// The button procedure keeps the check, press and style state on the Window. It turns a press and
// release into BN_CLICKED to the parent and hands owner-drawn painting to the parent through
// WM_DRAWITEM.
LRESULT CALLBACK button_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = from(h);
    // A handle that names no headless window gets 0 for every message.
    if (!w) return 0;
    LRESULT r = 0;
    switch (message) {
        case BM_GETCHECK: return w->check;
        case BM_SETCHECK: w->check = static_cast<int>(wparam); return 0;
        // Only the type bits are replaced; other style bits such as WS_GROUP stay, and radio_group
        // relies on them.
        case BM_SETSTYLE: w->style = (w->style & ~BS_TYPEMASK) | (static_cast<uint32_t>(wparam) & BS_TYPEMASK); return 0;
        case WM_GETDLGCODE: return dialog_code(w);
        // A programmatic click takes the same down and up path as the mouse, so it focuses the
        // button, checks an auto radio button and notifies the parent just as a user's click
        // would.
        case BM_CLICK:
            send(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            send(w, WM_LBUTTONUP, 0, 0);
            return 0;
        case WM_LBUTTONDOWN:
            // A group box takes no press, so its later button-up finds pressed false and sends
            // nothing.
            if (button_type(w) == BS_GROUPBOX) return 0;
            set_focus(w);
            w->pressed = true;
            // Capture makes the release come back to this button; losing capture first clears
            // pressed, which cancels the click.
            set_capture(w);
            return 0;
        case WM_CAPTURECHANGED: w->pressed = false; return 0;
        case WM_LBUTTONUP: {
            // A button-up without a matching down on this button, or after capture moved away, is
            // ignored.
            if (!w->pressed) return 0;
            w->pressed = false;
            // Capture is released only if this button still holds it, so a capture that another
            // window took meanwhile is left alone.
            if (state().capture == w) set_capture(nullptr);
            // An auto radio button unchecks the other auto radio buttons of its group before
            // checking itself, so after the click it is the only checked one among them.
            if (button_type(w) == BS_AUTORADIOBUTTON) {
                for (Window* other : radio_group(w))
                    if (other != w && button_type(other) == BS_AUTORADIOBUTTON) send(other, BM_SETCHECK, BST_UNCHECKED, 0);
                send(w, BM_SETCHECK, BST_CHECKED, 0);
            }
            // BN_CLICKED goes out after the check state is updated, so the dialog procedure reads
            // the new state.
            notify_parent(w, BN_CLICKED);
            return 0;
        }
        case WM_PAINT: {
            // Only an owner-drawn button with a parent paints; other buttons draw nothing in this
            // layer.
            if (button_type(w) != BS_OWNERDRAW || !w->parent) return 0;
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_BUTTON;
            dis.CtlID = static_cast<UINT>(w->id);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.hwndItem = h;
            // The device context is taken for this paint alone and released once the parent has
            // drawn into it.
            dis.hDC = window_dc(w);
            GetClientRect(h, &dis.rcItem);
            send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
            release_window_dc(dis.hDC);
            return 0;
        }
        // Other messages get the common text handling, and unknown ones return 0.
        default: text_message(w, message, wparam, lparam, r); return r;
    }
}

// Statics, and any kind without a procedure of its own, only hold text.
LRESULT CALLBACK static_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = from(h);
    LRESULT r = 0;
    if (w) text_message(w, message, wparam, lparam, r);
    return r;
}

LRESULT CALLBACK edit_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = from(h);
    if (!w) return 0;
    LRESULT r = 0;
    switch (message) {
        case WM_SETTEXT:
            // A single-line edit reports a new text as the user's typing would.
            w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            // The selection collapses to the start, and EN_UPDATE is sent before EN_CHANGE.
            w->sel_start = w->sel_end = 0;
            notify_parent(w, EN_UPDATE);
            notify_parent(w, EN_CHANGE);
            return TRUE;
        // A zero limit, or anything larger, becomes 0x7FFFFFFE. The limit is only stored and
        // returned by EM_GETLIMITTEXT.
        case EM_LIMITTEXT: w->limit = wparam ? static_cast<int>(std::min<WPARAM>(wparam, 0x7FFFFFFE)) : 0x7FFFFFFE; return 0;
        case EM_GETLIMITTEXT: return w->limit;
        case EM_SETSEL: {
            int len = static_cast<int>(w->text.size());
            int a = static_cast<int>(wparam), b = static_cast<int>(lparam);
            if (a < 0) a = b = 0;  // -1 start removes the selection
            // An end of -1 or past the text means the end: on "hello", EM_SETSEL(2, -1) selects
            // 2..5. A start past the text is clamped to its length.
            if (b < 0 || b > len) b = len;
            w->sel_start = std::min(a, len), w->sel_end = b;
            return 0;
        }
        // The start goes in the low word and the end in the high word, each cut to 16 bits.
        case EM_GETSEL: return MAKELONG(w->sel_start, w->sel_end);
        case WM_LBUTTONDOWN: set_focus(w); return 0;
        case WM_SETFOCUS: notify_parent(w, EN_SETFOCUS); return 0;
        case WM_KILLFOCUS: notify_parent(w, EN_KILLFOCUS); return 0;
        default: text_message(w, message, wparam, lparam, r); return r;
    }
}

// The combo box keeps a list of item strings and a selected index, -1 for none; its window text is
// the selected item.
LRESULT CALLBACK combobox_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = from(h);
    if (!w) return 0;
    // The count is taken before the switch, so CB_ADDSTRING returns the index of the new item: the
    // first string added gets 0.
    int count = static_cast<int>(w->items.size());
    switch (message) {
        case CB_ADDSTRING:
            w->items.push_back(lparam ? reinterpret_cast<const char*>(lparam) : "");
            return count;
        case CB_RESETCONTENT:
            w->items.clear();
            w->selection = -1;
            return 0;
        case CB_SETCURSEL: {
            int i = static_cast<int>(wparam);
            // An out-of-range index, including -1, clears the selection and returns CB_ERR.
            w->selection = i >= 0 && i < count ? i : -1;
            return w->selection >= 0 ? w->selection : CB_ERR;
        }
        case CB_GETCURSEL: return w->selection >= 0 ? w->selection : CB_ERR;
        case CB_GETCOUNT: return count;
        case CB_GETLBTEXTLEN: {
            int i = static_cast<int>(wparam);
            return i >= 0 && i < count ? static_cast<LRESULT>(w->items[i].size()) : CB_ERR;
        }
        case CB_GETLBTEXT: {
            int i = static_cast<int>(wparam);
            if (i < 0 || i >= count || !lparam) return CB_ERR;
            // The item and its terminator are copied with no size check, so the caller's buffer
            // must hold CB_GETLBTEXTLEN + 1 bytes.
            std::memcpy(reinterpret_cast<char*>(lparam), w->items[i].c_str(), w->items[i].size() + 1);
            return static_cast<LRESULT>(w->items[i].size());
        }
        // With no selection the text is empty.
        case WM_GETTEXT: return get_text(w->selection >= 0 ? w->items[w->selection] : "", wparam, lparam);
        case WM_GETTEXTLENGTH: return w->selection >= 0 ? static_cast<LRESULT>(w->items[w->selection].size()) : 0;
        case WM_LBUTTONDOWN: set_focus(w); return 0;
        case WM_SETFOCUS: notify_parent(w, CBN_SETFOCUS); return 0;
        case WM_KILLFOCUS: notify_parent(w, CBN_KILLFOCUS); return 0;
        // Messages not listed, WM_SETTEXT among them, are dropped with 0.
        default: return 0;
    }
}

// Scroll bars keep no state and answer 0 to every message.
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Range checks accept the minimum and maximum in either order, because a range may be set with
// ud_max below ud_min.
bool in_range(const Window* w, int v) { return v >= std::min(w->ud_min, w->ud_max) && v <= std::max(w->ud_min, w->ud_max); }

int clamp_to_range(const Window* w, int v) {
    return std::clamp(v, std::min(w->ud_min, w->ud_max), std::max(w->ud_min, w->ud_max));
}

LRESULT CALLBACK updown_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = from(h);
    if (!w) return 0;
    // The old position is read before the switch so that both setters can return it.
    int old = w->ud_pos;
    switch (message) {
        case UDM_SETRANGE:
            // The 16-bit form carries the maximum in the low word and the minimum in the high
            // word, each sign-extended through short; UDM_GETRANGE packs them back the same way.
            w->ud_max = static_cast<short>(LOWORD(lparam));
            w->ud_min = static_cast<short>(HIWORD(lparam));
            return 0;
        case UDM_SETRANGE32:
            w->ud_min = static_cast<int>(wparam);
            w->ud_max = static_cast<int>(lparam);
            return 0;
        case UDM_GETRANGE: return MAKELONG(w->ud_max, w->ud_min);
        // Both setters clamp into the range: with range 0..100, a set to 250 stores 100.
        case UDM_SETPOS: w->ud_pos = clamp_to_range(w, static_cast<short>(LOWORD(lparam))); return old;
        case UDM_SETPOS32: w->ud_pos = clamp_to_range(w, static_cast<int>(lparam)); return old;
        case UDM_GETPOS32: return w->ud_pos;
        case UDM_GETPOS: {
            // The up-down control takes its position from an edit buddy's text when that is
            // a number within the range.
            bool ok = false;
            // Only 1 to 9 decimal digits are accepted, so std::stoi cannot overflow or throw;
            // signs and blanks make the read fail.
            if (w->buddy && w->buddy->kind == Kind::EDIT && !w->buddy->text.empty() && w->buddy->text.size() < 10 &&
                std::all_of(w->buddy->text.begin(), w->buddy->text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                int v = std::stoi(w->buddy->text);
                if (in_range(w, v)) w->ud_pos = v, ok = true;
            }
            // The high word is 0 when the buddy's number was taken and 1 otherwise, and on failure
            // the stored position is returned unchanged. With range 0..100 and buddy "250", the
            // position stays and the high word is 1.
            return MAKELONG(w->ud_pos, ok ? 0 : 1);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(handle(w->buddy));
        // Returns the previous buddy's handle; a handle that names no headless window leaves the
        // control with no buddy.
        case UDM_SETBUDDY: {
            Window* b = from(reinterpret_cast<HWND>(wparam));
            HWND prev = handle(w->buddy);
            w->buddy = b;
            return reinterpret_cast<LRESULT>(prev);
        }
        default: return 0;
    }
}

}  // namespace

// Maps a control kind to its window procedure; any kind not listed, such as a static, gets
// static_proc.
WNDPROC class_proc(Kind kind) {
    switch (kind) {
        case Kind::BUTTON: return button_proc;
        case Kind::EDIT: return edit_proc;
        case Kind::COMBOBOX: return combobox_proc;
        case Kind::SCROLLBAR: return scrollbar_proc;
        case Kind::UPDOWN: return updown_proc;
        default: return static_proc;
    }
}

// Finds the radio group as the dialog manager does: back from the button to the nearest control
// with WS_GROUP (or the first control), then forward up to the next control with WS_GROUP. With
// controls A (WS_GROUP), B, C (WS_GROUP), D, the group of B is A and B, and the group of D is C
// and D.
std::vector<Window*> radio_group(Window* button) {
    std::vector<Window*> group;
    Window* d = button->parent;
    // A button with no parent has an empty group.
    if (!d) return group;
    auto& cs = d->controls;
    size_t at = 0;
    while (at < cs.size() && cs[at].get() != button) ++at;
    size_t start = at;
    while (start > 0 && !(cs[start]->style & WS_GROUP)) --start;
    for (size_t k = start; k < cs.size(); ++k) {
        // Controls of any kind are included, so callers such as button_proc filter for auto radio
        // buttons themselves.
        if (k > start && (cs[k]->style & WS_GROUP)) break;
        group.push_back(cs[k].get());
    }
    return group;
}

}  // namespace headless
