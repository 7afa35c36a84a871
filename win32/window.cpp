// Windows, modal dialogs, message boxes, focus and capture of the headless layer.
#include <algorithm>
#include <cstring>

#include "headless_internal.h"

namespace headless {

namespace {

// Non-null stand-in for the driver's module handle.
HINSTANCE__* const k_module = reinterpret_cast<HINSTANCE__*>(0x10000000);

// Converts dialog units to pixels, rounding to the nearest value: half the divisor is added before
// dividing, and the product is widened to 64 bits so it cannot overflow int. Example: v=10,
// base=7, div=4 gives (70+2)/4 = 18.
int scale(int v, int base, int div) { return static_cast<int>((static_cast<long long>(v) * base + div / 2) / div); }

// Matches exact, case-sensitive class names; any other name, known or not, becomes STATIC.
Kind kind_of(const ControlTemplate& c) {
    if (c.class_name == "Button") return Kind::BUTTON;
    if (c.class_name == "Edit") return Kind::EDIT;
    if (c.class_name == "ComboBox") return Kind::COMBOBOX;
    if (c.class_name == "ScrollBar") return Kind::SCROLLBAR;
    if (c.class_name == "msctls_updown32") return Kind::UPDOWN;
    return Kind::STATIC;
}

// Static controls never take the focus, even when they are visible, enabled and marked WS_TABSTOP.
bool takes_focus(const Window* c) {
    return c->enabled && (c->style & WS_VISIBLE) && (c->style & WS_TABSTOP) && c->kind != Kind::STATIC;
}

// Counts the dialog and its direct children only, not deeper descendants; a null window is never
// inside.
bool inside(const Window* w, const Window* dialog) { return w && (w == dialog || w->parent == dialog); }

// The dialog procedure behind a dialog window, with the default handling of what it
// leaves: the close box closes, and closing asks for IDCANCEL.
LRESULT CALLBACK dialog_wndproc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    // A handle missing from the live set yields null here, so a destroyed dialog answers 0 without
    // its procedure being called.
    Window* d = from(h);
    if (!d) return 0;
    INT_PTR handled = d->dlg_proc ? d->dlg_proc(h, message, wparam, lparam) : FALSE;
    // The procedure's return value is passed back unchanged, because DialogBoxParamA uses it to
    // decide whether to set the default focus.
    if (message == WM_INITDIALOG) return handled;
    if (handled) return 0;  // the message result of a handled message; the driver sets none
    // Once the dialog has ended it reports no default button; otherwise the low word holds the id
    // and the high word is DC_HASDEFID.
    if (message == DM_GETDEFID) return d->ended ? 0 : MAKELONG(d->default_id, DC_HASDEFID);
    // The low four bits of a system command are masked off before the comparison. The WM_CLOSE
    // sent here re-enters this procedure, which runs the close handling below.
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) send(d, WM_CLOSE, 0, 0);
    if (message == WM_CLOSE) {
        // Closing acts as a click on IDCANCEL. Without such a control, the command is still sent
        // with a null control; a disabled Cancel button blocks the close.
        Window* cancel = find_control(d, IDCANCEL);
        if (!cancel || cancel->enabled) send(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    }
    return 0;
}

// The caller adds the control to the live set, so nothing is sent to it while it is being built.
std::unique_ptr<Window> make_control(Window* dialog, const ControlTemplate& t) {
    State& s = state();
    auto c = std::make_unique<Window>();
    c->kind = kind_of(t);
    c->id = t.id;
    c->style = t.style;
    c->text = t.text;
    c->enabled = !(t.style & WS_DISABLED);
    c->parent = dialog;
    c->proc = class_proc(c->kind);
    // x and width count quarters of the horizontal base unit, and y and height count eighths of
    // the vertical one. With base units 8 by 16, x=10 gives scale(10,8,4)=20 and y=10 gives
    // scale(10,16,8)=20.
    c->rect = {scale(t.x, s.base_x, 4), scale(t.y, s.base_y, 8), 0, 0};
    c->rect.right = c->rect.left + scale(t.w, s.base_x, 4);
    c->rect.bottom = c->rect.top + scale(t.h, s.base_y, 8);
    if (c->kind == Kind::STATIC && (t.style & 0x1F) == SS_BITMAP) {
        // A picture control takes its bitmap's size.
        c->bitmap = t.text_resource;
        // The bitmap id is kept even when no resource matches; the control then keeps its template
        // size and an error is recorded.
        if (const BitmapResource* b = find_bitmap(t.text_resource)) {
            c->rect.right = c->rect.left + b->width;
            c->rect.bottom = c->rect.top + b->height;
        } else {
            error("picture control of " + dialog->template_name + " names a missing bitmap " + std::to_string(t.text_resource));
        }
    }
    // An owner-drawn button gets a light-gray canvas of its pixel size and starts invalid, so the
    // next paint pass draws it.
    if (c->kind == Kind::BUTTON && (t.style & BS_TYPEMASK) == BS_OWNERDRAW) {
        c->canvas.resize(c->rect.right - c->rect.left, c->rect.bottom - c->rect.top, RGB(192, 192, 192));
        c->invalid = true;
    }
    // The buddy is the control created just before this one in template order, so a first control
    // gets none.
    if (c->kind == Kind::UPDOWN && (t.style & UDS_AUTOBUDDY) && !dialog->controls.empty())
        c->buddy = dialog->controls.back().get();
    return c;
}

// As the dialog manager does when it creates the controls: of several default push
// buttons the last one is the default, and the others are shown as plain push buttons.
void choose_default_button(Window* d) {
    // Works in creation order. Each default push button found demotes the previous one without a
    // redraw, so default_id ends as the last one's id; with none, default_id is left unchanged.
    Window* previous = nullptr;
    for (auto& c : d->controls) {
        if (!(send(c.get(), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) continue;
        if (previous) send(previous, BM_SETSTYLE, BS_PUSHBUTTON, FALSE);
        previous = c.get();
        d->default_id = c->id;
    }
}

// Once removed from the live set, handles stop resolving and sends return 0. Capture is dropped
// without WM_CAPTURECHANGED. The objects stay allocated while the caller's owning pointer lives.
void destroy(Window* d) {
    State& s = state();
    for (auto& c : d->controls) {
        if (s.capture == c.get()) s.capture = nullptr;
        s.live.erase(c.get());
    }
    if (s.capture == d) s.capture = nullptr;
    s.live.erase(d);
}

// Yes/no boxes default to IDYES; every other type, including OK/Cancel, defaults to IDOK.
int default_answer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        default: return IDOK;
    }
}

// Types outside the four listed accept any answer code.
bool answer_fits(UINT type, int answer) {
    switch (type & MB_TYPEMASK) {
        case MB_OK: return answer == IDOK;
        case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
        case MB_YESNO: return answer == IDYES || answer == IDNO;
        case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
        default: return true;
    }
}

// Unknown names give 0, which the caller treats as no valid answer.
int answer_code(const std::string& name) {
    static const struct {
        const char* name;
        int code;
    } k_answers[] = {{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES}, {"IDNO", IDNO}};
    for (const auto& a : k_answers)
        if (name == a.name) return a.code;
    return 0;
}

}  // namespace

State& state() {
    static State s;
    return s;
}

// A handle is the Window's address. It resolves only while that address is live, so stale or
// invented handles give null.
Window* from(HWND h) {
    Window* w = reinterpret_cast<Window*>(h);
    return w && state().live.count(w) ? w : nullptr;
}

void error(const std::string& what) { state().errors.push_back(what); }

std::string describe(const Window* dialog) { return dialog ? dialog->template_name : std::string("no dialog"); }

// Null or dead windows, and windows without a procedure, all give 0, the same as a procedure that
// returns 0.
LRESULT send(Window* w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!w || !state().live.count(w) || !w->proc) return 0;
    return w->proc(handle(w), message, wparam, lparam);
}

void notify_parent(Window* control, WORD code) {
    // The id goes in the low word of wParam and the code in the high word; a parentless control
    // sends nothing.
    if (control->parent) send(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

// As the system does it: the focus moves first, then the window losing it is told; if
// that changed the focus again, the window meant to get it is not told.
void set_focus(Window* w) {
    State& s = state();
    Window* old = s.focus;
    if (old == w) return;
    s.focus = w;
    // A window that is already dead when it loses the focus gets no WM_KILLFOCUS.
    if (old && s.live.count(old)) {
        send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
        if (s.focus != w) return;
    }
    // wParam carries the previous focus, which may be null or no longer live.
    if (w) send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

// The old holder is told only after the new one is stored, so it sees its successor. The new
// holder is not told, and setting the same window again sends nothing.
void set_capture(Window* w) {
    State& s = state();
    Window* old = s.capture;
    s.capture = w;
    if (old && old != w) send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(w));
}

// Returns the first direct child with the id, since ids are not checked for uniqueness; a null
// dialog gives null.
Window* find_control(Window* dialog, int id) {
    if (!dialog) return nullptr;
    for (auto& c : dialog->controls)
        if (c->id == id) return c.get();
    return nullptr;
}

}  // namespace headless

using namespace headless;

// Non-positive values are ignored. Sizes are computed at creation, so only dialogs created later
// change.
void headless_set_base_units(int x, int y) {
    if (x > 0 && y > 0) state().base_x = x, state().base_y = y;
}

extern "C" {

// Only that exact name yields the module value; any other name, or null, gives null.
HMODULE WINAPI GetModuleHandleA(LPCSTR module_name) {
    return module_name && std::strcmp(module_name, "wfdrv_s") == 0 ? k_module : nullptr;
}

// A wrong dwSize fails without registering anything, and once set the up-down flag is never
// cleared.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    if (init->dwICC & ICC_UPDOWN_CLASS) state().common_controls = true;
    return TRUE;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND owner_handle, DLGPROC proc, LPARAM param) {
    State& s = state();
    // Integer ids become "#" plus the number, so 101 becomes "#101"; a null name becomes the empty
    // string.
    std::string name = !template_name ? "" : IS_INTRESOURCE(template_name)
                                                 ? "#" + std::to_string(reinterpret_cast<UINT_PTR>(template_name))
                                                 : template_name;
    // The record is pushed before any check so that failed calls still appear with -1. Its index
    // is kept because dialogs opened while this one runs push further records.
    size_t record = s.dialogs.size();
    s.dialogs.push_back({name, -1});
    // Without a user there is nobody to close the dialog: it fails as a missing template would.
    if (s.actions.empty()) return -1;
    const DialogTemplate* t = find_dialog(name);
    // The error names the first failure in this order: template, procedure, module.
    if (instance != k_module || !t || !proc) {
        error("dialog " + name + " cannot be created: " + (!t ? "no such template" : !proc ? "no procedure" : "not the driver's module"));
        return -1;
    }
    for (const ControlTemplate& c : t->controls)
        if (c.class_name == "msctls_updown32" && !s.common_controls) {
            error("dialog " + name + " cannot be created: the up-down class is not registered");
            return -1;
        }
    Window* owner = from(owner_handle);
    // A bad owner is reported, but the dialog still runs without an owner.
    if (owner_handle && !owner) error("dialog " + name + ": owner is not a window");

    auto dialog = std::make_unique<Window>();
    Window* d = dialog.get();
    d->kind = Kind::DIALOG;
    d->style = t->style;
    d->text = t->caption;
    d->template_name = name;
    d->dlg_proc = proc;
    d->proc = dialog_wndproc;
    d->owner = owner;
    d->rect = {scale(t->x, s.base_x, 4), scale(t->y, s.base_y, 8), 0, 0};
    d->rect.right = d->rect.left + scale(t->w, s.base_x, 4);
    d->rect.bottom = d->rect.top + scale(t->h, s.base_y, 8);
    s.live.insert(d);
    for (const ControlTemplate& c : t->controls) {
        d->controls.push_back(make_control(d, c));
        // Each control must be live before choose_default_button sends WM_GETDLGCODE to it,
        // otherwise send would return 0.
        s.live.insert(d->controls.back().get());
    }
    choose_default_button(d);

    // The owner is disabled while the dialog runs; its focused control loses the focus.
    if (owner) {
        // Only a direct child of the owner is saved; otherwise the owner itself gets the focus
        // back at the end.
        owner->saved_focus = s.focus && s.focus->parent == owner ? s.focus : nullptr;
        owner->enabled = false;
        if (inside(s.focus, owner)) set_focus(nullptr);
    }
    s.running.push_back(d);

    Window* first = nullptr;
    for (auto& c : d->controls)
        if (!first && takes_focus(c.get())) first = c.get();
    // A nonzero return asks for the default focus. The first focusable control is searched again
    // because the procedure may have changed controls during WM_INITDIALOG. On a zero return,
    // focus the procedure left outside the dialog moves to the dialog.
    if (send(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && !d->ended) {
        Window* f = nullptr;
        for (auto& c : d->controls)
            if (!f && takes_focus(c.get())) f = c.get();
        set_focus(f ? f : d);
    } else if (!inside(s.focus, d)) {
        set_focus(d);
    }

    // Each pass paints pending windows, then runs one scripted action. The loop ends when the
    // dialog is ended or the script runs dry, which yields -1.
    while (!d->ended) {
        paint_pending(d);
        if (s.actions.empty()) {
            error("the script ran out with " + name + " open");
            d->ended = true;
            d->result = -1;
            break;
        }
        std::string action = s.actions.front();
        s.actions.pop_front();
        run_action(d, action);
    }

    // Closing: the focused control loses the focus while the dialog still exists, then the
    // owner is enabled again and its last focused control gets the focus back.
    if (inside(s.focus, d)) set_focus(nullptr);
    s.running.pop_back();
    destroy(d);
    // An owner destroyed meanwhile is left alone; a saved control that is gone falls back to the
    // owner.
    if (owner && s.live.count(owner)) {
        owner->enabled = true;
        Window* back = owner->saved_focus && s.live.count(owner->saved_focus) ? owner->saved_focus : owner;
        set_focus(back);
    }
    // d is no longer live but is still allocated, because dialog owns it until return.
    INT_PTR result = d->result;
    s.dialogs[record].result = result;
    return result;
}

// Only marks the dialog ended; it closes when the loop in DialogBoxParamA next checks the flag.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    Window* d = from(dialog);
    if (!d || d->kind != Kind::DIALOG) {
        error("EndDialog on something that is not a dialog");
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    return TRUE;
}

int WINAPI MessageBoxA(HWND owner_handle, LPCSTR text, LPCSTR caption, UINT type) {
    State& s = state();
    Window* owner = from(owner_handle);
    int answer = default_answer(type);
    std::string arg;
    // A scripted answer replaces the default only when it names a known code that fits the type.
    // For example, IDNO on an OK/Cancel box keeps IDOK and records an error.
    if (take_action("answer", arg)) {
        int a = answer_code(arg);
        if (a && answer_fits(type, a)) answer = a;
        else error("answer " + arg + " does not fit the box \"" + (caption ? caption : "") + "\"");
    } else if ((type & MB_TYPEMASK) != MB_OK) {
        error(std::string("question \"") + (text ? text : "") + "\" had no answer in the script");
    }
    // Every box is recorded with the answer returned.
    s.boxes.push_back({owner_handle, text ? text : "", caption ? caption : "", type, answer});
    // The box takes the focus from its owner while it is open and gives it back after.
    if (owner) {
        Window* saved = s.focus;
        // Focus is cleared and restored only when it was in the owner or one of its direct
        // children. A control that died or was disabled meanwhile leaves the focus null.
        if (inside(saved, owner)) {
            set_focus(nullptr);
            if (s.live.count(saved) && saved->enabled) set_focus(saved);
        }
    }
    return answer;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = from(window);
    // Unlike the internal send, an unknown handle here is reported as an error.
    if (!w) {
        error("message " + std::to_string(message) + " sent to a handle that is not a window");
        return 0;
    }
    return send(w, message, wparam, lparam);
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* c = find_control(from(dialog), id);
    if (!c) {
        // This path is reached both when the dialog handle is unknown and when the id is missing.
        error("message to control " + std::to_string(id) + " that " + describe(from(dialog)) + " does not have");
        return 0;
    }
    return send(c, message, wparam, lparam);
}

// The handle is not checked; a null procedure gives 0.
LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(window, message, wparam, lparam) : 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
    Window* w = from(window);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        // Every window reports the same module value.
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(k_module);
        case GWLP_USERDATA: return w->user_data;
        default: error("GetWindowLongPtrA index " + std::to_string(index) + " is not kept here"); return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    Window* w = from(window);
    if (!w) return 0;
    LONG_PTR old;
    switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // Later sends go to the new procedure, which can chain to the returned old one through
            // CallWindowProcA.
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_USERDATA:
            old = w->user_data;
            w->user_data = value;
            return old;
        default: error("SetWindowLongPtrA index " + std::to_string(index) + " is not kept here"); return 0;
    }
}

HWND WINAPI GetDlgItem(HWND dialog, int id) { return handle(find_control(from(dialog), id)); }

int WINAPI GetDlgCtrlID(HWND window) {
    Window* w = from(window);
    // Dialogs report 0 whatever their id field holds.
    return w && w->kind != Kind::DIALOG ? w->id : 0;
}

HWND WINAPI GetParent(HWND window) {
    Window* w = from(window);
    // A dialog's parent is its owner; a control's parent is its dialog.
    return w ? handle(w->kind == Kind::DIALOG ? w->owner : w->parent) : nullptr;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    Window* c = find_control(from(dialog), id);
    if (!c) return FALSE;
    return static_cast<BOOL>(send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max) {
    Window* c = find_control(from(dialog), id);
    if (!text || max <= 0) return 0;
    // The buffer is emptied first, so a missing control leaves an empty string.
    text[0] = '\0';
    if (!c) return 0;
    return static_cast<UINT>(send(c, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(text)));
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    // With is_signed the bits are reinterpreted: 4294967295 gives "-1".
    std::string text = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, text.c_str());
}

// Affects buttons with ids in the inclusive range and skips other kinds. Only the button whose id
// equals check is checked, so a check value outside the range unchecks them all.
BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check) {
    Window* d = from(dialog);
    if (!d) return FALSE;
    for (auto& c : d->controls)
        if (c->kind == Kind::BUTTON && c->id >= first && c->id <= last)
            send(c.get(), BM_SETCHECK, c->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    Window* c = find_control(from(dialog), id);
    if (!c) return FALSE;
    send(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    Window* c = find_control(from(dialog), id);
    return c ? static_cast<UINT>(send(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    Window* w = from(window);
    if (!w) return FALSE;
    // Returns nonzero if the window was disabled before the call. Its children keep the focus.
    BOOL was_disabled = !w->enabled;
    w->enabled = enable != FALSE;
    // A window being disabled loses the focus.
    if (!w->enabled && state().focus == w) set_focus(nullptr);
    return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
    Window* w = from(window);
    return w && w->enabled;
}

HWND WINAPI SetFocus(HWND window) {
    HWND old = handle(state().focus);
    Window* w = from(window);
    // An unknown non-null handle changes nothing and returns null.
    if (window && !w) return nullptr;
    set_focus(w);
    return old;
}

HWND WINAPI GetFocus(void) { return handle(state().focus); }

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    Window* w = from(window);
    if (!w || !rect) return FALSE;
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT*, BOOL) {
    Window* w = from(window);
    if (!w) return FALSE;
    // The rectangle and erase flag are ignored, and the whole window waits for the next paint
    // pass.
    w->invalid = true;
    return TRUE;
}

HWND WINAPI SetCapture(HWND window) {
    HWND old = handle(state().capture);
    // An unknown handle resolves to null, so capture is released.
    set_capture(from(window));
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    set_capture(nullptr);
    return TRUE;
}

HWND WINAPI GetCapture(void) { return handle(state().capture); }

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Only the two system cursors with a null instance are known. The name pointers are compared
    // by value, and the handle is the name pointer itself.
    if (instance || (name != IDC_ARROW && name != IDC_CROSS)) return nullptr;
    return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    State& s = state();
    // Only a cursor name is stored, so the previous handle is rebuilt from it. An unknown or null
    // cursor clears the name, and the next call returns null.
    HCURSOR old = s.cursor == "cross" ? reinterpret_cast<HCURSOR>(IDC_CROSS)
                  : s.cursor == "arrow" ? reinterpret_cast<HCURSOR>(IDC_ARROW) : nullptr;
    LPCSTR name = reinterpret_cast<LPCSTR>(cursor);
    s.cursor = name == IDC_CROSS ? "cross" : name == IDC_ARROW ? "arrow" : "";
    return old;
}

}  // extern "C"
