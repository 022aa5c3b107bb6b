// scripts/setup leaves the machine as it was: no service that was not running before
// runs after it, and no unit file that was not enabled before is enabled after it.
// Only where systemd runs the machine (PID 1) and as root, who may install packages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStringList>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "InstalledTree.h"
#include "TestEnv.h"

namespace {

bool SystemdRuns() {
  std::ifstream in("/proc/1/comm");
  std::string comm;
  std::getline(in, comm);
  return comm == "systemd";
}

std::set<std::string> Units(const QStringList& args) {
  const InstalledTree::Result r = InstalledTree::Run("systemctl", args, 60000, QProcessEnvironment::systemEnvironment());
  std::set<std::string> units;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string unit;
    if (words >> unit) units.insert(unit);
  }
  return units;
}

std::set<std::string> Running() {
  return Units({"list-units", "--no-legend", "--no-pager", "--plain", "--state=running", "--type=service,socket"});
}
std::set<std::string> Enabled() {
  return Units({"list-unit-files", "--no-legend", "--no-pager", "--state=enabled", "--type=service,socket,path,timer"});
}

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::set<std::string> added;
  for (const std::string& unit : after)
    if (!before.count(unit)) added.insert(unit);
  return added;
}

std::string Join(const std::set<std::string>& units) {
  std::string text;
  for (const std::string& unit : units) text += " " + unit;
  return text;
}

TEST(SetupTest, SetupLeavesNoNewServiceRunningOrEnabled) {
  if (!SystemdRuns()) GTEST_SKIP() << "systemd is not PID 1 on this machine: no services to compare";
  if (::geteuid() != 0) GTEST_SKIP() << "scripts/setup installs packages only as root";
  const std::set<std::string> running = Running(), enabled = Enabled();
  ASSERT_FALSE(running.empty());
  const InstalledTree::Result r = InstalledTree::Run(
      "bash", {QString::fromStdString(testenv::SourceDir() + "/scripts/setup")}, 1800000,
      QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Join(Added(running, Running())), "") << "setup left these running";
  EXPECT_EQ(Join(Added(enabled, Enabled())), "") << "setup left these enabled";
}

}  // namespace
