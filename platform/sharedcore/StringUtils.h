// Bounded text helpers. Every size is the size of the destination buffer in bytes,
// terminator included: nothing is written past it and the result is always
// zero-terminated (a size of 0 writes nothing). A null source counts as "".
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <strings.h>

// Copies src into dst, cutting it to dstSize - 1 bytes. Returns dst.
inline char* SAFECPY(char* dst, const char* src, size_t dstSize) {
  if (!dst || dstSize == 0) return dst;
  size_t n = src ? strnlen(src, dstSize - 1) : 0;
  if (n) std::memmove(dst, src, n);
  dst[n] = '\0';
  return dst;
}

// Appends src to the text in dst, cutting it so that the whole stays within dstSize - 1
// bytes. A dst without a terminator inside dstSize is terminated at its last byte first.
// Returns dst.
inline char* SAFECAT(char* dst, const char* src, size_t dstSize) {
  if (!dst || dstSize == 0) return dst;
  size_t used = strnlen(dst, dstSize);
  if (used >= dstSize) {
    dst[dstSize - 1] = '\0';
    return dst;
  }
  size_t room = dstSize - 1 - used;
  size_t n = src ? strnlen(src, room) : 0;
  if (n) std::memmove(dst + used, src, n);
  dst[used + n] = '\0';
  return dst;
}

// Length of text, looking at no more than maxLen bytes (maxLen when no terminator was met).
inline size_t SAFESTRLEN(const char* text, size_t maxLen) { return text ? strnlen(text, maxLen) : 0; }

// True when both texts are equal ignoring the case of ASCII letters; two null texts are
// equal, a null and a non-null one are not.
inline bool STRINGS_IDENTICAL_NO_CASE(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return strcasecmp(a, b) == 0;
}
inline bool STRINGS_IDENTICAL_NO_CASE(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
