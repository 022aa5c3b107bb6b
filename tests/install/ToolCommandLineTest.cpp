// Each installed tool answers --help (the usage on standard output, exit 0) and
// --version, and a wrong argument ends it with 2 and a message that names the tool and
// gives the usage.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "InstalledTree.h"

namespace {

// Tool: the name it must print in its usage, version and error lines, and its path relative to the
// installed prefix.
struct Tool {
  const char* name;
  std::string path;  // below the prefix
};

// gtest prints a Tool parameter through this overload, so failure messages show the tool name and
// not the bytes of the struct.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

class ToolCommandLineTest : public ::testing::TestWithParam<Tool> {
 protected:
  // Each test stops at once, printing the tree's error, when InstalledTree reports one, so no tool
  // is run in that case.
  void SetUp() override { ASSERT_TRUE(InstalledTree::Get().Error().empty()) << InstalledTree::Get().Error(); }
  InstalledTree::Result Run(const QStringList& args) {
    return InstalledTree::Run(InstalledTree::Get().Path(GetParam().path), args);
  }
  // The prefix a usage line must begin with, e.g. "usage: regedit " for regedit. The trailing
  // space keeps a longer name that starts with the same letters from matching.
  std::string Usage() const { return std::string("usage: ") + GetParam().name + " "; }
};

TEST_P(ToolCommandLineTest, HelpPrintsTheUsageOnStandardOutput) {
  // The long and the short form must behave alike.
  for (const char* help : {"--help", "-h"}) {
    const InstalledTree::Result r = Run({QString::fromLatin1(help)});
    EXPECT_EQ(r.exitCode, 0) << help << ": " << r.err;
    // rfind(prefix, 0) == 0 means the output starts with the usage prefix, not just that it
    // contains it.
    EXPECT_EQ(r.out.rfind(Usage(), 0), 0u) << help << ": " << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << help;
  }
}

TEST_P(ToolCommandLineTest, VersionPrintsTheToolAndTheProductVersion) {
  const InstalledTree::Result r = Run({QStringLiteral("--version")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The whole standard output must be exactly one line: the name, the fixed parenthesised text,
  // TALLIVEX_VERSION and a newline.
  EXPECT_EQ(r.out, std::string(GetParam().name) + " (Tallivex) " + TALLIVEX_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_P(ToolCommandLineTest, AWrongArgumentEndsWith2NamingTheToolAndTheUsage) {
  for (const char* wrong : {"--no-such-option", "stray"}) {
    const InstalledTree::Result r = Run({QString::fromLatin1(wrong)});
    EXPECT_EQ(r.exitCode, 2) << wrong << ": " << r.err;
    // The message must start with "<name>: ", then mention the offending argument and contain the
    // usage prefix, while standard output stays empty.
    EXPECT_EQ(r.err.rfind(std::string(GetParam().name) + ": ", 0), 0u) << wrong << ": " << r.err;
    EXPECT_NE(r.err.find(wrong), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(Usage()), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << wrong;
  }
}

// One instance per tool. The name generator turns "-" into "_" because gtest parameter names allow
// only letters, digits and underscores, e.g. make_demo_month.
INSTANTIATE_TEST_SUITE_P(
    InstalledTools, ToolCommandLineTest,
    ::testing::Values(Tool{"accounting-server", "bin/accounting-server"},
                      Tool{"make-demo-month", "bin/make-demo-month"}, Tool{"regedit", "bin/regedit"},
                      Tool{"crash-reporter", std::string(TALLIVEX_INSTALL_HELPERDIR) + "/crash-reporter"}),
    [](const ::testing::TestParamInfo<Tool>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
