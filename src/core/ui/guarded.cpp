/*
 * Runs an action, shows the text of any std::exception it throws in an error box, and returns
 * whether the action finished.
 */
#include "core/ui/guarded.h"

#include <exception>

#include "core/texts.h"

namespace orvet {

bool guarded(MessageBoxes& messages, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        messages.error(QString::fromUtf8(error.what()), texts::kError);
    }
    return false;
}

}  // namespace orvet
