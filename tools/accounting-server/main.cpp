// accounting-server: serves a folder of month databases to the console (see
// ServerOptions.h for the command line, MonthFolder.h for the file names).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "AccountingServer.h"
#include "Exception.h"
#include "ToolCommandLine.h"

namespace {

// Prints one tab-separated line per month file: month, file name, size and record count. A file
// whose count throws is still listed, with -1 as its count; its error goes to standard error, the
// result becomes 1, and the remaining files are still counted.
int ListMonths(const ServerOptions& options) {
  MonthFolder folder(options.dataFolder);
  MonthRecordCounter counter;
  int result = 0;
  for (const MonthFile& file : folder.List()) {
    long long count = -1;
    try {
      count = counter.Count(file.path);
    } catch (const Exception& e) {
      std::cerr << "accounting-server: " << e.Message() << "\n";
      result = 1;
    }
    char month[16];
    // Four-digit year and two-digit month, e.g. 2024 and 3 give "2024-03".
    std::snprintf(month, sizeof month, "%04d-%02d", file.year, file.month);
    std::cout << month << '\t' << file.name << '\t' << file.size << '\t' << count << '\n';
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const ToolCommandLine commandLine("accounting-server", ServerOptions::Usage(), ServerOptions::Details());
  ServerOptions options;
  try {
    options = ServerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Exception& e) {
    return commandLine.Wrong(e.Message());
  }
  // Help and version are answered before any folder or socket is touched.
  if (options.help) return commandLine.Help();
  if (options.version) return commandLine.Version();
  try {
    if (options.list) return ListMonths(options);

    // Signals are taken by sigwait below, not by the serving threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the mask of the thread that creates them. Blocking SIGINT and SIGTERM
    // before Start therefore keeps them pending for sigwait, instead of letting any thread take
    // their default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A write to a socket the client has already closed then fails with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    AccountingServer server(options);
    server.Start();
    // An IPv6 host is bracketed in the message, e.g. "[::1]:8099". The port shown is asked of the
    // server after Start, not taken from the options.
    const std::string host =
        options.listenHost.find(':') != std::string::npos ? "[" + options.listenHost + "]" : options.listenHost;
    std::cout << "accounting-server: serving " << options.dataFolder << " on " << host << ":" << server.Port()
              << std::endl;
    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives; the server is then stopped and the process exits
    // with 0.
    sigwait(&signals, &sig);
    server.Stop();
    return 0;
  } catch (const Exception& e) {
    std::cerr << "accounting-server: " << e.Message() << "\n";
    return 1;
  }
}
