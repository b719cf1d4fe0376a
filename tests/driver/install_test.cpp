// The installed layout: `cmake --install` into a temporary prefix, the
// installed programs run from there (the EPSG tables found in
// ../share/tiecheck/serf/geo/ from their folder), and the Debian package's
// control file and contents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/program_runner.h"
#include "support/pathsearch.h"

namespace {

const std::string build_dir = TIECHECK_BUILD_DIR;
const std::string version_line = std::string("tiecheck of Quillbox, version ") + TIECHECK_VERSION + "\n";

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The build wrote the EPSG tables (it does when proj.db and sqlite3 were
// found at configuration).
bool build_has_epsg_tables() { return exists(build_dir + "/serf/geo/pcs.csv"); }

// What an installation holds, relative to its prefix.
std::vector<std::string> installed_files() {
  std::vector<std::string> files = {"bin/tiecheck", "bin/tieindex", "share/man/man1/tiecheck.1.gz",
                                    "share/man/man1/tieindex.1.gz", "share/doc/tiecheck/README.md"};
  if (build_has_epsg_tables()) {
    for (const char* table : {"pcs.csv", "gcs.csv", "vertcs.csv"}) {
      files.push_back(std::string("share/tiecheck/serf/geo/") + table);
    }
  }
  return files;
}

// The QA run of the sample in examples/. "-epsg 2193" is no built-in code:
// the program must read pcs.csv to take it.
std::vector<std::string> sample_run() {
  const std::string examples = std::string(TIECHECK_SOURCE_DIR) + "/examples";
  return {"-i",     examples + "/tile_431000_5162000.las", "-cp", examples + "/control_points.csv", "-parse", "sxyz",
          "-epsg",  "2193", "-keep_class", "2", "-quiet"};
}

}  // namespace

TEST(Install, InstalledProgramsRunFromTheirPrefixWithTheirTables) {
  lastest::TempDir dir;
  const std::string prefix = dir.file("usr");
  const ProgramResult installed =
      run_program({"--install", build_dir, "--prefix", prefix}, "", "", 300, "", RLIM_INFINITY, TIECHECK_CMAKE_COMMAND);
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  for (const std::string& file : installed_files()) EXPECT_TRUE(exists(prefix + "/" + file)) << file;

  const std::string tiecheck = prefix + "/bin/tiecheck";
  const ProgramResult version = run_program({"-version"}, "", dir.get_path(), 60, "", RLIM_INFINITY, tiecheck);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.err, version_line);
  const ProgramResult index_version =
      run_program({"-version"}, "", dir.get_path(), 60, "", RLIM_INFINITY, prefix + "/bin/tieindex");
  EXPECT_EQ(index_version.exit_code, 0);
  EXPECT_EQ(index_version.err, std::string("tieindex of Quillbox, version ") + TIECHECK_VERSION + "\n");

  if (!build_has_epsg_tables()) {
    GTEST_SKIP() << "the build has no EPSG tables (Debian packages proj-data and sqlite3, 'make deps'): "
                    "the QA run from the installed location is not made";
  }
  // Started from elsewhere, the installed program answers as the one in the
  // build folder does.
  const ProgramResult from_build = run_program(sample_run(), "", dir.get_path());
  ASSERT_EQ(from_build.exit_code, 0) << from_build.err;
  const ProgramResult run = run_program(sample_run(), "", dir.get_path(), 120, "", RLIM_INFINITY, tiecheck);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, from_build.err);
  EXPECT_EQ(run.out, from_build.out);
  EXPECT_NE(run.err.find("sampled TIN at 26 of 30 control points."), std::string::npos) << run.err;

  // Without the installed tables the same run cannot take the EPSG code:
  // they were what it read.
  ASSERT_EQ(std::rename((prefix + "/share/tiecheck").c_str(), dir.file("moved").c_str()), 0);
  const ProgramResult without = run_program(sample_run(), "", dir.get_path(), 120, "", RLIM_INFINITY, tiecheck);
  EXPECT_EQ(without.exit_code, 1);
  EXPECT_NE(without.err.find("pcs.csv"), std::string::npos) << without.err;
}

TEST(Install, DebianPackageDeclaresItselfAndHoldsTheInstallation) {
  const std::string dpkg_deb = lastest::find_on_path("dpkg-deb");
  if (dpkg_deb.empty()) GTEST_SKIP() << "dpkg-deb is not installed: the Debian package is not checked";
  if (lastest::find_on_path("dpkg-shlibdeps").empty()) {
    GTEST_SKIP() << "dpkg-shlibdeps is not installed (Debian package dpkg-dev): the package cannot be made";
  }
  lastest::TempDir dir;
  const ProgramResult packed = run_program({"-G", "DEB", "--config", build_dir + "/CPackConfig.cmake", "-B",
                                            dir.get_path()},
                                           "", dir.get_path(), 300, "", RLIM_INFINITY, TIECHECK_CPACK_COMMAND);
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  std::string package;
  for (const std::string& name : lastest::list_dir(dir.get_path())) {
    if (name.rfind(std::string("tiecheck_") + TIECHECK_VERSION + "_", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".deb") == 0) {
      package = dir.file(name);
    }
  }
  ASSERT_FALSE(package.empty()) << "no tiecheck_" << TIECHECK_VERSION << "_<architecture>.deb in "
                                << dir.get_path() << "\n" << packed.out;

  const ProgramResult info = run_program({"--info", package}, "", "", 60, "", RLIM_INFINITY, dpkg_deb);
  ASSERT_EQ(info.exit_code, 0) << info.err;
  for (const std::string& field :
       {std::string(" Package: tiecheck\n"), std::string(" Version: ") + TIECHECK_VERSION + "\n",
        std::string(" Section: science\n"), std::string(" Maintainer: "), std::string(" Description: ")}) {
    EXPECT_NE(info.out.find(field), std::string::npos) << field << " not in\n" << info.out;
  }
  // The run-time dependencies are the C and C++ libraries the programs link.
  const size_t depends = info.out.find(" Depends: ");
  ASSERT_NE(depends, std::string::npos) << info.out;
  const std::string depends_line = info.out.substr(depends, info.out.find('\n', depends) - depends);
  for (const char* library : {"libc6", "libstdc++6"}) {
    EXPECT_NE(depends_line.find(library), std::string::npos) << depends_line;
  }

  const ProgramResult contents = run_program({"--contents", package}, "", "", 60, "", RLIM_INFINITY, dpkg_deb);
  ASSERT_EQ(contents.exit_code, 0) << contents.err;
  for (const std::string& file : installed_files()) {
    EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file << " not in\n" << contents.out;
  }
}
