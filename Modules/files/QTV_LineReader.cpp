#include "files/QTV_LineReader.h"

char* QTV_ReadLine(char* buffer, int size, FILE* file) {
  if (!buffer || size < 1) return buffer;
  buffer[0] = 0;
  if (!file) return buffer;
  int length = 0;
  while (length < size - 1) {
    int c = fgetc(file);
    if (c == EOF) break;
    if (c == '\r' || c == '\n') {
      // The partner of this line end (LF after CR, CR after LF) belongs to it.
      int next = fgetc(file);
      if (next != EOF && next != (c == '\r' ? '\n' : '\r')) ungetc(next, file);
      break;
    }
    buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = 0;
  return buffer;
}
