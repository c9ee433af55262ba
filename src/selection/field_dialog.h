// The field-selection dialog: the host runs its dialog script "zevdbasw.xsk" on the filter's
// request, and the filter reads back which fields the user picked.
//
// Everything goes through command packets (command_packet.h) sent with the host's runCommand,
// each made, sent and deleted before the next: the script is run, the host's dialog is prepared,
// the values "button" and "fields" that the script left behind are read and cleared, and the
// dialog is finished.
#pragma once

#include <cstdint>

#include "zev/host_abi.h"

namespace zev {

// The dialog script, looked for in the directory that getDirectory names.
inline constexpr char kDialogScript[] = "zevdbasw.xsk";

// The user's choice.
inline constexpr std::uint16_t kChoiceAllFields = 0;
inline constexpr std::uint16_t kChoiceListedFields = 1;

// Runs the dialog once. Returns 0 when there is no usable choice (the script reported 0 or -1 or
// nothing, the user left "button" empty, the host has no runCommand, the script's path does not
// fit its 260-byte buffer, or memory ran out on either side); otherwise the status that the script
// reported, of which only 1 means "go on".
//
// When the result is not 0, *choice is set; when it is kChoiceListedFields, *fieldList receives a
// copy of the "fields" value on the filter's heap (an empty text when the script left none),
// whole, however long; the caller frees it with heapRelease. When the result is 0, neither is
// touched. With choice or fieldList null, nothing is done and the result is 0.
std::uint16_t runFieldDialog(const ZevSlot *fileServices, const ZevSlot *hostServices,
                             std::uint16_t *choice, char **fieldList);

} // namespace zev
