// Client side of the exchange with the accounting server (protocol: PROTOCOL.md).
//
// The connection is the caller's TIdTCPClient, connected before a call and
// disconnected after it; one exchange at a time per client and block. Every failure
// raises Exception with a message that says what failed. A reply frame that is not
// whole within the client's ReadTimeout of its request fails the exchange. Replies are
// checked before the caller sees them: a frame that is not exactly one record, a file
// name that is not a plain file name, or text without a terminating zero never reaches
// the block unchecked.
#pragma once

#include <cstdint>
#include <string>

#include "MESSAGE_BLOCK.h"
#include "SystemTime.h"
#include "TIdTCPClient.h"

class CEnv;
class CDataBaseUtils;

class CRemoteAccess {
 public:
  // ClientTempFolder = CEnv::TempFolder + "/Fetchkit", created (mode 0700); the partial
  // downloads (".fetchkit-part-*") that an earlier run left in it are removed.
  // Raises Exception when the folder cannot be created.
  CRemoteAccess(CEnv* env, CDataBaseUtils* dbUtils);
  virtual ~CRemoteAccess() = default;

  std::string ClientTempFolder;

  // Sends the command with the block.
  void SendCommand(FETCHKIT_COMMAND command, TIdTCPClient* client, MESSAGE_BLOCK* block);
  // Reads one reply into the block (overwritten only when the reply is sound).
  void ReadMessageBlock(TIdTCPClient* client, MESSAGE_BLOCK* block);
  // Asks about the month of block->RequestDate; the next ReadMessageBlock gets
  // DBFileName, DBFileSize, DBFileSize2 and RecordCount.
  void GetDBFilesSize(TIdTCPClient* client, MESSAGE_BLOCK* block);
  // Downloads the month of date to path, whole or not at all: the bytes go to a
  // temporary file beside path, which is renamed to path only when exactly the number
  // of bytes that the server announced has arrived. The server's announcement is
  // taken as the file's size (the month may have grown since size was asked for); the
  // result is that size. The reply frame must be whole within the client's ReadTimeout
  // of the request; the stream then follows the client's speed rule (ReadToFile).
  uint32_t GetDBFile(TIdTCPClient* client, FETCHKIT_COMMAND command, const std::string& path,
                 uint32_t size, SYSTEMTIME date);
  // Deletes the regular files directly inside ClientTempFolder; subfolders, links and
  // everything elsewhere stay. Raises Exception when a file cannot be deleted.
  void ClearClientTempDir();

  // The longest file name, in bytes, that the file systems take.
  static constexpr size_t MaxFileName = 255;
  // The rule for server-supplied file names: a plain name of 1 to 255 bytes with no
  // "/" or "\", no control character, and neither "." nor "..".
  static bool IsPlainFileName(const std::string& name);

 private:
  CEnv* env_;
  CDataBaseUtils* dbUtils_;
  uint32_t lastCommand_ = 0;  // the request whose reply ReadMessageBlock reads next
  TIdTCPClient::Deadline replyDeadline_{};  // when that reply must be whole
};
