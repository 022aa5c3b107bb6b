// The frame around every record of the exchange: a 12-byte header in network byte
// order (magic, command, payload length), then the payload. Replies carry the
// request's command with FETCHKIT_REPLY_FLAG set. See PROTOCOL.md.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "MESSAGE_BLOCK.h"

static_assert(std::endian::native == std::endian::little,
              "MESSAGE_BLOCK travels in the host's layout, which must be little-endian");

struct FetchkitFrame {
  static constexpr uint32_t Magic = 0x54564B46;  // "TVKF"
  static constexpr uint32_t ReplyFlag = 0x80000000u;
  static constexpr size_t HeaderSize = 12;
  static constexpr uint32_t BlockSize = sizeof(MESSAGE_BLOCK);

  uint32_t magic = Magic;
  uint32_t command = 0;
  uint32_t length = 0;

  void Encode(uint8_t out[HeaderSize]) const {
    Put(out, magic);
    Put(out + 4, command);
    Put(out + 8, length);
  }
  static FetchkitFrame Decode(const uint8_t in[HeaderSize]) {
    FetchkitFrame f;
    f.magic = Get(in);
    f.command = Get(in + 4);
    f.length = Get(in + 8);
    return f;
  }

 private:
  static void Put(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  }
  static uint32_t Get(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  }
};
