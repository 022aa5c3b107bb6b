// Samba's smbd on 127.0.0.1 on a free port, with a private smb.conf, for the messenger
// tests. Each message that arrives is written by smbd's "message command" into the
// server's folder as "msg-<from>-<unique>.txt" (renamed into place once complete).
//
// Start() returns false with Reason() set when smbd is absent or does not come up, so
// that the caller can skip. The destructor stops smbd and everything it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

class SambaServer {
 public:
  // folder: an empty folder of the test; messaging: whether a message command is set;
  // dosCharset: smbd's "dos charset" (the code page it reads messages in), "" for
  // Samba's default CP850; hold: how long the message command takes before smbd
  // answers the end of a message, so that each session is held that long.
  explicit SambaServer(std::string folder, bool messaging = true, std::string dosCharset = "",
                       std::chrono::seconds hold = std::chrono::seconds(0));
  ~SambaServer();
  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;

  bool Start();
  void Stop();
  const std::string& Reason() const { return reason_; }
  uint16_t Port() const { return port_; }

  struct Message {
    std::string text;  // as smbd wrote it: UTF-8, CR LF turned into LF
    std::string to;    // the recipient named in the messaging request
  };
  // Waits (bounded) for a message from that sender (as smbd names it, upper-cased
  // originator); nothing when none came.
  std::optional<Message> WaitForMessage(const std::string& from,
                                        std::chrono::milliseconds bound = std::chrono::seconds(15)) const;
  // Names of the message files that arrived so far.
  std::string ArrivedFiles() const;
  // How many messages arrived so far.
  int ArrivedCount() const;

  // A TCP port on 127.0.0.1 that nothing listened on a moment ago.
  static uint16_t FreePort();

 private:
  std::string folder_;
  bool messaging_;
  std::string dosCharset_;
  std::chrono::seconds hold_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string reason_;
};
