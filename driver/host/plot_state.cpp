/*
 * Reset restores the same values as load time: no latch, one summary copy, no packet.
 */
#include "plot_state.h"

#include "packet.h"

uint8_t* g_packet = nullptr;
PlotState g_plot = {0, 0, 1, 0};

void set_status(int16_t status) { wr_i16(g_packet, 0, status); }

void plot_state_reset() {
    g_plot = PlotState{0, 0, 1, 0};
    g_packet = nullptr;
}
