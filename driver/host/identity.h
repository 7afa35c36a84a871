// The driver's identity text: in the descriptor the host reads after PLADI, in the reply
// to the host check and under the about box's caption.
#pragma once

#define DRIVER_IDENTITY_TEXT "Orvix 4410/4430 Wide Format [Ver. 3.0.0] ADI 4.3 "

inline constexpr int IDENTITY_REPLY_LEN = 81;  // bytes of the identity copied into replies

// The identity as the replies carry it: the text, NUL-padded to IDENTITY_REPLY_LEN.
inline constexpr char k_identity_reply[IDENTITY_REPLY_LEN] = DRIVER_IDENTITY_TEXT;
