// The messenger service call: sends a text message to a user or computer the way
// Samba's "smbclient -M" does, over a NetBIOS session on TCP.
//
// The exchange:
//   1. The recipient is resolved to addresses. A recipient equal (ignoring case) to
//      the user name of this process is this computer's own messenger alias, as the
//      messenger service registers the logged-on user's name on the user's computer:
//      it goes to 127.0.0.1 without asking anyone. Every other recipient is first asked
//      for, as the NetBIOS name with suffix 0x03, of the name server set in the
//      registry store (a unicast name query, 3 tries of 1.5 seconds at most); when no
//      name server is set, or it does not know the name, the system's resolver
//      (getaddrinfo, IPv4 addresses, as NetBIOS over TCP has no other) is asked.
//      Nothing is ever broadcast. The addresses are tried in the order given.
//   2. TCP connection to the session port.
//   3. NetBIOS session request: called name = the recipient upper-cased, cut to 15
//      characters and padded with blanks, suffix 0x03 (messenger); calling name = the
//      sender upper-cased, suffix 0x00.
//   4. SMB messaging: "start of multi-block message" (originator = sender, destination
//      = recipient), one "text block" per 127 bytes of text, "end of multi-block
//      message". The single-block "send message" command is not used: Samba refuses it
//      before a protocol negotiation (and smbclient never sends it); the multi-block
//      sequence is accepted without one. All names and the text go out in the DOS (OEM)
//      code page of the user's character-type locale (LC_ALL, then LC_CTYPE, then
//      LANG: the locale that says how the user's text is written, not the one of the
//      program's messages; 437 US English, 850 Western European, 866 Cyrillic, ...);
//      characters it lacks become '?'.
//   The whole exchange, name resolution included, is bounded by one minute.
//
// Status mapping (Windows NET_API_STATUS values):
//   0     NERR_Success             every step answered with success
//   5     ERROR_ACCESS_DENIED      the server answered "access denied" (NT status
//                                  ACCESS_DENIED, ERRDOS/5, ERRSRV/ERRaccess)
//   50    ERROR_NOT_SUPPORTED      a server name was passed (only the local computer
//                                  sends); the server refused messaging: NT status
//                                  NOT_SUPPORTED, REQUEST_NOT_ACCEPTED or
//                                  INVALID_DEVICE_REQUEST, ERRDOS/1, /50 or /71 (what
//                                  Samba answers when it has no message command),
//                                  ERRSRV/ERRsmbcmd, /ERRmsgoff or /ERRnosupport
//   87    ERROR_INVALID_PARAMETER  missing or empty recipient or sender, odd byte length,
//                                  recipient or sender longer than 398 UTF-16 units,
//                                  message longer than 5984 units (refused before any
//                                  traffic); NT status INVALID_PARAMETER, ERRDOS/87
//   121   ERROR_SEM_TIMEOUT        the minute ran out
//   n     any other ERRDOS/n       a DOS-class error code is a Windows error number and
//                                  is passed on as it is (ERRDOS/53 gives 53)
//   2136  NERR_NetworkError        connection reset, unreachable or closed,
//                                  a reply that is not SMB, a negative session answer
//                                  other than the two below, any other server error
//   2273  NERR_NameNotFound        neither the name server nor the resolver knows the
//                                  name; every address refused the connection (no
//                                  messenger listens there); the NetBIOS session was
//                                  refused with "not listening on called name" or
//                                  "called name not present"
//
// Settings, under HKEY_LOCAL_MACHINE\Software\Movrani\Messenger of the registry store:
//   "Port"            DWORD   the session port, 139 when unset
//   "NameServer"      string  the name server's IPv4 address; unset: no name query
//   "NameServerPort"  DWORD   its port, 137 when unset
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "NetBiosNameQuery.h"

// servername: must be null (the local computer sends). msgname: the recipient;
// fromname: the sender; buf, buflen: the message in UTF-16 (little-endian units) and
// its length in bytes, without a terminator. Blocks until the exchange ends.
uint32_t NetMessageBufferSend(const char16_t* servername, const char16_t* msgname,
                              const char16_t* fromname, const uint8_t* buf, uint32_t buflen);

namespace netmessage {

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kNotSupported = 50;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kTimeout = 121;
constexpr uint32_t kNetworkError = 2136;
constexpr uint32_t kNameNotFound = 2273;

// Longest recipient or sender in UTF-16 units, and longest message.
constexpr size_t kMaxNameUnits = 398;
constexpr size_t kMaxMessageUnits = 5984;

constexpr uint16_t kDefaultPort = 139;
constexpr char kSettingsKey[] = "Software\\Movrani\\Messenger";

struct Settings {
  uint16_t port = kDefaultPort;                      // the session port
  std::optional<netbios::NameServer> nameServer;     // asked first when set
  std::string codePage = "437";                      // the DOS code page, "850"
};

// The settings of the registry store and the code page of the user's character-type
// locale. Each raises Exception when the store's hive is damaged.
uint16_t ConfiguredPort();
std::optional<netbios::NameServer> ConfiguredNameServer();
Settings ConfiguredSettings();

// The user's character-type locale: LC_ALL, then LC_CTYPE, then LANG ("" when none).
std::string CharacterTypeLocaleName();
// Its DOS code page ("866" for Russian), the one messages go out in, and its ANSI
// code page ("1251"), the one the recipient's length is counted in.
std::string UserCodePage();
std::string UserAnsiCodePage();

// The exchange itself with explicit settings and bound; NetMessageBufferSend calls it
// with ConfiguredSettings() and one minute. The second form takes the port alone,
// with no name server and the user's code page.
uint32_t Send(const std::u16string& recipient, const std::u16string& sender,
              const std::u16string& text, const Settings& settings, std::chrono::milliseconds bound);
uint32_t Send(const std::u16string& recipient, const std::u16string& sender,
              const std::u16string& text, uint16_t port, std::chrono::milliseconds bound);

// UTF-16 to a Windows code page ("866", "1251"), '?' for each character it lacks (a
// pair of surrogates being one), counted in *replaced when given. A code page this
// system cannot convert to is taken as 437.
std::string ToCodePage(const std::u16string& text, const std::string& codePage, size_t* replaced = nullptr);

}  // namespace netmessage
