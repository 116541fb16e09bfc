#include "files/QTV_LineReader.h"

char* QTV_ReadLine(char* buffer, int size, FILE* file) {
  if (!buffer || size < 1) return buffer;
  buffer[0] = 0;
  if (!file) return buffer;
  // One lock for the whole line instead of one per character.
  flockfile(file);
  int length = 0;
  while (length < size - 1) {
    const int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\r' || c == '\n') {
      // The partner of this line end (LF after CR, CR after LF) belongs to it.
      const int next = getc_unlocked(file);
      if (next != EOF && next != (c == '\r' ? '\n' : '\r')) ungetc(next, file);
      break;
    }
    buffer[length++] = static_cast<char>(c);
  }
  funlockfile(file);
  buffer[length] = 0;
  return buffer;
}
