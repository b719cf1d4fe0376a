// The EPSG tables the build generates into serf/geo/ beside the program, for
// the converter tests: a converter finds them when its program name is the
// built program's path.
#ifndef TIECHECK_TESTS_GEO_TABLES_BESIDE_PROGRAM_H
#define TIECHECK_TESTS_GEO_TABLES_BESIDE_PROGRAM_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "geo/projectionconverter.h"
#include "support/argvector.h"

namespace geotest {

inline const char* program_path() { return TIECHECK_BINARY; }

inline std::string table_folder() {
  const std::string program = program_path();
  return program.substr(0, program.find_last_of('/') + 1) + "serf/geo/";
}

inline bool tables_built() { return access((table_folder() + "pcs.csv").c_str(), R_OK) == 0; }

inline std::string no_tables_reason() {
  return "no EPSG tables in " + table_folder() + " (the build makes them from proj.db: install proj-data and sqlite3)";
}

// A converter that finds the tables.
inline void find_tables(ProjectionConverter& converter) { converter.set_program_name(program_path()); }

// parse as the program would run it, its path first.
inline lastest::Parsed parse(ProjectionConverter& converter, std::vector<std::string> args) {
  lastest::ArgVector a(std::move(args));
  static std::string program = program_path();
  a.argv()[0] = program.data();
  return lastest::parse(converter, a);
}

}  // namespace geotest

#define SKIP_WITHOUT_EPSG_TABLES() \
  if (!geotest::tables_built()) GTEST_SKIP() << geotest::no_tables_reason()

#endif
