/*
 * Turns a size reply's status into either a plain return or a thrown ServerRefusal whose message
 * names the requested month. Only an access denial sets Denied and carries the server's reason.
 */
#include "ServerRefusal.h"

#include <cstdio>
#include <cstring>

namespace {
std::string MonthText(const SYSTEMTIME& date) {
  char month[16];
  // The year is zero-padded to four digits and the month to two; the buffer fits any 16-bit year.
  std::snprintf(month, sizeof month, "%04u-%02u", unsigned{date.wYear}, unsigned{date.wMonth});
  return month;
}
}  // namespace

std::string ServerRefusal::DenialReason(const MESSAGE_BLOCK& reply) {
  // strnlen stops at the field's end, so a reason that fills the field without a NUL is still read
  // in bounds.
  return std::string(reply.DenialReason, strnlen(reply.DenialReason, sizeof reply.DenialReason));
}

void ServerRefusal::Fetchable(const MESSAGE_BLOCK& reply, const SYSTEMTIME& date) {
  const std::string month = MonthText(date);
  switch (reply.Status) {
    case FETCHKIT_STATUS_OK:
      // An OK status with an empty file name falls through to the no-database refusal.
      if (reply.DBFileName[0] != '\0') return;
      [[fallthrough]];
    case FETCHKIT_STATUS_NO_FILE:
      throw ServerRefusal("The server has no database for " + month + ".", false, {});
    case FETCHKIT_STATUS_ACCESS_DENIED:
      throw ServerRefusal("The server denied access to " + month + ". Reason: " + DenialReason(reply), true,
                          DenialReason(reply));
    case FETCHKIT_STATUS_SERVER_ERROR:
      throw ServerRefusal("The server could not read its database for " + month + ".", false, {});
    default:
      throw ServerRefusal("The server answered the question about " + month + " with status " +
                              std::to_string(reply.Status) + ".",
                          false, {});
  }
}
