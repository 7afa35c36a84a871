// The one driver of the Orvix printer application: the "4410/4430 Wide Format" model,
// its IPP attributes drawn from the driver's tables (catalog.h), and the print callbacks
// that plot each document through the driver and deliver the job to the raw port.
#pragma once
#include <pappl/pappl.h>

namespace papp {

extern pappl_pr_driver_t k_drivers[1];

bool driver_callback(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                     pappl_pr_driver_data_t* data, ipp_t** attrs, void* cbdata);
const char* autoadd_callback(const char* device_info, const char* device_uri, const char* device_id, void* data);

}  // namespace papp
