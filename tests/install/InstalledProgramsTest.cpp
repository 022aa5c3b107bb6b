// The programs started from the installed tree, with the build out of reach, find what
// was installed beside them in other folders: Statdesk the crash reporter in the helper
// folder (a fault is reported with named frames, the environment report and the
// registry export that the reporter makes with the regedit of bin), Wirepost its
// language files in the data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "CrashTestSupport.h"
#include "InstalledTree.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

using crashtest::CatchesSegv;
using crashtest::WaitFor;

std::string ReadIfThere(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class InstalledProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tree().Error().empty()) << tree().Error(); }
  static const InstalledTree& tree() { return InstalledTree::Get(); }
};

TEST_F(InstalledProgramsTest, StatdeskReportsAFaultThroughTheInstalledCrashReporter) {
  const std::string key = "Software\\Movrani\\Movra Tallivex Server";
  registry::SetString(registry::Hive::CurrentUser, key, "Marker", "x");  // something to export

  QProcess statdesk;
  statdesk.setProcessEnvironment(InstalledTree::CleanEnvironment());
  statdesk.setWorkingDirectory(QString::fromStdString(testenv::Root()));
  statdesk.start(QString::fromStdString(tree().Path("bin/Statdesk")), {});
  ASSERT_TRUE(statdesk.waitForStarted(30000));
  const qint64 pid = statdesk.processId();
  ASSERT_TRUE(WaitFor([&] { return CatchesSegv(pid); }, 60000));
  ::kill(static_cast<pid_t>(pid), SIGSEGV);
  ASSERT_TRUE(statdesk.waitForFinished(60000));
  EXPECT_EQ(statdesk.exitStatus(), QProcess::CrashExit);

  // The program folder is writable here, so it is the error-log folder.
  const std::string folder = tree().Path("bin");
  const std::string elf = folder + "/Statdesk.elf";
  // The reporter names the frames after the handler's raw record.
  ASSERT_TRUE(WaitFor([&] { return ReadIfThere(elf).find("\nCall Stack :\n") != std::string::npos; }, 90000))
      << "no report of the fault by the crash reporter:\n" << ReadIfThere(elf);
  EXPECT_TRUE(WaitFor([&] { return ReadIfThere(folder + "/sysenv.log").find("Module : Statdesk\n") != std::string::npos; },
                      30000));
  bool exported = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const auto& e : fs::directory_iterator(folder)) {
          const std::string name = e.path().filename().string();
          if (name.size() > 9 && name.compare(name.size() - 9, 9, "-HKCU.reg") == 0 &&
              ReadIfThere(e.path().string()).size() > 0)
            exported = true;
        }
        return exported;
      },
      30000))
      << "the reporter in the helper folder did not find regedit in bin";
}

TEST_F(InstalledProgramsTest, WirepostReadsItsLanguageFilesFromTheDataFolder) {
  const std::string lng = tree().Path(std::string(TALLIVEX_INSTALL_DATADIR) + "/lng");
  ASSERT_FALSE(fs::exists(tree().Path("bin/lng")));
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::inotify_add_watch(fd, lng.c_str(), IN_OPEN), 0);

  QProcessEnvironment env = InstalledTree::CleanEnvironment();
  env.remove(QStringLiteral("LC_ALL"));
  env.remove(QStringLiteral("LC_MESSAGES"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
  QProcess wirepost;
  wirepost.setProcessEnvironment(env);
  wirepost.setWorkingDirectory(QString::fromStdString(testenv::Root()));
  wirepost.start(QString::fromStdString(tree().Path("bin/Wirepost")), {});
  ASSERT_TRUE(wirepost.waitForStarted(30000));

  // Every language file is read into the list, and German once more for the switch to
  // the user's language.
  std::map<std::string, int> opened;
  const bool read = WaitFor(
      [&] {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
          for (char* p = buf; p < buf + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->len) ++opened[event->name];
            p += sizeof(inotify_event) + event->len;
          }
        }
        return opened["German.lng"] >= 2 && opened["Russian.lng"] >= 1;
      },
      60000);
  ::close(fd);
  wirepost.kill();
  wirepost.waitForFinished(30000);
  EXPECT_TRUE(read) << "German.lng opened " << opened["German.lng"] << " times, Russian.lng "
                    << opened["Russian.lng"];
}

}  // namespace
