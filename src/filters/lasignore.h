// The classification ignore set: points of given classifications, return
// types or flags that an operation touching every point leaves alone. It
// never removes points from the stream (unlike a filter). Built from the
// "-ignore_" options by the read opener; also the base of every layer of a
// layer file.
#ifndef TIECHECK_FILTERS_LASIGNORE_H
#define TIECHECK_FILTERS_LASIGNORE_H

#include <cstdint>

#include "las/laspoint.h"

class LASignore {
 public:
  // Condition bits: 0x01 .. 0x80 one per word of the class set (classes
  // 32·k to 32·k + 31), then return types and flags.
  static constexpr uint32_t first_of_many = 0x100;
  static constexpr uint32_t last_of_many = 0x200;
  static constexpr uint32_t intermediate = 0x400;
  static constexpr uint32_t single = 0x800;
  static constexpr uint32_t synthetic = 0x1000;
  static constexpr uint32_t keypoint = 0x2000;
  static constexpr uint32_t withheld = 0x4000;
  static constexpr uint32_t overlap = 0x8000;

  // Prints the help text of the ignore options to stderr.
  static void usage();

  // Parses the one option at argv[i], which begins with "-ignore_", and
  // its values: consumed arguments are blanked and i is left at the last
  // of them. False after printing a message.
  [[nodiscard]] bool parse(int& i, int argc, char* argv[]);

  // True when the point matches any condition.
  bool ignores(const LASpoint* point) const {
    if (conditions == 0) return false;
    return matches(point);
  }

  // 0x2 when any class is ignored, plus 0x4 for flag conditions.
  uint32_t needed_fields() const;
  uint32_t get_decompress_selective() const { return needed_fields(); }

  // The set of these conditions and class words, as layer files store it;
  // a class word whose condition bit is clear is taken as empty.
  void set(uint32_t conditions, const uint32_t class_words[8]);

  uint32_t get_conditions() const { return conditions; }
  // Word k of the class set (classes 32·k to 32·k + 31).
  uint32_t get_class_word(int k) const { return classes[k]; }

 private:
  bool matches(const LASpoint* point) const;

  uint32_t conditions = 0;
  uint32_t classes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

#endif
