// How a request answers a failure: the status word -1, and for a new failure its message
// on the console and the latch that refuses the plot's later requests.
#pragma once

// True (and the status set to -1) while a failure is latched.
bool refused_by_latch();

// Prints message row `message_row` on the console, latches a configuration failure and
// answers -1.
void fail_request(int message_row);
