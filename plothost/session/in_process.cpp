/*
 * Resets the linked-in driver (and, outside Windows, calls headless_reset), then binds its PLADI
 * entry and its peak-allocation counter.
 */
#include "in_process.h"

#include "entry/descriptor.h"
#include "entry/driver_reset.h"
#include "host/alloc.h"

#ifndef _WIN32
#include "headless.h"
#endif

namespace sim {

DriverBinding bind_in_process() {
    driver_reset();
#ifndef _WIN32
    headless_reset();
#endif
    DriverBinding b;
    b.pladi = reinterpret_cast<PladiFn>(&PLADI);
    b.in_process = true;
    b.peak_bytes = &driver_alloc_peak_bytes;
    return b;
}

}  // namespace sim
