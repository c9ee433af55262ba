// pumpTokens for a sliced import (app/slice_plan.h): the slices imported on threads of their
// own, each into its part of the output, and the parts written in order on the calling thread.
//
// What a slice meets ends the import as it would end the whole table's: the parts before it
// and its own are written, then its failure is reported (a read error, a cut table, no memory)
// and no slice behind it counts; the end mark in a slice closes the table there. The messages
// and damaged memos of each slice are said in order, the memos by their number in the whole
// import, once every slice before theirs is written.
#pragma once

#include "app/import.h"

namespace zevimport {

// After openImport, for a run with run.slices and its progress bar (pumpTokens calls it); gives
// the exit code as pumpTokens does.
int pumpSlices(Import &run);

} // namespace zevimport
