#pragma once

class QWidget;

namespace shouju {

// Turns a screen's text boxes and drop-down boxes into borderless read-only
// displays that keep their text (after a save).
void LockInputControls(QWidget* screen);

} // namespace shouju
