/*
 * Routes each plot-time request to its handler through a table indexed by code (slots 0 to 54)
 * that is built at compile time from the route list. Each call stores the packet in g_packet
 * first, so handlers read and answer it there.
 */
#include "plot_dispatch.h"

#include "host/message_table.h"
#include "host/packet.h"
#include "host/plot_state.h"
#include "plot/image_request.h"
#include "plot/pens.h"
#include "plot/plot_area.h"
#include "plot/plot_lifecycle.h"
#include "plot/polygon_fill.h"
#include "plot/vectors.h"
#include "ui/main_dialog.h"

namespace {

using Handler = void (*)();

void load_messages() { messages_load(nullptr); }

void run_plot_dialog() { main_dialog_run(MAIN_DIALOG_PLOT, g_lifecycle.job_label); }
void plot_dialog() { req_plot_dialog(run_plot_dialog); }

struct Route {
    int16_t code;
    Handler handler;
};

// Request code -> handler. Codes not listed are ignored without a status.
constexpr Route k_routes[] = {
    {REQ_END_PLOT, plot_end},
    {REQ_MOVE, req_move},
    {REQ_DRAW, req_draw},
    {REQ_SELECT_PEN, req_select_pen},
    {REQ_LINE_TYPE, req_line_type},
    {REQ_PEN_UP, req_pen_up},
    {REQ_ABORT, plot_abort},
    {REQ_LIST_LINE_TYPES, plot_list_line_types},
    {REQ_LOAD_CONFIG, plot_load_config},
    {REQ_BEGIN_PLOT, plot_begin},
    {REQ_SHOW_SETTINGS, plot_show_settings},
    {REQ_POLYGON_B, req_polygon_b},
    {REQ_LINE_TYPE_COUNT, req_line_type_count},
    {REQ_PEN_WIDTH, req_pen_width},
    {REQ_MODEL_LINE_TYPES, req_model_line_types},
    {REQ_PLOT_DIALOG, plot_dialog},
    {REQ_SET_PLOT_AREA, req_set_plot_area},
    {REQ_PLOT_AREA, req_plot_area},
    {REQ_INIT, plot_init},
    {REQ_LOAD_MESSAGES, load_messages},
    {REQ_RASTER_IMAGE, image_accept},
    {REQ_POLYGON_A, req_polygon_a},
};

constexpr int FIRST_CODE = 2;
constexpr int LAST_CODE = 54;

struct DispatchTable {
    Handler by_code[LAST_CODE + 1];
};

// Slots not named in k_routes stay null in the value-initialised table, which is how unlisted
// codes are ignored. Being consteval, a route whose code falls outside 0..LAST_CODE fails to
// compile.
consteval DispatchTable build_table() {
    DispatchTable t{};
    for (const Route& r : k_routes) t.by_code[r.code] = r.handler;
    return t;
}

constexpr DispatchTable k_table = build_table();

}  // namespace

extern "C" void WF_CDECL plot_request_handler(uint8_t* packet) {
    g_packet = packet;
    // The pending image is produced before the code is read, so even an out-of-range or unlisted
    // request flushes it.
    if (g_plot.image_pending_mark == IMAGE_PENDING) image_flush();
    int16_t code = rd_i16(packet, 0);
    // Checked before indexing: codes 0, 1 or 55 return without writing a status, and 22 finds a
    // null slot and does the same.
    if (code < FIRST_CODE || code > LAST_CODE) return;
    if (Handler h = k_table.by_code[code]) h();
}
