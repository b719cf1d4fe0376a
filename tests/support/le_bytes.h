// Fields of little-endian file bytes read and written in place (the host is
// little-endian, as the byte streams assert).
#ifndef TIECHECK_TESTS_SUPPORT_LE_BYTES_H
#define TIECHECK_TESTS_SUPPORT_LE_BYTES_H

#include <cstdint>
#include <cstring>

namespace lastest {

template <typename T>
void put(uint8_t* at, T v) {
  memcpy(at, &v, sizeof(T));
}

template <typename T>
T get(const uint8_t* at) {
  T v;
  memcpy(&v, at, sizeof(T));
  return v;
}

}  // namespace lastest

#endif
