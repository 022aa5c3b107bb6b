// The process list finds this test's own process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "CProcess.h"

TEST(CProcessTest, FindsThisProcessWithItsModuleName) {
  CProcess processes;
  ProcessSnapshot snap;
  ASSERT_TRUE(processes.GetProcessList(&snap));
  // Count must agree with both vectors, and the ids must come in ascending order.
  ASSERT_EQ(snap.Count, snap.ProcessIds.size());
  ASSERT_EQ(snap.Count, snap.ModuleNames.size());
  EXPECT_TRUE(std::is_sorted(snap.ProcessIds.begin(), snap.ProcessIds.end()));
  auto it = std::find(snap.ProcessIds.begin(), snap.ProcessIds.end(), static_cast<uint32_t>(getpid()));
  ASSERT_NE(it, snap.ProcessIds.end());
  // The expected module name is the executable's file name alone, without its folder.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(snap.ModuleNames[static_cast<size_t>(it - snap.ProcessIds.begin())], self);
  // Every name fits a 260-byte buffer with its terminator.
  for (const std::string& name : snap.ModuleNames) EXPECT_LE(name.size(), 259u);

  // A second call refills rather than appends.
  uint32_t first = snap.Count;
  ASSERT_TRUE(processes.GetProcessList(&snap));
  // Processes can start or end between calls, so the count is only bounded: appending would at
  // least double it.
  EXPECT_LT(snap.Count, first * 2);
}
