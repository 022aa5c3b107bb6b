// The meaning of the server's answer to a size request. Fetchable() returns when the
// reply names a file to fetch; otherwise it throws a ServerRefusal that says why: a
// denial (status 8, with the server's reason), a file the server could not read (3),
// no database for the month (2, or an empty file name) or a status it does not know.
#pragma once

#include <string>

#include "Exception.h"
#include "MESSAGE_BLOCK.h"
#include "SystemTime.h"

class ServerRefusal : public Exception {
 public:
  ServerRefusal(const std::string& message, bool denied, std::string reason)
      : Exception(message), Denied(denied), Reason(std::move(reason)) {}

  // Throws unless the size reply for the month of date names a file to fetch.
  static void Fetchable(const MESSAGE_BLOCK& reply, const SYSTEMTIME& date);
  // The reason text of a denial, up to its NUL or the field's end.
  static std::string DenialReason(const MESSAGE_BLOCK& reply);

  bool Denied;
  std::string Reason;
};
