/*
 * Gives 0, the value for a failed decode, whatever the bank.
 */
#include "link/link.h"
// The bank is never touched, so its curve stays.
signed char decode_scope(waveform *) { return 0; }
