/*
 * Turns the accounting server's arguments into ServerOptions and supplies its help texts. Parse
 * walks the arguments once, taking an option's value from the argument after it, and checks every
 * address through NormaliseAddress. NormaliseAddress turns any spelling of a numeric address into
 * one canonical text, so deny entries match however the address was written. --help and --version
 * end the walk at once; otherwise a missing --data is reported only after every argument has been
 * read.
 */
#include "ServerOptions.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

#include "Exception.h"
#include "ToolCommandLine.h"

std::string ServerOptions::NormaliseAddress(const std::string& text) {
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      // The last four bytes of an IPv4-mapped IPv6 address hold the IPv4 address.
      std::memcpy(&v4, v6.s6_addr + 12, 4);
      return inet_ntop(AF_INET, &v4, out, sizeof out);
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out);
  }
  return "";
}

const char* ServerOptions::Usage() {
  return "usage: accounting-server --data DIR [--listen ADDRESS:PORT] [--deny ADDRESS=REASON]... [--list]\n"
         "       accounting-server --help | --version\n";
}

const char* ServerOptions::Details() {
  return "Serves the month databases of DIR to the statistics console.\n"
         "\n"
         "  --data DIR               the folder of month databases (Tallivex-YYYY-MM.db, .mdb, .accdb)\n"
         "  --listen ADDRESS:PORT    where to listen; numeric, [::1] for IPv6, 0.0.0.0 or [::] for every\n"
         "                           interface, port 0 for a free one (default 127.0.0.1:8099)\n"
         "  --deny ADDRESS=REASON    refuse the client at ADDRESS and send it REASON (may be repeated)\n"
         "  --list                   show the months DIR serves (month, file, size, records) and end\n"
         "  --help                   show this help and end\n"
         "  --version                show the version and end\n";
}

ServerOptions ServerOptions::Parse(const std::vector<std::string>& args) {
  ServerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as this option's value and advances i, so the loop does not read it
    // again; with no argument left it throws, naming the option.
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Exception(arg + " needs a value.");
      return args[++i];
    };
    // Returns a fresh ServerOptions, which drops every option read so far and skips the --data
    // check.
    if (ToolCommandLine::IsHelp(arg) || ToolCommandLine::IsVersion(arg)) {
      ServerOptions answer;
      answer.help = ToolCommandLine::IsHelp(arg);
      answer.version = !answer.help;
      return answer;
    }
    if (arg == "--data") {
      options.dataFolder = next();
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--listen") {
      const std::string& value = next();
      // The last colon splits host from port, so the colons of an IPv6 address stay in the host:
      // "[::1]:8099" gives "[::1]", and then "::1" once the brackets are stripped.
      size_t colon = value.rfind(':');
      if (colon == std::string::npos) throw Exception("--listen wants ADDRESS:PORT, not \"" + value + "\".");
      std::string host = value.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      std::string normal = NormaliseAddress(host);
      if (normal.empty()) throw Exception("--listen: \"" + host + "\" is not a numeric address.");
      std::string portText = value.substr(colon + 1);
      // Allowing at most five digits keeps std::stoi within int. "65536" passes the digit test and
      // fails the range test, and "08099" is read as 8099.
      if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(portText) > 65535)
        throw Exception("--listen: \"" + portText + "\" is not a port number.");
      // Keep the listen address as given (an IPv4-mapped form stays IPv6 for binding).
      options.listenHost = host;
      options.listenPort = std::stoi(portText);
    } else if (arg == "--deny") {
      const std::string& value = next();
      // The split is at the first '=', so the reason may itself contain '='.
      size_t eq = value.find('=');
      if (eq == std::string::npos) throw Exception("--deny wants ADDRESS=REASON, not \"" + value + "\".");
      std::string address = NormaliseAddress(value.substr(0, eq));
      if (address.empty()) throw Exception("--deny: \"" + value.substr(0, eq) + "\" is not a numeric address.");
      std::string reason = value.substr(eq + 1);
      if (reason.size() > 259) reason.resize(259);
      options.denied[address] = reason;
    } else {
      throw Exception("Unknown argument \"" + arg + "\".");
    }
  }
  if (options.dataFolder.empty()) throw Exception("--data DIR is required.");
  return options;
}
