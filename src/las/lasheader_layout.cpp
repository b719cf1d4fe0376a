/*
 * Copies each field of the layout table through its member pointer, array fields element by
 * element since arrays cannot be assigned, the rest by assignment.
 */
#include "las/lasheader_layout.h"

#include <algorithm>
#include <iterator>

void copy_lasheader_fields(const LASheader& from, LASheader& to) {
  for_each_lasheader_field([&](const auto& field, uint32_t) {
    const auto& source = from.*field.member;
    auto& target = to.*field.member;
    if constexpr (std::is_array_v<typename std::decay_t<decltype(field)>::type>) {
      std::copy(std::begin(source), std::end(source), std::begin(target));
    } else {
      target = source;
    }
    return true;
  });
}
