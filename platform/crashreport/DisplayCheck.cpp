#include "DisplayCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int g_reasonPipe = -1;

// In the child: what Qt complains of goes to the parent, a line each; its fatal message
// ends the child with exit code 1 instead of an abort.
void CollectReason(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (g_reasonPipe >= 0) {
    QByteArray line = message.section(QLatin1Char('\n'), 0, 0).trimmed().toUtf8() + '\n';
    (void)!::write(g_reasonPipe, line.constData(), static_cast<size_t>(line.size()));
  }
  if (type == QtFatalMsg) ::_exit(1);
}

// The line that names the display, else the first.
std::string Reason(const std::string& lines) {
  std::string first;
  for (size_t b = 0; b < lines.size();) {
    size_t e = lines.find('\n', b);
    if (e == std::string::npos) e = lines.size();
    const std::string line = lines.substr(b, e - b);
    b = e + 1;
    if (line.empty()) continue;
    if (first.empty()) first = line;
    if (QString::fromStdString(line).contains(QLatin1String("display"), Qt::CaseInsensitive)) return line;
  }
  return first;
}

// The platform asked for: "-platform NAME" among the arguments, else $QT_QPA_PLATFORM.
std::string AskedPlatform(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-platform" || std::string(argv[i]) == "--platform") return argv[i + 1];
  const char* asked = std::getenv("QT_QPA_PLATFORM");
  return asked ? asked : "";
}

bool DrawsOffScreen(const std::string& platform) {
  for (const char* name : {"offscreen", "minimal"})
    if (platform.rfind(name, 0) == 0) return true;
  return false;
}

std::string DisplayName(const std::string& platform) {
  const bool wayland = platform.rfind("wayland", 0) == 0;
  const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
  const char* value = std::getenv(variable);
  if (!value || !*value) return wayland ? "\"wayland-0\"" : "(DISPLAY is not set)";
  return "\"" + std::string(value) + "\"";
}

}  // namespace

std::string DisplayCheck::Problem(int argc, char** argv) {
  const std::string platform = AskedPlatform(argc, argv);
  if (DrawsOffScreen(platform)) return "";
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "";
  }
  if (pid == 0) {
    ::close(fds[0]);
    g_reasonPipe = fds[1];
    // Only the window system is tried: no session manager, no start-up notice is told of
    // this short-lived application.
    for (const char* name : {"SESSION_MANAGER", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) ::unsetenv(name);
    qInstallMessageHandler(CollectReason);
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int n = argc;
    QGuiApplication probe(n, args.data());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string reason;
  bool hung = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[512];
    ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child has ended (or made its application object)
    reason.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  if (hung) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string display = DisplayName(platform);
  if (hung) return display + ": the window system did not answer within " + std::to_string(kWaitMs / 1000) + " seconds";
  // Ended by a signal or anything else: not a display Qt refused; the start goes on.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return "";
  reason = Reason(reason);
  return display + ": " + (reason.empty() ? std::string("the window system could not be opened") : reason);
}

void DisplayCheck::RequireDisplay(const char* program, int argc, char** argv) {
  const std::string problem = Problem(argc, argv);
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: cannot open the display %s\n", program, problem.c_str());
  std::fflush(stderr);
  std::exit(1);
}
