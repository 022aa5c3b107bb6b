// The whole install of this build, as a user or a packager makes it: cmake --install
// with the prefix /usr into a DESTDIR inside the test's private folder, and the tree
// then moved to another folder, so that nothing installed can lean on the place it was
// installed to, nor on the build's bin folder. Made once per test process.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <string>

class InstalledTree {
 public:
  // The tree, made on the first call; Error() says why when it could not be made.
  static const InstalledTree& Get();

  const std::string& Error() const { return error_; }
  // The folder that stands for the root of the target system.
  const std::string& Root() const { return root_; }
  // A path below the prefix: Path("bin/Statdesk").
  std::string Path(const std::string& relative) const { return root_ + "/usr/" + relative; }

  // The environment for a program started from the tree: the test's private folders,
  // PATH without the build, none of the variables that name the project's programs.
  static QProcessEnvironment CleanEnvironment();

  struct Result {
    int exitCode = -1;  // -1: did not start, crashed or timed out
    std::string out;
    std::string err;
  };
  // Runs a program to its end, at most timeoutMs.
  static Result Run(const std::string& program, const QStringList& args, int timeoutMs = 60000,
                    const QProcessEnvironment& env = CleanEnvironment());

 private:
  InstalledTree();
  std::string root_;
  std::string error_;
};
