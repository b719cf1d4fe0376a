/*
 * Renders an operation's command-line text by letting the virtual write_command fill an LAScommand
 * builder over the caller's buffer, then returning the builder's length.
 */
#include "filters/lasoperation.h"

int LASoperation::format_command(char* string, size_t size) const {
  LAScommand command(string, size);
  write_command(command);
  return command.length();
}

void LASoperation::write_command(LAScommand& command) const { command.option(name()); }
