// The computer's and the user's names as the system reports them, into a caller's
// 8-bit buffer (Windows GetComputerNameA / GetUserNameA). size: in, the buffer's size
// in bytes; out, the name's length without the terminator. False when the name does
// not fit or cannot be read; the buffer then holds an empty text.
#pragma once

#include <cstdint>

namespace sysnames {

bool GetComputerNameA(char* buffer, uint32_t* size);
bool GetUserNameA(char* buffer, uint32_t* size);

}  // namespace sysnames
