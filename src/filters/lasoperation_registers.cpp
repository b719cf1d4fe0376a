/*
 * Feeds one number per point from a text file into an extra-bytes attribute. The constructor opens
 * the file, and each transform() consumes lines up to the next one that scans as a number. reset()
 * closes the file and reopens it so reading starts again at the first line.
 */
#include "filters/lasoperation_registers.h"

LASoperationLoadAttributeFromText::LASoperationLoadAttributeFromText(uint32_t index, const char* file_name)
    : index(index), file_name(file_name) {
  file = fopen(file_name, "r");
}

LASoperationLoadAttributeFromText::~LASoperationLoadAttributeFromText() {
  if (file != nullptr) fclose(file);
}

void LASoperationLoadAttributeFromText::transform(LASpoint* point) {
  if (file == nullptr) return;
  char line[256];
  while (fgets(line, sizeof(line), file)) {
    double value;
    if (sscanf(line, "%lf", &value) == 1) {
      point->set_attribute_as_float(static_cast<int32_t>(index), value);
      return;
    }
  }
  // Reached only when fgets hits end of file or fails. The handle is closed and nulled so that
  // every later call returns at once, until reset() reopens the file.
  fclose(file);
  file = nullptr;
}

void LASoperationLoadAttributeFromText::reset() {
  LASoperation::reset();
  if (file != nullptr) fclose(file);
  file = fopen(file_name.c_str(), "r");
}
