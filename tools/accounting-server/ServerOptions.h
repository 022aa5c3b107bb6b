// The accounting server's command line:
//   accounting-server --data DIR [--listen ADDRESS:PORT] [--deny ADDRESS=REASON]... [--list]
//   accounting-server --help | --version
// ADDRESS is numeric: "127.0.0.1", "[::1]", "0.0.0.0" or "[::]" for every interface;
// the default is 127.0.0.1:8099 (loopback only). PORT 0 picks a free port.
// --deny takes a client address (IPv4 or IPv6, numeric) and the reason sent to it;
// the reason may be empty and is cut to 259 bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ServerOptions {
  std::string dataFolder;
  std::string listenHost = "127.0.0.1";
  int listenPort = 8099;
  std::map<std::string, std::string> denied;  // normalised client address -> reason
  bool list = false;
  bool help = false;     // --help: the usage, nothing else is read
  bool version = false;  // --version: the version, nothing else is read

  // Raises Exception with what is wrong.
  static ServerOptions Parse(const std::vector<std::string>& args);
  // "127.0.0.1", "::1"; IPv4 inside IPv6 ("::ffff:1.2.3.4") becomes IPv4. "" when not an address.
  static std::string NormaliseAddress(const std::string& text);
  // The synopsis, and what the options mean (for --help).
  static const char* Usage();
  static const char* Details();
};
