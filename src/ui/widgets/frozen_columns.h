// Keeps a list's first columns (its identity: number, code, name) in view when it scrolls sideways:
// a second view over the list's left edge shows only those columns, on the same model and selection,
// scrolled up and down with the list. Clicks, double-clicks and the context menu on it act as on
// the list (the list's signals are emitted). GUI thread only; the overlay is a child of the list.
#pragma once

class QTableView;

namespace twap {

// Returns the overlay (object name: the list's with "Frozen" appended).
QTableView* FreezeFirstColumns(QTableView* view, int count);

}  // namespace twap
