#pragma once

// Codes with a meaning of their own on the device, in the store's reference rows and in the
// configuration image. Every layer that tests one of them reads it from here.

namespace orvet {

// TypeDevice: the board of the USPD itself, the module type of on-board channels (whose
// num_iface and numdevice are -1: on no interface, on no module) and of their templates.
inline constexpr int kBoardType = 15;

// TypeIface: the AT modem, the only interface kind with an initialisation string.
inline constexpr int kModemInterface = 3;

// Port: COM1. Only its interfaces offer the DTR setting, and a callback needs the modem there.
inline constexpr int kCom1 = 1;

// act_corr, the correction of analog and counting inputs: none, or the coefficient coef_corr
// added, subtracted, multiplied or divided by (codes 0 to 4).
enum CorrectionCode : int {
    kNoCorrection = 0,
    kAdd = 1,
    kSubtract = 2,
    kMultiply = 3,
    kDivide = 4,
};

}  // namespace orvet
