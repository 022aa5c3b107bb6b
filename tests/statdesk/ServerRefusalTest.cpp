// What a size reply means: a file to fetch, or a refusal that says why.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "ServerRefusal.h"

namespace {

// One table row holds the size reply's status, file name and denial reason, plus what Fetchable is
// expected to do with them. The message, Denied and Reason checks apply only when a refusal is
// thrown.
struct ReplyCase {
  const char* name;
  uint8_t status;
  const char* file;
  const char* reason;
  bool fetchable;
  bool denied;
  const char* message;
};

TEST(ServerRefusal, SizeReplyStatusDecidesWhetherTheMonthIsFetched) {
  // An OK status with an empty file name is expected to refuse with the same message as
  // FETCHKIT_STATUS_NO_FILE. An unknown status such as 77 is expected to be quoted by number.
  const ReplyCase cases[] = {
      {"a file", FETCHKIT_STATUS_OK, "2026-12.mdb", "", true, false, ""},
      {"no name", FETCHKIT_STATUS_OK, "", "", false, false, "The server has no database for 2026-12."},
      {"no file", FETCHKIT_STATUS_NO_FILE, "2026-12.mdb", "", false, false, "The server has no database for 2026-12."},
      {"denied", FETCHKIT_STATUS_ACCESS_DENIED, "", "Night shift only", false, true,
       "The server denied access to 2026-12. Reason: Night shift only"},
      {"unreadable", FETCHKIT_STATUS_SERVER_ERROR, "2026-12.mdb", "", false, false,
       "The server could not read its database for 2026-12."},
      {"unknown", 77, "2026-12.mdb", "", false, false,
       "The server answered the question about 2026-12 with status 77."},
  };
  // Only year and month appear in the expected messages, as "2026-12"; wDay does not.
  SYSTEMTIME date{};
  date.wYear = 2026;
  date.wMonth = 12;
  date.wDay = 16;
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    MESSAGE_BLOCK reply{};
    reply.Status = c.status;
    // Copying at most size - 1 bytes keeps the last byte zero from reply{}, so both fields stay
    // terminated.
    std::strncpy(reply.DBFileName, c.file, sizeof reply.DBFileName - 1);
    std::strncpy(reply.DenialReason, c.reason, sizeof reply.DenialReason - 1);
    std::optional<ServerRefusal> refusal;
    try {
      // Fetchable signals a refusal by throwing ServerRefusal; a normal return means the month can
      // be fetched.
      ServerRefusal::Fetchable(reply, date);
    } catch (const ServerRefusal& e) {
      refusal = e;
    }
    EXPECT_EQ(!refusal, c.fetchable);
    if (!refusal) continue;
    EXPECT_EQ(refusal->Message(), c.message);
    EXPECT_EQ(refusal->Denied, c.denied);
    // Reason is expected to be empty unless the status was a denial.
    EXPECT_EQ(refusal->Reason, c.denied ? c.reason : "");
  }
}

// Every byte of DenialReason is 'x' with no terminator. DenialReason must stop at the field's
// size, giving a string exactly that long.
TEST(ServerRefusal, ADenialReasonThatFillsItsFieldStopsAtTheFieldsEnd) {
  MESSAGE_BLOCK reply{};
  std::memset(reply.DenialReason, 'x', sizeof reply.DenialReason);
  EXPECT_EQ(ServerRefusal::DenialReason(reply), std::string(sizeof reply.DenialReason, 'x'));
}

}  // namespace
