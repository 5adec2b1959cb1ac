#pragma once

namespace orvet {

class Dataset;

// Kinds 2 to 5 have their own grid icon.
bool isBusInterface(int kind);

// Appends an interface to `interfaces` (tblSpecInterFace, which gives it the current USPD)
// with the settings of a new line: kind, port and speed code 0, DTR disabled, no parity,
// 8 data bits, 1 stop bit. The row stays pending until it is posted.
void addInterface(Dataset& interfaces);

}  // namespace orvet
