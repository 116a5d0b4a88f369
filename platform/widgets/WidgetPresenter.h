#pragma once
// The station's real boxes: modal message boxes, and the touch list for a choice.

namespace Dialogs {

// From now on boxes are shown over the station's window in front (the running station;
// tests record instead).
void UseWidgetBoxes();

}  // namespace Dialogs
