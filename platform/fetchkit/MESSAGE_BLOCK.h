// The request and reply record of the exchange with the accounting server, and the
// commands. The record travels whole (2068 bytes) inside a frame (see PROTOCOL.md);
// its numbers are little-endian as laid out here. The fields lie at their natural
// alignment, so the layout has no hidden padding; the offsets are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SystemTime.h"

enum FETCHKIT_COMMAND : uint32_t {
  FETCHKIT_ACCESS_REQUEST = 1,   // access check: Status 0 granted, 8 denied
  FETCHKIT_DB_FILE = 4,          // download of the month's database file
  FETCHKIT_DB_FILES_SIZE = 16,   // name, sizes and record count of the month's file
};

// Values of MESSAGE_BLOCK::Status in replies.
enum : uint8_t {
  FETCHKIT_STATUS_OK = 0,
  FETCHKIT_STATUS_NO_FILE = 2,         // the month has no database file
  FETCHKIT_STATUS_SERVER_ERROR = 3,    // the server could not read the file
  FETCHKIT_STATUS_ACCESS_DENIED = 8,   // DenialReason says why
};

struct MESSAGE_BLOCK {
  uint8_t Reserved[1509];      // Fetchkit's own; zero on the wire
  uint8_t Status;
  uint8_t Alignment[2];
  SYSTEMTIME RequestDate;
  char DBFileName[260];        // zero-terminated
  uint32_t DBFileSize;         // bytes
  uint32_t DBFileSize2;        // bytes as well (see PROTOCOL.md)
  uint8_t Reserved2[8];        // Fetchkit's own; zero on the wire
  int32_t RecordCount;         // printed plus blocked jobs
  char DenialReason[260];      // zero-terminated
};

static_assert(sizeof(MESSAGE_BLOCK) == 2068);
static_assert(offsetof(MESSAGE_BLOCK, Status) == 1509);
static_assert(offsetof(MESSAGE_BLOCK, RequestDate) == 1512);
static_assert(offsetof(MESSAGE_BLOCK, DBFileName) == 1528);
static_assert(offsetof(MESSAGE_BLOCK, DBFileSize) == 1788);
static_assert(offsetof(MESSAGE_BLOCK, DBFileSize2) == 1792);
static_assert(offsetof(MESSAGE_BLOCK, RecordCount) == 1804);
static_assert(offsetof(MESSAGE_BLOCK, DenialReason) == 1808);
static_assert(sizeof(FETCHKIT_COMMAND) == 4);
