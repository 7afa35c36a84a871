// The dialog user on Windows: a thread that watches the dialogs the driver opens on the
// session's thread and works them as a user would, with window messages to the real
// controls. It never calls into the driver; everything goes through the dialogs.
//
// Each action's messages are sent from a short-lived worker thread: a click that opens a
// modal dialog or a message box does not return until that closes, and the user must be
// free to work the new window meanwhile.
//
// The user looks at the dialogs only when the session's thread has handled everything the
// actions produced; no wait is timed. A message sent to another thread overtakes the ones
// posted to it, so a round trip of a sent message proves nothing about posted input (a key,
// a command to a message box). Instead a marker is posted to the session's thread behind
// the action's messages, and a message hook on that thread notes when the marker comes out
// of its message loop and whether its queue was empty then; handling a posted key can post
// a WM_CHAR behind the marker, so markers are posted until one finds the queue empty. A
// worker still sending keeps the action open, unless a dialog opened since its send began
// (a modal loop runs inside that send, waiting for the user). With no dialog open there is
// no loop to take a marker, and nothing left once every worker is done. Only a real hang
// meets HANG_LIMIT: it is reported with what was still pending, and the wait goes on.
//
// Mouse gestures (a press, moves and a release) must reach the control back to back: a
// timer (the up-down control's auto-repeat) or a mouse move of the real pointer handled
// between them would change what they do. The hook posts them from the session's thread
// in one go, and posted messages come out of the queue before input and timers.
//
// Screenshots: with a shots directory, the first time a template appears its window is
// repainted, frame and controls included, and copied from its own surface (the window
// DC) into DIR/NAME.bmp; nothing waits for the X server to show it. (PrintWindow would be
// the obvious call, but Wine's paints only the dialog's background.) A template whose
// picture is already in the directory is not captured again.
#ifdef _WIN32
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "curve_probe.h"
#include "dialog_script.h"
#include "platform/file_names.h"
#include "session/dialog/dialog_user.h"
#include "session/host_sim.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

// Nothing the dialogs do takes a fraction of this, even on a busy machine: past it the
// session's thread is reported as hanging.
constexpr auto HANG_LIMIT = 60s;
constexpr const char* HANG_LIMIT_TEXT = "60 s";

// The user's thread messages to the session's thread (wParam), seen by the hook there.
enum : WPARAM { MARKER = 1, GESTURE = 2 };

struct Flow;

// One action's worker.
struct Worker {
    Flow* flow = nullptr;            // kept alive by the worker's thread
    bool done = false;
    bool in_send = false;            // inside SendMessage
    std::vector<HWND> open_at_send;  // the dialogs open when that send began
};

// What the user knows of the session thread's progress. Workers hold it too: one that
// hangs may outlive the user.
struct Flow {
    DWORD ui_thread = 0;
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::vector<std::shared_ptr<Worker>> workers;  // not yet seen done
    unsigned long progress = 0;                    // counts every worker's steps
    unsigned markers_posted = 0;
    unsigned marker_seen = 0;       // the last marker the session's thread took
    DWORD queue_when_seen = 0;      // its queue then (GetQueueStatus' QS_ bits)
    std::map<unsigned, std::vector<MSG>> gestures;  // waiting for the hook to post them
    unsigned gestures_made = 0;
};

struct User {
    DWORD ui_thread = 0;
    HHOOK hook = nullptr;
    std::shared_ptr<Flow> flow;
    std::deque<std::string> actions;
    bool scripted = false;
    std::string shots_dir;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex lock;  // guards record
    DialogRecord record;
    std::set<HWND> seen;
    std::set<std::string> shot;
    std::set<HWND> open_when_script_ran_out;
    bool script_ran_out = false;
    std::string main_template;  // the main dialog last seen: names the options template
    std::map<HWND, size_t> index_of;  // each dialog seen: its place in record.dialogs
};
User* g_user = nullptr;
UINT g_user_message = 0;  // registered: no window of the driver's knows it

void note_error(const std::string& e) {
    std::lock_guard<std::mutex> g(g_user->lock);
    g_user->record.errors.push_back(e);
}

std::string class_of(HWND w) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    return name;
}

std::string text_of(HWND w) {
    char text[512] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

BOOL CALLBACK collect_dialog(HWND w, LPARAM list) {
    if (IsWindowVisible(w) && class_of(w) == "#32770") reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

// A thread's visible dialog windows (message boxes included), topmost first.
std::vector<HWND> dialogs_of(DWORD thread) {
    std::vector<HWND> out;
    EnumThreadWindows(thread, collect_dialog, reinterpret_cast<LPARAM>(&out));
    return out;
}

// The session thread's visible dialog windows, topmost first.
std::vector<HWND> ui_windows() { return dialogs_of(g_user->ui_thread); }

// The window the user works: the one a modal loop runs for (its owners are disabled).
HWND innermost(const std::vector<HWND>& windows) {
    for (HWND w : windows)
        if (IsWindowEnabled(w)) return w;
    return nullptr;
}

// The driver's templates are told apart by a control only each of them has.
std::string template_of(HWND w) {
    if (GetDlgItem(w, 3009)) return "idd_color_spa";
    if (GetDlgItem(w, 501)) return "drv_ver_spa";
    if (GetDlgItem(w, 1096)) return g_user->main_template == "drivercfg2_spa" ? "optioncfg2_spa" : "optioncfg1_spa";
    if (GetDlgItem(w, 1041)) return "drivercfg2_spa";
    if (GetDlgItem(w, 114)) return "detailcfg2_spa";
    return "";
}

bool is_box(HWND w) { return template_of(w).empty(); }

// The hook on the session's thread, called as its message loop takes each message.
LRESULT CALLBACK on_get_message(int code, WPARAM removed, LPARAM lparam) {
    MSG* m = reinterpret_cast<MSG*>(lparam);
    if (code == HC_ACTION && removed == PM_REMOVE && !m->hwnd && m->message == g_user_message && g_user) {
        Flow& f = *g_user->flow;
        if (m->wParam == GESTURE) {
            std::vector<MSG> gesture;
            {
                std::lock_guard<std::mutex> g(f.lock);
                auto it = f.gestures.find(static_cast<unsigned>(m->lParam));
                if (it != f.gestures.end()) gesture = std::move(it->second), f.gestures.erase(it);
            }
            for (const MSG& g : gesture) PostMessageA(g.hwnd, g.message, g.wParam, g.lParam);
        } else if (m->wParam == MARKER) {
            // Timers and paints are left out: they come only when nothing else is queued,
            // and a caret's blink would keep the queue from ever looking empty.
            DWORD queue = HIWORD(GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE | QS_INPUT | QS_HOTKEY));
            {
                std::lock_guard<std::mutex> g(f.lock);
                f.marker_seen = static_cast<unsigned>(m->lParam);
                f.queue_when_seen = queue;
            }
            f.changed.notify_all();
        }
        m->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removed, lparam);
}

// Settled: every worker is done, or waits inside a send while a dialog opened since that
// send began is open. Called with f.lock held; forgets the workers seen done.
bool workers_settled(Flow& f, const std::vector<HWND>& open, bool& all_done) {
    f.workers.erase(std::remove_if(f.workers.begin(), f.workers.end(), [](const std::shared_ptr<Worker>& k) { return k->done; }),
                    f.workers.end());
    all_done = f.workers.empty();
    for (const auto& k : f.workers) {
        if (!k->in_send) return false;
        auto opened_since = [&](HWND w) { return std::find(k->open_at_send.begin(), k->open_at_send.end(), w) == k->open_at_send.end(); };
        if (std::none_of(open.begin(), open.end(), opened_since)) return false;
    }
    return true;
}

// What kept the session's thread from being done, for the report of a hang.
std::string pending(const Flow& f, bool settled, unsigned awaited) {
    if (!settled) {
        for (const auto& k : f.workers)
            if (k->in_send) return "a message the action sent was still being handled";
        return "the action was still sending its messages";
    }
    if (!awaited) return "no marker could be posted to the dialog's thread";
    if (f.marker_seen < awaited) return "the dialog's thread did not come back to its message loop";
    std::string held;
    for (auto [bit, name] : {std::pair<DWORD, const char*>{QS_POSTMESSAGE, "posted messages"}, {QS_SENDMESSAGE, "sent messages"},
                             {QS_INPUT, "input"}, {QS_HOTKEY, "hot keys"}})
        if (f.queue_when_seen & bit) held += std::string(held.empty() ? "" : ", ") + name;
    return "the dialog's thread never found its queue empty (it held " + held + ")";
}

// A hang: in the record and, as the session's thread may never come back to write the
// record, on standard error.
void hang(const std::string& what, const std::string& why) {
    std::string e = what + " within " + HANG_LIMIT_TEXT + ": " + why;
    note_error(e);
    std::fprintf(stderr, "dialog user: %s\n", e.c_str());
}

// Waits until the session's thread has handled everything the user's actions produced
// (see the top of this file), or the user is stopped; returns the dialogs then open.
// `what` did not finish when the wait passes HANG_LIMIT: that is reported once, and the
// wait goes on (a thread that comes back lets the session end with the report).
std::vector<HWND> settle(const std::string& what) {
    Flow& f = *g_user->flow;
    const auto limit = std::chrono::steady_clock::now() + HANG_LIMIT;
    bool reported = false;
    std::vector<HWND> open;
    unsigned awaited = 0;
    unsigned long progress_at_post = 0;
    auto posted_at = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> l(f.lock);
    for (;;) {
        // Not under the lock: the hook on the session's thread takes it.
        l.unlock();
        open = ui_windows();
        l.lock();
        bool all_done;
        const bool settled = workers_settled(f, open, all_done);
        if (open.empty() && all_done) return open;
        if (settled) {
            if (awaited && f.marker_seen >= awaited) {
                if (f.queue_when_seen == 0 && f.progress == progress_at_post) return open;
                awaited = 0;  // something came after the marker, or was still queued
            }
            // A marker out for a second is followed by another, in case the first was lost
            // (a later one proves as much); progress is counted from the first.
            const auto now = std::chrono::steady_clock::now();
            if (!awaited || now - posted_at >= 1s) {
                if (!awaited) progress_at_post = f.progress;
                awaited = ++f.markers_posted;
                posted_at = now;
                if (!PostThreadMessageA(f.ui_thread, g_user_message, MARKER, awaited)) awaited = 0;
            }
        }
        if (g_user->stop) return open;
        if (!reported && std::chrono::steady_clock::now() >= limit) {
            hang(what, pending(f, settled, awaited));
            reported = true;
        }
        // Woken by the hook and by the workers; dialogs opening or closing are looked for
        // again every 20 ms.
        f.changed.wait_for(l, 20ms);
    }
}

// A worker's steps, noted so that the user knows whether it is still busy: `call` waits
// for the session's thread, as a sent message does.
template <class Call> auto step(Worker& k, Call call) {
    Flow& f = *k.flow;
    std::vector<HWND> open = dialogs_of(f.ui_thread);
    {
        std::lock_guard<std::mutex> g(f.lock);
        k.in_send = true;
        k.open_at_send = std::move(open);
        ++f.progress;
    }
    auto r = call();
    {
        std::lock_guard<std::mutex> g(f.lock);
        k.in_send = false;
        ++f.progress;
    }
    f.changed.notify_all();
    return r;
}

LRESULT send(Worker& k, HWND w, UINT message, WPARAM wparam, LPARAM lparam, bool wide = false) {
    return step(k, [&] { return wide ? SendMessageW(w, message, wparam, lparam) : SendMessageA(w, message, wparam, lparam); });
}

// The focus a mouse press gives a button: SetFocus, as the button itself calls it, not the
// dialog manager's move (WM_NEXTDLGCTL), which would also make a push button the default
// one. SetFocus works on the session thread's windows once the worker shares its input
// state; it needs no active window. The messages it causes (the field left behind checks
// its text, perhaps with a message box) are sent to the session's thread meanwhile.
void focus_as_a_press(Worker& k, HWND c) {
    const DWORD me = GetCurrentThreadId();
    step(k, [&] {
        const bool shared = AttachThreadInput(me, k.flow->ui_thread, TRUE);
        SetFocus(c);
        if (shared) AttachThreadInput(me, k.flow->ui_thread, FALSE);
        return 0;
    });
}

// A mouse gesture: the messages are posted by the session's thread itself, all at once.
void gesture(Worker& k, std::vector<MSG> messages) {
    Flow& f = *k.flow;
    unsigned id;
    {
        std::lock_guard<std::mutex> g(f.lock);
        id = ++f.gestures_made;
        f.gestures[id] = std::move(messages);
    }
    PostThreadMessageA(f.ui_thread, g_user_message, GESTURE, id);
}

MSG mouse(HWND c, UINT message, WPARAM keys, int x, int y) {
    MSG m = {};
    m.hwnd = c;
    m.message = message;
    m.wParam = keys;
    m.lParam = MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
    return m;
}

struct Job {
    std::shared_ptr<Flow> flow;
    std::shared_ptr<Worker> worker;
    std::function<void(Worker&)> messages;
};

void finish(Job& job) {
    {
        std::lock_guard<std::mutex> g(job.flow->lock);
        job.worker->done = true;
        ++job.flow->progress;
    }
    job.flow->changed.notify_all();
}

DWORD WINAPI run_job(void* p) {
    std::unique_ptr<Job> job(static_cast<Job*>(p));
    job->messages(*job->worker);
    finish(*job);
    return 0;
}

// Runs the messages of one action on a worker and waits until the session's thread has
// handled all they caused, or a dialog they opened waits for the user. The worker is a
// plain Windows thread, never joined: a detached std::thread (winpthreads) was once seen,
// on a busy machine, starting with its argument lost.
void act(const std::string& what, std::function<void(Worker&)> messages) {
    auto job = std::make_unique<Job>(Job{g_user->flow, std::make_shared<Worker>(), std::move(messages)});
    job->worker->flow = job->flow.get();
    {
        std::lock_guard<std::mutex> g(job->flow->lock);
        job->flow->workers.push_back(job->worker);
    }
    if (HANDLE t = CreateThread(nullptr, 0, run_job, job.get(), 0, nullptr)) {
        job.release();
        CloseHandle(t);
    } else {
        finish(*job);
        return note_error("'" + what + "': no thread for its messages (error " + std::to_string(GetLastError()) + ")");
    }
    settle("'" + what + "' did not finish");
}

// Writes the window, frame and controls, to PATH as a 24-bit bottom-up BMP: the DIB as GDI
// hands it over, behind the two file headers. Every paint is done before the copy: the
// repaint is sent to the session's thread and returns when it is over.
bool write_window_picture(HWND w, const std::string& path) {
    RECT r;
    if (!GetWindowRect(w, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD image_size = stride * static_cast<DWORD>(height);  // at most 24 KiB * 8192
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = memory && bitmap;
    if (ok) {
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC window = GetWindowDC(w);
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = window && BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
        GdiFlush();
        SelectObject(memory, old);
        if (window) ReleaseDC(w, window);
    }
    if (ok) {
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + image_size;
        bi.bmiHeader.biSizeImage = image_size;
        std::FILE* out = platform::open_file(path, "wb");
        ok = out && std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, out) == 1 &&
             std::fwrite(bits, 1, image_size, out) == image_size;
        if (out && std::fclose(out) != 0) ok = false;
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

void take_screenshot(HWND w, const std::string& name) {
    std::string base = g_user->shots_dir + "\\" + name;
    if (!write_window_picture(w, base + ".tmp") ||
        !MoveFileExW(platform::wide(base + ".tmp").c_str(), platform::wide(base + ".bmp").c_str(), MOVEFILE_REPLACE_EXISTING)) {
        platform::remove_file(base + ".tmp");
        return note_error("no screenshot of " + name);
    }
    std::lock_guard<std::mutex> g(g_user->lock);
    g_user->record.shots.push_back(name + ".bmp");
}

// Records dialogs seen for the first time, owners before the dialogs they opened, and takes
// their screenshots.
void observe(const std::vector<HWND>& windows) {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        HWND w = *it;
        if (g_user->seen.count(w) || is_box(w)) continue;
        g_user->seen.insert(w);
        std::string name = template_of(w);
        if (name == "detailcfg2_spa" || name == "drivercfg2_spa") g_user->main_template = name;
        {
            std::lock_guard<std::mutex> g(g_user->lock);
            g_user->index_of[w] = g_user->record.dialogs.size();
            g_user->record.dialogs.push_back(name);
            g_user->record.results.push_back(-1);
        }
        if (!g_user->shots_dir.empty() && g_user->shot.insert(name).second &&
            !platform::path_exists(g_user->shots_dir + "\\" + name + ".bmp"))
            take_screenshot(w, name);
    }
}

using dialog_script::Action;
using dialog_script::Verb;

// The control an action names, or why the user could not reach it (the headless layer's words).
HWND control(HWND d, const Action& a, bool must_be_enabled = true) {
    HWND c = GetDlgItem(d, a.id);
    if (!c) {
        note_error(dialog_script::no_such_control(a, template_of(d)));
        return nullptr;
    }
    if (must_be_enabled && !IsWindowEnabled(c)) {
        note_error(dialog_script::control_disabled(a));
        return nullptr;
    }
    return c;
}

LONG style_of(HWND w) { return GetWindowLongA(w, GWL_STYLE); }

HWND focus_of_ui() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(g_user->ui_thread, &info) ? info.hwndFocus : nullptr;
}

HWND curve_control(HWND d) {
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (class_of(c) == "Button" && (style_of(c) & BS_TYPEMASK) == BS_OWNERDRAW) return c;
    return nullptr;
}

// The control's client pixels as they are on the screen, after any pending paint.
bool read_pixels(HWND c, int& w, int& h, std::vector<COLORREF>& px) {
    RECT r;
    GetClientRect(c, &r);
    w = r.right, h = r.bottom;
    if (w <= 0 || h <= 0) return false;
    // The dialog paints its background under its children (no WS_CLIPCHILDREN): every
    // pending paint of the dialog and its controls is done before the pixels are read.
    RedrawWindow(GetParent(c), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(c);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    GdiFlush();
    px.resize(static_cast<size_t>(w) * h);
    const uint8_t* b = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < px.size(); ++i) px[i] = RGB(b[4 * i + 2], b[4 * i + 1], b[4 * i]);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(c, dc);
    return true;
}

bool locate_point(HWND curve, int k, int& x, int& y) {
    int w, h;
    std::vector<COLORREF> px;
    if (!read_pixels(curve, w, h, px)) return false;
    return find_curve_point(w, h, k, [&](int cx, int cy) { return px[static_cast<size_t>(cy) * w + cx] == RGB(255, 0, 0); }, x, y);
}

void snapshot(HWND d, const std::string& tag) {
    std::vector<ControlView> views;
    HWND focus = focus_of_ui();
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        ControlView v;
        v.id = GetDlgCtrlID(c);
        std::string cls = class_of(c);
        LONG style = style_of(c);
        v.enabled = IsWindowEnabled(c);
        v.focused = c == focus;
        if (cls == "Button") {
            v.kind = "button";
            v.checked = SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
            v.text = text_of(c);
            if ((style & BS_TYPEMASK) == BS_OWNERDRAW)
                for (int k = 0; k < 5; ++k) {
                    int x, y;
                    if (locate_point(c, k, x, y)) v.curve_points.emplace_back(x, y);
                }
        } else if (cls == "Static") {
            v.kind = "static";
            if ((style & SS_TYPEMASK) != SS_BITMAP) v.text = text_of(c);
        } else if (cls == "Edit") {
            v.kind = "edit";
            v.limit = static_cast<int>(SendMessageA(c, EM_GETLIMITTEXT, 0, 0));
            v.text = text_of(c);
        } else if (cls == "ComboBox") {
            v.kind = "combobox";
            v.selection = static_cast<int>(SendMessageA(c, CB_GETCURSEL, 0, 0));
            v.count = static_cast<int>(SendMessageA(c, CB_GETCOUNT, 0, 0));
            v.text = text_of(c);
        } else if (cls == "ScrollBar") {
            v.kind = "scrollbar";
        } else if (cls == UPDOWN_CLASSA) {
            v.kind = "updown";
            v.has_position = true;
            v.position = static_cast<int>(SendMessageA(c, UDM_GETPOS32, 0, 0));
            SendMessageA(c, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&v.range_min), reinterpret_cast<LPARAM>(&v.range_max));
        } else {
            v.kind = cls;
        }
        views.push_back(v);
    }
    std::lock_guard<std::mutex> g(g_user->lock);
    g_user->record.snapshots.push_back(format_snapshot(tag, template_of(d), views));
}

void answer_box(HWND box, bool from_script, int wanted) {
    const bool question = GetDlgItem(box, IDYES) != nullptr;
    int answer = question ? IDYES : IDOK;
    std::string caption = text_of(box);
    std::string text = text_of(GetDlgItem(box, 0xFFFF));
    if (from_script) {
        if (GetDlgItem(box, wanted)) answer = wanted;
        else note_error(std::string("answer ") + answer_name(wanted) + " does not fit the box \"" + caption + "\"");
    } else if (question && g_user->scripted && !g_user->script_ran_out) {
        note_error("question \"" + text + "\" had no answer in the script");
    }
    {
        std::lock_guard<std::mutex> g(g_user->lock);
        g_user->record.boxes.push_back(cp1252_to_utf8(caption) + " | " + cp1252_to_utf8(text) + " -> " + answer_name(answer));
    }
    HWND button = GetDlgItem(box, answer);
    act(std::string("answer ") + answer_name(answer), [box, answer, button](Worker&) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    });
}

// When an action closed a dialog, its result (see closing_result) goes beside its name.
// Called once the action is over: the dialog is gone or stays.
void note_closed(HWND d, int result) {
    if (IsWindow(d) && IsWindowVisible(d)) return;
    std::lock_guard<std::mutex> g(g_user->lock);
    auto it = g_user->index_of.find(d);
    if (it != g_user->index_of.end()) g_user->record.results[it->second] = result;
}

// A dialog nobody scripted: closed the way it can be.
void close_unattended(HWND d) {
    std::string name = template_of(d);
    int id = name == "drv_ver_spa" ? IDOK : name == "idd_color_spa" ? 3031 : IDCANCEL;
    HWND button = GetDlgItem(d, id);
    act("closing " + name, [d, id, button](Worker&) { PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)); });
    note_closed(d, id == IDOK ? 0 : 5);
}

int answer_code(const std::string& name) {
    for (int a : {IDOK, IDCANCEL, IDYES, IDNO})
        if (name == answer_name(a)) return a;
    return 0;
}

void click(HWND d, const Action& a) {
    HWND c = control(d, a);
    if (!c) return;
    if (class_of(c) != "Button" || (style_of(c) & BS_TYPEMASK) == BS_GROUPBOX) return note_error(dialog_script::not_a(a, "a button"));
    // What the dialog sees of a click, without the mouse: the button takes the focus (the
    // field left behind is checked then, as when a press takes it), an automatic check box
    // or radio button changes its state, and the button tells the dialog it was clicked.
    // BM_CLICK would press and release through the mouse capture, which only the active
    // window is sure to get: on a session without an input desktop (a service, a CI
    // runner) nothing is active, and the click could be lost.
    const LONG type = style_of(c) & BS_TYPEMASK;
    act(a.line, [d, c, type](Worker& k) {
        focus_as_a_press(k, c);
        if (type == BS_AUTORADIOBUTTON) {
            for (HWND o = GetNextDlgGroupItem(d, c, FALSE); o && o != c; o = GetNextDlgGroupItem(d, o, FALSE))
                if (class_of(o) == "Button" && (style_of(o) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) send(k, o, BM_SETCHECK, BST_UNCHECKED, 0);
            send(k, c, BM_SETCHECK, BST_CHECKED, 0);
        } else if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) {
            const LRESULT state = send(k, c, BM_GETCHECK, 0, 0);
            send(k, c, BM_SETCHECK, type == BS_AUTOCHECKBOX ? !state : (state + 1) % 3, 0);
        }
        send(k, d, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED), reinterpret_cast<LPARAM>(c));
    });
}

void select(HWND d, const Action& a) {
    HWND c = control(d, a);
    if (!c) return;
    if (class_of(c) != "ComboBox") return note_error(dialog_script::not_a(a, "a drop-down list"));
    int n, count = static_cast<int>(SendMessageA(c, CB_GETCOUNT, 0, 0));
    if (!dialog_script::parse_int(a.item, n) || n < 0 || n >= count)
        return note_error("select " + a.id_text + " " + a.item + ": the list has " + std::to_string(count) + " items");
    act(a.line, [d, c, n](Worker& k) {
        send(k, d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
        send(k, c, CB_SETCURSEL, n, 0);
        send(k, d, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    });
}

void type(HWND d, const Action& a) {
    HWND c = control(d, a);
    if (!c) return;
    if (class_of(c) != "Edit") return note_error(dialog_script::not_a(a, "an edit field"));
    std::wstring w = platform::wide(a.text);
    act(a.line, [d, c, w](Worker& k) mutable {
        send(k, d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
        size_t limit = static_cast<size_t>(send(k, c, EM_GETLIMITTEXT, 0, 0));
        if (w.size() > limit) w.resize(limit);
        send(k, c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), true);
    });
}

void scroll(HWND d, const Action& a) {
    HWND c = control(d, a);
    if (!c) return;
    static const int k_codes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM, SB_THUMBPOSITION};
    int code = k_codes[static_cast<int>(a.scroll)];
    const std::string& id = a.id_text;
    if (class_of(c) == "ScrollBar") {
        act(a.line, [d, c, code](Worker& k) {
            send(k, d, WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(c));
            send(k, d, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(c));
        });
    } else if (class_of(c) == UPDOWN_CLASSA) {
        if (code != SB_LINEUP && code != SB_LINEDOWN) return note_error("scroll " + id + ": an up-down control has only up and down");
        HWND buddy = reinterpret_cast<HWND>(SendMessageA(c, UDM_GETBUDDY, 0, 0));
        if (buddy && !IsWindowEnabled(buddy)) return note_error("scroll " + id + ": the control's buddy is disabled");
        RECT r;
        GetClientRect(c, &r);
        int x = r.right / 2, y = code == SB_LINEUP ? r.bottom / 4 : 3 * r.bottom / 4;
        // A click on the arrow: press and release at its middle, before its auto-repeat timer
        // could fire.
        act(a.line, [c, x, y](Worker& k) {
            gesture(k, {mouse(c, WM_MOUSEMOVE, 0, x, y), mouse(c, WM_LBUTTONDOWN, MK_LBUTTON, x, y), mouse(c, WM_LBUTTONUP, 0, x, y)});
        });
    } else {
        note_error("scroll " + id + ": not an up-down control or scroll bar");
    }
}

void curve_action(HWND d, const Action& a) {
    const std::string verb = a.verb == Verb::DRAG ? "drag" : "poke";
    HWND curve = curve_control(d);
    if (!curve || !IsWindowEnabled(curve)) return note_error(verb + ": " + template_of(d) + " has no curve control");
    int x, y;
    if (!locate_point(curve, a.point, x, y)) return note_error(verb + ": point " + std::to_string(a.point) + " is not drawn on the curve control");
    int row = a.row, dx = a.dx, dy = a.dy;
    if (a.verb == Verb::DRAG)
        act(a.line, [curve, x, y, row](Worker& k) {
            gesture(k, {mouse(curve, WM_LBUTTONDOWN, MK_LBUTTON, x, y), mouse(curve, WM_MOUSEMOVE, MK_LBUTTON, x, row),
                     mouse(curve, WM_LBUTTONUP, 0, x, row)});
        });
    else
        act(a.line, [curve, x, y, dx, dy](Worker& k) {
            gesture(k, {mouse(curve, WM_LBUTTONDOWN, MK_LBUTTON, x + dx, y + dy), mouse(curve, WM_LBUTTONUP, 0, x + dx, y + dy)});
        });
}

// The result the driver's dialog ends with when an action closes it: 0 for Aceptar, 5
// for Cancelar (and Escape and the close box), as the main dialog answers them.
int closing_result(const Action& a) {
    if ((a.verb == Verb::CLICK && a.id == IDOK) || a.verb == Verb::ENTER) return 0;
    return 5;
}

void perform(HWND d, const std::string& line) {
    Action a;
    std::string why;
    if (!dialog_script::parse_action(line, a, why)) return note_error(why);
    switch (a.verb) {
        case Verb::CLICK: click(d, a); break;
        case Verb::SELECT: select(d, a); break;
        case Verb::TYPE: type(d, a); break;
        case Verb::FOCUS:
            if (HWND c = control(d, a)) act(line, [d, c](Worker& k) { send(k, d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE); });
            break;
        case Verb::ENABLE:
            if (HWND c = control(d, a, false)) EnableWindow(c, TRUE);
            break;
        case Verb::SCROLL: scroll(d, a); break;
        case Verb::DRAG: case Verb::POKE: curve_action(d, a); break;
        case Verb::ESCAPE: case Verb::ENTER: {
            // The key goes where the user's keyboard goes; the dialog manager turns it into a command.
            HWND to = focus_of_ui();
            if (!to) to = d;
            WPARAM key = a.verb == Verb::ESCAPE ? VK_ESCAPE : VK_RETURN;
            act(line, [to, key](Worker&) { PostMessageA(to, WM_KEYDOWN, key, 1); });
            break;
        }
        case Verb::CLOSE:
            if (!(style_of(d) & WS_SYSMENU)) return note_error("close: " + template_of(d) + " has no close box");
            act(line, [d](Worker&) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); });
            break;
        case Verb::SNAPSHOT: snapshot(d, a.text); break;
        case Verb::ANSWER: return note_error("'" + line + "' with no message box open (in " + template_of(d) + ")");
        case Verb::END: return note_error("'end' works only in the headless dialogs");
    }
    note_closed(d, closing_result(a));
}

void run(User* u) {
    while (!u->stop) {
        std::vector<HWND> open = settle("the dialogs did not come to rest");
        if (u->stop) break;
        HWND top = innermost(open);
        observe(open);  // after choosing: the window acted on is always recorded first
        if (!top) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (is_box(top)) {
            std::string arg;
            bool scripted_answer = !u->actions.empty() && u->actions.front().rfind("answer ", 0) == 0;
            int wanted = 0;
            if (scripted_answer) {
                wanted = answer_code(u->actions.front().substr(7));
                u->actions.pop_front();
            }
            answer_box(top, scripted_answer, wanted);
            continue;
        }
        if (u->actions.empty()) {
            if (u->scripted && !u->script_ran_out) {
                u->script_ran_out = true;
                for (HWND w : open)
                    if (!is_box(w)) u->open_when_script_ran_out.insert(w);
            }
            if (u->open_when_script_ran_out.count(top)) note_error("the script ran out with " + template_of(top) + " open");
            u->open_when_script_ran_out.erase(top);
            close_unattended(top);
            continue;
        }
        std::string line = u->actions.front();
        u->actions.pop_front();
        perform(top, line);
    }
}

// Called on the session's thread, as the hook must be removed there before the user goes.
void stop_user() {
    if (!g_user) return;
    g_user->stop = true;
    if (g_user->thread.joinable()) g_user->thread.join();
    if (g_user->hook) UnhookWindowsHookEx(g_user->hook);
    g_user->hook = nullptr;
}

}  // namespace

void dialog_user_start(const std::string& script, const std::string& shots_dir) {
    stop_user();
    delete g_user;
    g_user = new User;
    g_user->ui_thread = GetCurrentThreadId();
    g_user->flow = std::make_shared<Flow>();
    g_user->flow->ui_thread = g_user->ui_thread;
    if (!g_user_message) g_user_message = RegisterWindowMessageA("wfdrv dialog user");
    g_user->hook = SetWindowsHookExA(WH_GETMESSAGE, on_get_message, nullptr, g_user->ui_thread);
    if (!g_user->hook) g_user->record.errors.push_back("cannot watch the dialogs' message loop (error " + std::to_string(GetLastError()) + ")");
    g_user->shots_dir = shots_dir;
    for (const std::string& line : dialog_script::script_lines(script)) g_user->actions.push_back(line);
    g_user->scripted = !g_user->actions.empty();
    g_user->thread = std::thread(run, g_user);
}

DialogRecord dialog_user_finish() {
    if (!g_user) return {};
    stop_user();
    if (!g_user->actions.empty()) g_user->record.errors.push_back("actions left over: " + g_user->actions.front());
    return g_user->record;
}

}  // namespace sim
#endif
