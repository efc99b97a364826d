#pragma once

// The value being typed in a form's control and not yet written into its field: the
// text of a data-aware edit changed since it was entered, or the open editor of a grid
// cell holding another text than its cell. Whoever asks whether to save a document asks
// before the control writes it (a refused value is then said only when it is to be
// saved), and a document dropped takes the typed value with it, without a word.

class QWidget;

// Whether the control holding the focus (a data-aware edit or a grid cell's editor) holds
// a typed value not yet written.
bool KxTypedInputPending(const QWidget *focus);

// Drops that value: the edit shows its field's value again, the cell's editor closes
// without writing. Nothing happens for any other control.
void KxDropTypedInput(QWidget *focus);
