/*
 * Converts between BaudRateCode and bit rates through one ordered table, checks line settings
 * against the enumerators' ranges and counts how long a character is on the line. baudOf and
 * baudRateOf are inverses only while the table's order matches the order of BaudRateCode.
 */
#include "serial/comm_types.h"

#include <array>

namespace orvet {
namespace {

constexpr std::array<int, 15> kBaudTable = {110,   300,   600,    1200,   2400,
                                            4800,  9600,  14400,  19200,  38400,
                                            56000, 57600, 115200, 128000, 256000};

}  // namespace

int baudOf(BaudRateCode rate) {
    const int ordinal = static_cast<int>(rate);
    // A code cast from an out-of-range int, such as 15 or -1, gives 0 instead of reading past the
    // table.
    if (ordinal < 0 || ordinal >= static_cast<int>(kBaudTable.size()))
        return 0;
    return kBaudTable[static_cast<std::size_t>(ordinal)];
}

// Linear search for an exact rate: 9600 finds index 6 and yields cbr9600, while 9601 returns false
// and leaves *rate untouched.
bool baudRateOf(int baud, BaudRateCode* rate) {
    for (std::size_t i = 0; i < kBaudTable.size(); ++i) {
        if (kBaudTable[i] == baud) {
            *rate = static_cast<BaudRateCode>(i);
            return true;
        }
    }
    return false;
}

bool acceptableLineSettings(const LineSettings& s) {
    // The range checks reject enumerator values cast from arbitrary ints, not just bad counts.
    return s.baudRate > 0 && s.dataBits >= 5 && s.dataBits <= 8 && s.parity >= paNone &&
           s.parity <= paSpace && s.stopBits >= sb1_0 && s.stopBits <= sb2_0 &&
           s.control >= ccNone && s.control <= ccHard;
}

int halfBitsPerChar(const LineSettings& s) {
    const int parityBits = s.parity == paNone ? 0 : 1;
    const int stopHalfBits = s.stopBits == sb1_0 ? 2 : s.stopBits == sb1_5 ? 3 : 4;
    // Example: 8 data bits, no parity and 1 stop bit give 2*(1+8+0)+2 = 20 half bits (10 bits). 7
    // data bits, even parity and 1.5 stop bits give 2*(1+7+1)+3 = 21.
    return 2 * (1 + s.dataBits + parityBits) + stopHalfBits;
}

}  // namespace orvet
