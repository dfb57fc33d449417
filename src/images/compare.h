// Compare (-c): the loaders run as for a load, but each byte is read from the
// board at the address it would go to and compared with the image; nothing
// is written.
#pragma once

// Puts the comparing writer in the slot, in place of the one there.
void StartCompare();
// Prints the count and the first differences (address, board, image) and
// puts back the writer StartCompare replaced. True when none differ.
bool ReportCompare();
