// libzevdbaso.so is the zevfilter static library linked whole; its exports are fixed by
// exports.map. This file only gives the module target a source of its own.
