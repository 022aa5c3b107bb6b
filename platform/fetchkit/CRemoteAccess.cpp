/*
 * Talks to the download server over a TCP client. Each request goes out as a frame header followed
 * by a fixed-size message block. The reply is read back, within a deadline set when the request
 * was sent, and checked against the command it answers. SendCommand records the command and the
 * deadline that ReadMessageBlock then uses up, so the two must alternate. GetDBFile pairs them
 * itself and streams the announced file into a hidden partial file beside the target, which is
 * renamed into place only when whole.
 */
#include "CRemoteAccess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CEnv.h"
#include "Exception.h"
#include "FetchkitFrame.h"
#include "TIdTCPClient.h"

namespace fs = std::filesystem;

namespace {

// The hidden name a download is written under until it is whole.
const char kPartialPrefix[] = ".fetchkit-part-";

// Removes the partial downloads that a run which ended in the middle of one left in
// folder: regular files of that name directly inside it, nothing else.
void RemovePartialDownloads(const std::string& folder) {
  std::error_code ec;
  // A read error ends the scan quietly, and failures of unlink are ignored.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat st {};
    // rfind at position 0 tests the prefix. lstat does not follow links, so a symbolic link with
    // the prefix is left alone.
    if (name.rfind(kPartialPrefix, 0) == 0 && lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      unlink(it->path().c_str());
  }
}

std::string CommandName(uint32_t command) {
  switch (command) {
    case FETCHKIT_ACCESS_REQUEST: return "access request";
    case FETCHKIT_DB_FILE: return "database file download";
    case FETCHKIT_DB_FILES_SIZE: return "database size request";
    default: return "command " + std::to_string(command);
  }
}

std::string MonthText(const SYSTEMTIME& date) {
  char text[16];
  // The result is a four-digit year, a dash and a two-digit month, used in download messages.
  std::snprintf(text, sizeof text, "%04u-%02u", unsigned{date.wYear}, unsigned{date.wMonth});
  return text;
}

void SendFrame(TIdTCPClient* client, uint32_t command, const MESSAGE_BLOCK& block) {
  // Fetchkit's own bytes go out as zero whatever the caller's block holds there.
  MESSAGE_BLOCK wire = block;
  std::memset(wire.Reserved, 0, sizeof wire.Reserved);
  std::memset(wire.Reserved2, 0, sizeof wire.Reserved2);
  uint8_t frame[FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK)];
  FetchkitFrame header;
  header.command = command;
  // The length is always one block, whatever the command.
  header.length = FetchkitFrame::BlockSize;
  header.Encode(frame);
  // The block goes out in the struct's in-memory layout, right after the header.
  std::memcpy(frame + FetchkitFrame::HeaderSize, &wire, sizeof wire);
  client->WriteBuffer(frame, sizeof frame);
}

// Reads one reply frame to the given command, whole by the deadline, and checks it;
// throws with what was wrong.
MESSAGE_BLOCK ReceiveReply(TIdTCPClient* client, uint32_t command, TIdTCPClient::Deadline deadline) {
  const std::string what = "Reading the reply to the " + CommandName(command) + " failed: ";
  const std::string late =
      "the reply did not arrive whole within " + std::to_string(client->ReadTimeout) + " ms of the request";
  auto read = [&](void* data, size_t size) {
    try {
      // Both reads share one deadline, so a slow header leaves less time for the block.
      client->ReadBuffer(data, size, deadline, late);
    } catch (const Exception& e) {
      throw Exception(what + e.Message());
    }
  };
  uint8_t head[FetchkitFrame::HeaderSize];
  read(head, sizeof head);
  FetchkitFrame frame = FetchkitFrame::Decode(head);
  if (frame.magic != FetchkitFrame::Magic) throw Exception(what + "the server sent no Fetchkit frame.");
  // A reply carries the request's command with the reply flag set. Anything else is reported under
  // the name of the command it does answer.
  if (frame.command != (command | FetchkitFrame::ReplyFlag))
    throw Exception(what + "the server answered " + CommandName(frame.command & ~FetchkitFrame::ReplyFlag) +
                    " instead.");
  if (frame.length != FetchkitFrame::BlockSize)
    throw Exception(what + "the reply holds " + std::to_string(frame.length) + " bytes instead of " +
                    std::to_string(FetchkitFrame::BlockSize) + ".");
  MESSAGE_BLOCK reply;
  read(&reply, sizeof reply);
  // Text fields end within their width, whatever the server sent.
  reply.DenialReason[sizeof reply.DenialReason - 1] = '\0';
  const void* end = std::memchr(reply.DBFileName, '\0', sizeof reply.DBFileName);
  if (!end) throw Exception(what + "the file name has no end within 260 bytes.");
  std::string name(reply.DBFileName);
  // An empty name is accepted; any other name must be plain, so it cannot lead out of a folder.
  if (!name.empty() && !CRemoteAccess::IsPlainFileName(name))
    throw Exception(what + "the server named the file \"" + name + "\", which is not a plain file name.");
  return reply;
}

}  // namespace

CRemoteAccess::CRemoteAccess(CEnv* env, CDataBaseUtils* dbUtils) : env_(env), dbUtils_(dbUtils) {
  if (!env_ || env_->TempFolder.empty())
    throw Exception("CRemoteAccess: no temporary folder to download into.");
  ClientTempFolder = env_->TempFolder + "/Fetchkit";
  std::error_code ec;
  fs::create_directories(ClientTempFolder, ec);
  if (ec) throw Exception("CRemoteAccess: can't create the folder " + ClientTempFolder + ": " + ec.message() + ".");
  struct stat st {};
  if (lstat(ClientTempFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw Exception("CRemoteAccess: " + ClientTempFolder + " is not a folder.");
  // The folder is limited to its owner; the result of chmod is not checked.
  chmod(ClientTempFolder.c_str(), 0700);
  // This runs on every construction, so partial files left by an interrupted run do not pile up.
  RemovePartialDownloads(ClientTempFolder);
}

bool CRemoteAccess::IsPlainFileName(const std::string& name) {
  // For example, "a/b" and ".." are refused, while "..." is accepted.
  if (name.empty() || name.size() > MaxFileName || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    // Control characters and both kinds of slash are refused.
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

void CRemoteAccess::SendCommand(FETCHKIT_COMMAND command, TIdTCPClient* client, MESSAGE_BLOCK* block) {
  if (!client || !block) throw Exception("SendCommand: no connection or no block.");
  // The reply is due within the read time-out of the request, however it trickles in.
  replyDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(client->ReadTimeout);
  try {
    SendFrame(client, command, *block);
  } catch (const Exception& e) {
    throw Exception("Sending the " + CommandName(command) + " failed: " + e.Message());
  }
  // The command is recorded only after the send succeeds, so a failed send leaves nothing to read.
  lastCommand_ = command;
}

void CRemoteAccess::ReadMessageBlock(TIdTCPClient* client, MESSAGE_BLOCK* block) {
  if (!client || !block) throw Exception("ReadMessageBlock: no connection or no block.");
  if (lastCommand_ == 0) throw Exception("ReadMessageBlock: no request was sent.");
  uint32_t command = lastCommand_;
  // The command is cleared before reading, so a failed read cannot be read again against the same
  // request.
  lastCommand_ = 0;
  *block = ReceiveReply(client, command, replyDeadline_);
}

// This only sends. The reply must be fetched with ReadMessageBlock.
void CRemoteAccess::GetDBFilesSize(TIdTCPClient* client, MESSAGE_BLOCK* block) {
  SendCommand(FETCHKIT_DB_FILES_SIZE, client, block);
}

uint32_t CRemoteAccess::GetDBFile(TIdTCPClient* client, FETCHKIT_COMMAND command, const std::string& path,
                                  uint32_t size, SYSTEMTIME date) {
  (void)size;  // the server's announcement decides; see the header
  if (!client) throw Exception("GetDBFile: no connection.");
  if (command != FETCHKIT_DB_FILE)
    throw Exception("GetDBFile: " + CommandName(command) + " is not a file download.");
  if (path.empty()) throw Exception("GetDBFile: no local path given.");

  // The request is zero-filled, and only the date is set.
  MESSAGE_BLOCK request{};
  request.RequestDate = date;
  SendCommand(command, client, &request);
  // Clearing the command keeps ReadMessageBlock from reading this reply a second time.
  lastCommand_ = 0;
  MESSAGE_BLOCK reply = ReceiveReply(client, command, replyDeadline_);
  const std::string month = MonthText(date);
  switch (reply.Status) {
    case FETCHKIT_STATUS_OK: break;
    case FETCHKIT_STATUS_NO_FILE:
      throw Exception("Download of " + month + " failed: the server has no database for that month.");
    case FETCHKIT_STATUS_ACCESS_DENIED:
      throw Exception("Download of " + month + " failed: access denied. " + reply.DenialReason);
    default:
      throw Exception("Download of " + month + " failed: the server reported status " +
                      std::to_string(reply.Status) + ".");
  }
  const uint64_t announced = reply.DBFileSize;

  fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A short hidden name beside the target: same file system, so the rename is atomic.
  std::string pattern = (folder / (std::string(kPartialPrefix) + "XXXXXX")).string();
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  // mkostemp replaces the X's, creates the file exclusively with owner-only access, and opens it
  // close-on-exec.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    throw Exception("Download of " + month + " failed: can't create a file in " + folder.string() + ": " +
                    std::strerror(errno) + ".");
  const std::string tempPath(temp.data());

  try {
    uint64_t done = 0;
    try {
      // done is updated through the reference, so the message counts the bytes received even when
      // the read fails.
      client->ReadToFile(fd, announced, done);
    } catch (const Exception& e) {
      throw Exception("Download of " + month + " failed after " + std::to_string(done) + " of " +
                      std::to_string(announced) + " bytes into " + tempPath + ": " + e.Message());
    }
    if (done < announced)
      throw Exception("Download of " + month + " failed: the server closed the connection after " +
                      std::to_string(done) + " of " + std::to_string(announced) + " bytes.");
    // A delayed write error may show only at close, so close is checked before the rename.
    int rc = close(fd);
    fd = -1;
    if (rc != 0)
      throw Exception("Download of " + month + " failed: writing " + tempPath + ": " + std::strerror(errno) + ".");
    // The rename stays within one folder and replaces any file already at path in one step.
    if (rename(tempPath.c_str(), path.c_str()) != 0)
      throw Exception("Download of " + month + " failed: can't name the file " + path + ": " +
                      std::strerror(errno) + ".");
  } catch (...) {
    // Any failure closes the descriptor if it is still open, removes the partial file, and
    // rethrows.
    if (fd >= 0) close(fd);
    unlink(tempPath.c_str());
    throw;
  }
  // The result is the size the server announced, which matches the bytes written, since a shorter
  // count throws above.
  return reply.DBFileSize;
}

void CRemoteAccess::ClearClientTempDir() {
  std::error_code ec;
  fs::directory_iterator it(ClientTempFolder, ec);
  if (ec) {
    // A missing folder counts as already clear.
    if (ec == std::errc::no_such_file_or_directory) return;
    throw Exception("ClearClientTempDir: can't read " + ClientTempFolder + ": " + ec.message() + ".");
  }
  std::string firstFailure;
  for (const auto& entry : it) {
    std::error_code sec;
    // Symbolic links and non-regular entries are skipped. Deletion continues past failures, and
    // only the first failure is reported.
    if (!entry.is_regular_file(sec) || entry.is_symlink(sec)) continue;
    if (!fs::remove(entry.path(), sec) && sec && firstFailure.empty())
      firstFailure = entry.path().string() + ": " + sec.message();
  }
  if (!firstFailure.empty()) throw Exception("ClearClientTempDir: can't delete " + firstFailure + ".");
}
