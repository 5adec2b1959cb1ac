#pragma once

#include "core/message_boxes.h"
#include "link/upload_decisions.h"

namespace orvet {

// Asks the user with the program's question boxes.
class MessageBoxDecisions final : public UploadDecisions {
public:
    explicit MessageBoxDecisions(MessageBoxes& messages) : messages_(messages) {}

    bool acceptFirmware(int major, int minor) override;
    bool restartDevice() override;
    bool clearArchives() override;

private:
    MessageBoxes& messages_;
};

}  // namespace orvet
