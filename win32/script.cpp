// The scripted user of the headless dialogs, and the records tests read afterwards.
#include <cstdlib>
#include <sstream>

#include "curve_probe.h"
#include "dialog_script.h"
#include "headless_internal.h"

namespace headless {

namespace {

using dialog_script::Action;
using dialog_script::Verb;

// The control an action names; reports why when the user could not reach it.
Window* target(Window* d, const Action& a, bool must_be_enabled = true) {
    // Ids are looked up only among this dialog's controls. A miss records a no_such_control
    // message naming the dialog.
    Window* c = find_control(d, a.id);
    if (!c) {
        error(dialog_script::no_such_control(a, describe(d)));
        return nullptr;
    }
    // The enable action passes false here so it can reach a control that is still disabled.
    if (must_be_enabled && !c->enabled) {
        error(dialog_script::control_disabled(a));
        return nullptr;
    }
    return c;
}

// The dialog manager's way of moving the focus to a control: an edit's text is selected.
void focus_control(Window* c) {
    set_focus(c);
    // set_focus may leave the focus elsewhere, so the edit's text is selected (0, -1 means all of
    // it) only once the focus has really moved.
    if (c->kind == Kind::EDIT && state().focus == c) send(c, EM_SETSEL, 0, -1);
}

void click(Window* d, const Action& a) {
    Window* c = target(d, a);
    if (!c) return;
    // A group box has the button kind but cannot be pressed, so it is refused along with every
    // other kind.
    if (c->kind != Kind::BUTTON || (c->style & BS_TYPEMASK) == BS_GROUPBOX) return error(dialog_script::not_a(a, "a button"));
    send(c, BM_CLICK, 0, 0);
}

void select(Window* d, const Action& a) {
    Window* c = target(d, a);
    if (!c) return;
    int n;
    if (c->kind != Kind::COMBOBOX) return error(dialog_script::not_a(a, "a drop-down list"));
    // Positions count from 0. With three items, "select 7 3" records "the list has 3 items".
    if (!dialog_script::parse_int(a.item, n) || n < 0 || n >= static_cast<int>(c->items.size()))
        return error("select " + a.id_text + " " + a.item + ": the list has " + std::to_string(c->items.size()) + " items");
    // The control takes the focus before the selection changes, and the notification comes last,
    // so the dialog reads the new selection.
    focus_control(c);
    c->selection = n;
    notify_parent(c, CBN_SELCHANGE);
}

void type(Window* d, const Action& a) {
    Window* c = target(d, a);
    if (!c) return;
    if (c->kind != Kind::EDIT) return error(dialog_script::not_a(a, "an edit field"));
    focus_control(c);
    std::string bytes = utf8_to_cp1252(a.text);
    // The limit is applied after conversion to Windows-1252, one byte per character. With a limit
    // of 4, "abcdef" is set as "abcd".
    if (static_cast<int>(bytes.size()) > c->limit) bytes.resize(static_cast<size_t>(c->limit));
    // The text goes through the control's current procedure, so a subclassing procedure also sees
    // it.
    send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.c_str()));
}

void scroll(Window* d, const Action& a) {
    Window* c = target(d, a);
    if (!c) return;
    // This table is indexed by the Scroll enum's value, so its order must follow UP, DOWN, PAGEUP,
    // PAGEDOWN, TOP, BOTTOM, THUMB.
    static const int k_codes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM, SB_THUMBPOSITION};
    int code = k_codes[static_cast<int>(a.scroll)];
    const std::string& id = a.id_text;
    LPARAM from_control = reinterpret_cast<LPARAM>(handle(c));
    // A scroll bar gets no position change here: the dialog receives the code and then
    // SB_ENDSCROLL, and it moves the bar itself.
    if (c->kind == Kind::SCROLLBAR) {
        send(d, WM_VSCROLL, MAKEWPARAM(code, 0), from_control);
        send(d, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), from_control);
        return;
    }
    if (c->kind != Kind::UPDOWN) return error("scroll " + id + ": not an up-down control or scroll bar");
    if (code != SB_LINEUP && code != SB_LINEDOWN) return error("scroll " + id + ": an up-down control has only up and down");
    if (c->buddy && !c->buddy->enabled) return error("scroll " + id + ": the control's buddy is disabled");
    // A click on an arrow: the edit buddy takes the focus, the dialog may refuse the step,
    // the position moves within the range, and the dialog hears of it twice.
    if (c->buddy && c->buddy->kind == Kind::EDIT) set_focus(c->buddy);
    // An up arrow normally adds 1, but a reversed range flips the sign. With min 0 and max 10, up
    // gives +1; with min 10 and max 0, up gives -1.
    int delta = (code == SB_LINEUP ? 1 : -1) * (c->ud_max < c->ud_min ? -1 : 1);
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = handle(c);
    nm.hdr.idFrom = static_cast<UINT_PTR>(c->id);
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = c->ud_pos;
    nm.iDelta = delta;
    // A nonzero answer refuses the step. Otherwise the dialog may have changed nm.iDelta, and the
    // step uses that value.
    if (!send(d, WM_NOTIFY, static_cast<WPARAM>(c->id), reinterpret_cast<LPARAM>(&nm))) {
        // A step past either end is dropped rather than clamped. With the position at 10 in the
        // range 0..10, up would give 11, so the position stays at 10.
        int lo = c->ud_min < c->ud_max ? c->ud_min : c->ud_max, hi = c->ud_min < c->ud_max ? c->ud_max : c->ud_min;
        int next = c->ud_pos + nm.iDelta;
        if (next >= lo && next <= hi) c->ud_pos = next;
    }
    // Both messages go out even when the step was refused, each carrying the current position in
    // the high word.
    send(d, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c->ud_pos), from_control);
    send(d, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, c->ud_pos), from_control);
    if (c->buddy && c->buddy->kind == Kind::EDIT) send(c->buddy, EM_SETSEL, 0, -1);
}

// The first owner-drawn button is taken to be the curve control.
Window* owner_drawn(Window* d) {
    for (auto& c : d->controls)
        if (c->kind == Kind::BUTTON && (c->style & BS_TYPEMASK) == BS_OWNERDRAW) return c.get();
    return nullptr;
}

bool locate_point(Window* curve, int k, int& x, int& y) {
    const Canvas& cv = curve->canvas;
    // Points are found from the pixels of the canvas's last paint, treating pure red as the marker
    // colour.
    return find_curve_point(cv.width, cv.height, k, [&](int px, int py) { return cv.at(px, py) == RGB(255, 0, 0); }, x, y);
}

// Mouse messages go to the window holding the capture, else to the control under the
// cursor, which for these scripts is the curve control itself.
void mouse(Window* curve, UINT message, WPARAM keys, int x, int y) {
    // The capture is checked again before every message, so a control that captures the mouse on
    // the press also gets the move and the release. Coordinates stay relative to the curve.
    Window* to = state().capture ? state().capture : curve;
    send(to, message, keys, MAKELPARAM(x, y));
}

// drag presses on a curve point, moves to a row and releases; poke presses and releases
// beside the point.
void curve_action(Window* d, const Action& a) {
    const std::string verb = a.verb == Verb::DRAG ? "drag" : "poke";
    Window* curve = owner_drawn(d);
    int x, y;
    // A disabled curve control gets the same report as a missing one.
    if (!curve || !curve->enabled)
        return error(verb + ": " + describe(d) + (a.verb == Verb::DRAG ? " has no curve control to drag on" : " has no curve control"));
    if (!locate_point(curve, a.point, x, y)) return error(verb + ": point " + std::to_string(a.point) + " is not drawn on the curve control");
    if (a.verb == Verb::DRAG) {
        mouse(curve, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        // Only the row changes during a drag. The x of the found point is kept for both the move
        // and the release.
        mouse(curve, WM_MOUSEMOVE, MK_LBUTTON, x, a.row);
        mouse(curve, WM_LBUTTONUP, 0, x, a.row);
    } else {
        // With point K found at (40, 20), "poke point K 3 -2" presses and releases at (43, 18).
        mouse(curve, WM_LBUTTONDOWN, MK_LBUTTON, x + a.dx, y + a.dy);
        mouse(curve, WM_LBUTTONUP, 0, x + a.dx, y + a.dy);
    }
}

// The Enter key, as the dialog manager handles it: a focused default push button is
// pressed; otherwise the dialog is asked for its default button (DM_GETDEFID), pressed
// unless disabled; a dialog that names none gets IDOK.
void enter(Window* d) {
    Window* f = state().focus;
    // The focused control must belong to this dialog and report itself as a default push button.
    if (f && f->parent == d && (send(f, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
        send(d, WM_COMMAND, MAKEWPARAM(f->id, BN_CLICKED), reinterpret_cast<LPARAM>(handle(f)));
        return;
    }
    const LRESULT answer = send(d, DM_GETDEFID, 0, 0);
    if (HIWORD(answer) == DC_HASDEFID) {
        const int id = LOWORD(answer);
        Window* button = find_control(d, id);
        // A disabled default button gets nothing. An id with no matching control still sends the
        // command, with a null handle.
        if (!button || button->enabled) send(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(handle(button)));
        return;
    }
    // When the dialog names no default button, the command is IDOK, with a null handle if the
    // dialog has no IDOK control.
    send(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(handle(find_control(d, IDOK))));
}

}  // namespace

bool take_action(const std::string& verb, std::string& arg) {
    auto& a = state().actions;
    // Only the front action can be taken, and only when its first word matches. With "answer
    // IDYES" at the front, take_action("answer", arg) sets arg to "IDYES" and removes that line.
    if (a.empty()) return false;
    std::istringstream in(a.front());
    std::string word;
    in >> word;
    if (word != verb) return false;
    std::getline(in >> std::ws, arg);
    a.pop_front();
    return true;
}

void run_action(Window* d, const std::string& line) {
    Action a;
    std::string why;
    // A line that does not parse is recorded as an error, and nothing is done in the dialog.
    if (!dialog_script::parse_action(line, a, why)) return error(why);
    switch (a.verb) {
        case Verb::CLICK: return click(d, a);
        case Verb::SELECT: return select(d, a);
        case Verb::TYPE: return type(d, a);
        case Verb::FOCUS:
            if (Window* c = target(d, a)) focus_control(c);
            return;
        case Verb::ENABLE:
            if (Window* c = target(d, a, false)) EnableWindow(handle(c), TRUE);
            return;
        case Verb::SCROLL: return scroll(d, a);
        case Verb::DRAG: case Verb::POKE: return curve_action(d, a);
        case Verb::ESCAPE:
            // Escape is not checked against a disabled or missing Cancel control. The dialog
            // procedure decides what to do with it.
            send(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(handle(find_control(d, IDCANCEL))));
            return;
        case Verb::ENTER: return enter(d);
        case Verb::CLOSE:
            // Only dialogs whose style has WS_SYSMENU offer a close box.
            if (!(d->style & WS_SYSMENU)) return error("close: " + describe(d) + " has no close box");
            send(d, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case Verb::SNAPSHOT:
            // The snapshot is stored before the inspector runs, so the inspector can find it with
            // headless_snapshot(tag).
            state().snapshots.push_back(snapshot(d, a.text));
            if (state().inspector) state().inspector(a.text);
            return;
        // EndDialog is called directly, so the dialog procedure is not asked.
        case Verb::END: EndDialog(handle(d), a.result); return;
        // An answer that reaches a dialog means no message box took it first.
        case Verb::ANSWER: return error("'" + line + "' with no message box open (in " + describe(d) + ")");
    }
}

DialogSnapshot snapshot(Window* d, const std::string& tag) {
    State& s = state();
    DialogSnapshot snap;
    snap.tag = tag;
    snap.template_name = d->template_name;
    // The capture is recorded only when a control of this dialog holds it.
    snap.capture_id = s.capture && s.capture->parent == d ? s.capture->id : 0;
    snap.cursor = s.cursor;
    // This table is indexed by the Kind enum's value, so it must keep the enum's order.
    static const char* const k_kinds[] = {"dialog", "button", "static", "edit", "combobox", "scrollbar", "updown"};
    for (auto& c : d->controls) {
        // Controls with id -1 are left out of snapshots, so they cannot be looked up.
        if (c->id == -1) continue;
        ControlState cs;
        cs.id = c->id;
        cs.kind = k_kinds[static_cast<int>(c->kind)];
        cs.enabled = c->enabled;
        cs.focused = s.focus == c.get();
        cs.check = c->check;
        // A combo box reports its selected item as its text, or "" when nothing is selected.
        cs.text = c->kind == Kind::COMBOBOX ? (c->selection >= 0 ? c->items[c->selection] : "") : c->text;
        cs.limit = c->kind == Kind::EDIT ? c->limit : 0;
        cs.items = c->items;
        cs.selection = c->selection;
        cs.range_min = c->ud_min, cs.range_max = c->ud_max, cs.position = c->ud_pos;
        cs.width = c->rect.right - c->rect.left;
        cs.height = c->rect.bottom - c->rect.top;
        // Pixels are copied only for controls that have a canvas.
        if (c->canvas.width > 0) cs.pixels = c->canvas.pixels;
        snap.controls.push_back(std::move(cs));
    }
    return snap;
}

}  // namespace headless

using namespace headless;

// With duplicate ids, the first control in dialog order is returned.
const ControlState* DialogSnapshot::control(int id) const {
    for (const ControlState& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

COLORREF DialogSnapshot::pixel(int id, int x, int y) const {
    const ControlState* c = control(id);
    // CLR_NONE is returned for an unknown id, an unpainted control or a point outside the
    // control's client area.
    if (!c || c->pixels.empty() || x < 0 || y < 0 || x >= c->width || y >= c->height) return CLR_NONE;
    return c->pixels[static_cast<size_t>(y) * c->width + x];
}

void headless_set_script(const std::string& script) {
    auto& a = state().actions;
    a.clear();
    // The new script replaces any actions still pending rather than adding to them.
    for (const std::string& line : dialog_script::script_lines(script)) a.push_back(line);
}

std::vector<std::string> headless_pending_actions() { return {state().actions.begin(), state().actions.end()}; }

const std::vector<ShownMessageBox>& headless_message_boxes() { return state().boxes; }
const std::vector<ShownDialog>& headless_dialogs() { return state().dialogs; }
const std::vector<DialogSnapshot>& headless_snapshots() { return state().snapshots; }
const std::vector<std::string>& headless_errors() { return state().errors; }

void headless_set_inspector(std::function<void(const std::string&)> inspector) { state().inspector = std::move(inspector); }

// The first snapshot with the tag wins. The pointer lasts only until another snapshot is stored or
// the records are reset, since the vector may move its elements.
const DialogSnapshot* headless_snapshot(const std::string& tag) {
    for (const DialogSnapshot& s : state().snapshots)
        if (s.tag == tag) return &s;
    return nullptr;
}

void headless_reset() {
    State& s = state();
    s.actions.clear();
    s.boxes.clear();
    s.dialogs.clear();
    s.snapshots.clear();
    s.errors.clear();
    s.inspector = nullptr;
    // Focus and capture are cleared, but the windows they pointed at are left alone.
    s.focus = s.capture = nullptr;
    s.cursor.clear();
    s.common_controls = false;
    s.base_x = 7, s.base_y = 14;
    // What a test left behind is dropped with it.
    for (auto* dc : std::set<DeviceContext*>(s.dcs)) DeleteDC(reinterpret_cast<HDC>(dc));
    for (auto* o : std::set<GdiObject*>(s.gdi_objects)) DeleteObject(reinterpret_cast<HGDIOBJ>(o));
}
