// The transform: an ordered list of operations built from command-line
// options ("-translate_z 0.25", "-set_classification 2", ...) and applied to
// every point a reader delivers, after the filter. It owns the sixteen
// registers the register operations share and, for "-filtered_transform",
// a filter that limits which points are transformed (all points are still
// delivered).
//
// Typical use by a read opener:
//
//   LAStransform* transform = new LAStransform();
//   if (!transform->parse(argc, argv)) { delete transform; return false; }   // message printed
//   if (transform->get_number_of_operations() == 0) { delete transform; transform = nullptr; }
//   ...
//   transform->reset();                    // before each input file
//   mask |= transform->get_decompress_selective();
//   while (reader->read_point()) ...      // the reader calls transform->transform(&point)
//   transform->check_for_overflow();       // when the reader is destroyed
#ifndef TIECHECK_FILTERS_LASTRANSFORM_H
#define TIECHECK_FILTERS_LASTRANSFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/lasfilter.h"
#include "filters/lasoperation.h"
#include "las/laspoint.h"

class LAStransform {
 public:
  LAStransform();
  ~LAStransform();
  LAStransform(const LAStransform&) = delete;
  LAStransform& operator=(const LAStransform&) = delete;

  // Prints the help text of the transform options to stderr.
  static void usage();

  // Takes the transform options out of argv[1 .. argc-1] in command-line
  // order, which is the order of application: each recognised option and
  // its arguments are blanked (first character set to '\0'); empty and
  // unknown arguments are skipped. Arguments are taken by position, so a
  // negative number is an argument, not an option. "-h" or "-help" prints
  // usage() and returns true at once. On a bad option or argument prints
  // one "ERROR: ..." message and returns false; operations added before
  // stay (the caller discards the transform).
  [[nodiscard]] bool parse(int argc, char* argv[]);
  // The same for one string, cut in place at blanks (only the blank
  // separates; quotation marks are not interpreted). Any number of
  // arguments is accepted, so that every text of format_commands() parses
  // again.
  [[nodiscard]] bool parse(char* string);
  // The same for a copy of `text`.
  [[nodiscard]] bool parse(const std::string& text);

  // With a filter: its commands, then "-filtered_transform ", then the
  // commands of all operations in order, into `buffer` with snprintf
  // semantics; returns the full length. Parsing the text (as a transform,
  // and as a filter for the filter part) builds the same operations.
  int format_commands(char* buffer, size_t size) const;
  std::string format_commands() const;

  // Appends an operation and takes ownership; returns its index.
  uint32_t add_operation(LASoperation* operation);
  // Destroys the first operation with this name; nothing when none has it.
  void delete_operation(const char* name);
  // Destroys this operation of the list; nothing when it is not in it.
  void delete_operation(const LASoperation* operation);
  // Replaces the first "set_point_source" operation (if any) by a new one
  // at the end of the list, stamping points with `psid`.
  void set_point_source(uint16_t psid);

  // Takes ownership of `filter` (destroying the previous one); with a
  // filter only the points it keeps are transformed. Null also clears the
  // "-filtered_transform" flag.
  void set_filter(LASfilter* filter);
  LASfilter* get_filter() const { return filter; }
  // Whether "-filtered_transform" was given.
  bool is_filtered() const { return filtered; }

  // Prints "WARNING: total of %lld overflows caused by '%s'" for every
  // operation whose overflow counter is not zero.
  void check_for_overflow() const;

  // Destroys all operations and the filter; the transform is empty again.
  void clean();

  // Before each input file: every operation's reset (overflow counters to
  // 0, per-operation state) and the registers to 0.0.
  void reset();

  // Applies every operation in order, unless the filter rejects the point
  // (the filter counts the rejection). Inline: this runs once per point of
  // every transformed read.
  void transform(LASpoint* point) {
    if (filter != nullptr && filter->rejects(point)) return;
    for (LASoperation* operation : operations) operation->transform(point);
  }

  // The selective-decompression mask the operations need (LASfield), and
  // the filter's.
  uint32_t needed_fields() const;
  uint32_t get_decompress_selective() const { return needed_fields(); }

  uint32_t get_number_of_operations() const { return static_cast<uint32_t>(operations.size()); }
  const LASoperation* get_operation(uint32_t index) const { return operations[index]; }
  LASoperation* get_operation(uint32_t index) { return operations[index]; }

  // The sixteen registers (0.0 after construction and every reset).
  const double* get_registers() const { return registers; }

 private:
  friend class LAStransformParser;

  std::vector<LASoperation*> operations;  // owned, in the order of application
  bool filtered = false;
  LASfilter* filter = nullptr;  // owned
  double registers[LASregister_count];
};

#endif
