/*
 * Reports request failures: a latched plot answers -1 at once, while a new failure prints its
 * message, latches, then answers -1.
 */
#include "request_failure.h"

#include "console.h"
#include "message_table.h"
#include "packet.h"
#include "plot_state.h"

bool refused_by_latch() {
    if (g_plot.failure_latch == 0) return false;
    set_status(STATUS_FAILED);
    return true;
}

void fail_request(int message_row) {
    console_printf("\n%s\n", message_text(message_row));
    g_plot.failure_latch = LATCH_CONFIG;
    set_status(STATUS_FAILED);
}
