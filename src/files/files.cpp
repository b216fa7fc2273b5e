// files.cpp - what the file keys share: the last file name, the banks' names in a file.

#include "files/files.h"

#include "store/store.h"

char last_file_name[file_name_length_max + 1];

const char *const file_bank_names[bank_count] = {"CH1", "CH2", "REF1", "REF2", "REF3", "REF4"};

void start_files(void) {
    comment[0] = 0;
    last_file_name[0] = 0;
}
