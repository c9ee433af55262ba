// The wait pointer around the field-selection dialog. The mouse pointer is the process's, and
// imports of their own (item 67) on several threads may each run their dialog: the first of
// them to begin remembers the pointer shown before, and the last to end shows it again, so that
// no import ends by bringing back the wait pointer that another one still shows. One import
// at a time gets exactly what it saved back at its close.
#pragma once

namespace zev {

// Remembers the pointer shown now, unless an earlier hold that has not ended already did.
void beginPointerHold();

// Ends one hold; the last to end shows the remembered pointer again (unless it was none).
void endPointerHold();

} // namespace zev
