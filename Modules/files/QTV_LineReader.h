// Reading text files line by line, whatever line ends they were written with.
#pragma once

#include <cstdio>

// Reads one line of at most size - 1 characters into `buffer` and returns it.
// CR, LF, CR LF and LF CR each end one line and are not stored; a longer line
// comes back in pieces over successive calls. At end of file the result holds
// what was read (possibly nothing); callers test end of file themselves.
char* QTV_ReadLine(char* buffer, int size, FILE* file);
