// files.cpp - what the file keys share: the last file name.

#include "files/files.h"

#include "store/store.h"

char last_file_name[file_name_length_max + 1];

void start_files(void) {
    comment[0] = 0;
    last_file_name[0] = 0;
}
