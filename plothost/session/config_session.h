// A configuration-time session as the CAD host drives it when the user configures the
// plotter: identification, message loading, host check, model name, configuration entry
// (which shows the main dialog) and save. The saved record ends up in host.store.
#pragma once
#include <cstdint>
#include <string>

#include "entry/config_request.h"
#include "host_sim.h"

namespace sim {

struct ConfigSession {
    bool defaults = false;               // request 21 asks for the defaults (+6 = 1)
    int16_t host_kind = 1;               // request 49 +4: 1 is the CAD host
    uint8_t host_version = 2;            // request 49 +7
    int16_t host_level = 3;              // request 11 +4
    uint32_t host_window = 0x000200A6;   // request 11 +11: the host's main window
    std::string caller_tag = "ACAD";     // request 50 +8, up to 8 characters
};

// Every packet of the session, as the driver answered it.
struct ConfigSessionReplies {
    Packet identify{CFG_IDENTIFY};
    Packet messages{CFG_LOAD_MESSAGES};
    Packet host_level{CFG_HOST_LEVEL};
    Packet model{CFG_MODEL_NAME};
    Packet entry{CFG_ENTRY};
    Packet save{CFG_SAVE};
    // Every step succeeded: the host check passed and 11, 20, 21 and 47 answered 0.
    bool ok() const;
};

// Sends the six requests in order, whatever the driver answers (a refused step shows in
// the replies, and the latch makes the later steps answer -1 as a host would see them).
ConfigSessionReplies run_config_session(Host& host, const ConfigSession& session = {});

// What the host learns at configuration time for the stored record and plots with: the
// plot area (inches) and the host units per inch, from the configuration entry. Its
// dialog is shown to nobody; the exchange's records are cleared afterwards. res is 0
// when the driver reported none.
struct ConfiguredArea {
    double x_in = 0, y_in = 0, res = 0;
};
ConfiguredArea configured_area(Host& host);

}  // namespace sim
