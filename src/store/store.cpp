#include "store/store.h"
waveform chanel_1, chanel_2, ref_1, ref_2, ref_3, ref_4;
waveform *const banks[bank_count] = {&chanel_1, &chanel_2, &ref_1, &ref_2, &ref_3, &ref_4};
waveform *wavebank = nullptr;
char buffer[buffer_size];
short hex_to_int(const char *) { return 0; }
