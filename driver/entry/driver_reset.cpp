/*
 * Calls each module's reset in turn to bring the driver back to its load-time state. The output
 * block is freed first, through driver_free, so the live counts that driver_alloc_reset keeps
 * already include that free.
 */
#include "driver_reset.h"

#include "config/config_record.h"
#include "config/model_table.h"
#include "config/paper_table.h"
#include "config/tone_curve.h"
#include "host/alloc.h"
#include "host/console.h"
#include "host/host_services.h"
#include "host/message_table.h"
#include "host/output_buffer.h"
#include "host/plot_state.h"
#include "plot/image_request.h"
#include "plot/job_header.h"
#include "plot/pens.h"
#include "plot/plot_area.h"
#include "plot/plot_lifecycle.h"
#include "plot/vectors.h"
#include "raster/mmr.h"
#include "raster/raster_output.h"
#include "ui/dialogs_reset.h"

void driver_reset() {
    output_reset();
    plot_state_reset();
    console_reset();
    messages_reset();
    host_services_reset();
    driver_alloc_reset();
    config_record_reset();
    model_table_reset();
    paper_table_reset();
    plot_area_reset();
    vectors_reset();
    pens_reset();
    plot_lifecycle_reset();
    job_header_reset();
    tone_reset();
    raster_reset();
    image_reset();
    mmr_reset();
    dialogs_reset();
}
