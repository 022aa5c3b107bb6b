// The client's reading of server replies: the input's first byte picks the request (0
// the access request, 1 the size request, 2 the file download), the rest is everything
// a server on 127.0.0.1 sends back before it closes. The client either takes the reply
// or raises Exception; a download leaves the whole file or none.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CEnv.h"
#include "CRemoteAccess.h"
#include "Exception.h"
#include "FuzzEnv.h"
#include "TIdTCPClient.h"

namespace {

struct Peer {
  int listener = -1;
  int port = 0;
  std::unique_ptr<CEnv> env;
  std::unique_ptr<CRemoteAccess> access;

  Peer() {
    fuzzenv::Root();
    env = std::make_unique<CEnv>("Movra Tallivex Server", true, nullptr);
    access = std::make_unique<CRemoteAccess>(env.get(), nullptr);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    port = ntohs(addr.sin_port);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What fits in the socket buffers at once: the peer writes it all before the client reads.
  if (size < 1 || size > 60000) return 0;
  static Peer peer;
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = peer.port;
  client.Connect();
  int server = accept(peer.listener, nullptr, nullptr);
  if (server < 0) std::abort();
  if (send(server, data + 1, size - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(size - 1)) std::abort();
  shutdown(server, SHUT_WR);

  const std::string path = peer.access->ClientTempFolder + "/fuzz.db";
  MESSAGE_BLOCK block{};
  block.RequestDate.wYear = 2026;
  block.RequestDate.wMonth = 12;
  try {
    switch (data[0] % 3) {
      case 0:
        peer.access->SendCommand(FETCHKIT_ACCESS_REQUEST, &client, &block);
        peer.access->ReadMessageBlock(&client, &block);
        break;
      case 1:
        peer.access->GetDBFilesSize(&client, &block);
        peer.access->ReadMessageBlock(&client, &block);
        break;
      default:
        peer.access->GetDBFile(&client, FETCHKIT_DB_FILE, path, 0, block.RequestDate);
        std::filesystem::remove(path);
        break;
    }
  } catch (const Exception&) {
    // A failed download keeps nothing at the path.
    if (std::filesystem::exists(path)) std::abort();
  }
  client.Disconnect();
  close(server);
  return 0;
}
