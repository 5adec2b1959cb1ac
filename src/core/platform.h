#pragma once

#include "core/clock.h"
#include "core/main_thread.h"
#include "core/settings.h"

namespace orvet {

class MessageBoxes;

// The services of the host that the program's components use; the program passes the Qt
// ones, tests pass deterministic ones (a test clock, scripted message boxes, settings in a
// temporary file). Only the windows and the command line show message boxes (they include
// core/message_boxes.h); the logic hands what it has to say to them as values.
struct Platform {
    Clock& clock;
    MainThread& mainThread;
    MessageBoxes& messages;
    Settings settings;
};

}  // namespace orvet
