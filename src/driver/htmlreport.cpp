/*
 * Renders an AccuracyReport as one self-contained HTML page with inline CSS and inline SVG.
 * report_html() joins the section builders in a fixed order: run inputs and counts, error
 * statistics, ASPRS figures, the control-point map, the histogram of used differences, the
 * per-label table (only when labels were read) and the per-point table. Each builder returns a
 * string. Text from the report is escaped by html(), numbers go through g() (%g) or px() (two
 * decimals), and a missing figure becomes an en dash entity.
 */
#include "driver/htmlreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "driver/accuracyreport.h"
#include "driver/jsonwriter.h"

namespace {

// Size of the map's drawing area in CSS pixels (the longer side).
constexpr double map_side = 640.0;
// Blank border in pixels around the plotted extent of the map; the legend is drawn below the map.
constexpr double map_margin = 24.0;
constexpr double histogram_width = 640.0;
constexpr double histogram_height = 220.0;
// Upper bound on histogram bars; histogram_section() also keeps at least 5.
constexpr int max_histogram_bins = 40;

// Text for HTML: markup characters escaped, bytes that are no UTF-8
// replaced by U+FFFD.
std::string html(std::string_view text) {
  std::string escaped;
  // As used here, a length of 0 marks a byte that starts no valid sequence: one replacement
  // character is written and the scan resumes at the next byte. A length above 1 is a multi-byte
  // character and is copied whole. A single byte goes through the switch.
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      escaped += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      escaped.append(text, i, length);
      i += length;
      continue;
    }
    const char c = text[i++];
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        // Control characters other than white space are not allowed in HTML.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
          escaped += "\xEF\xBF\xBD";
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

// Shortest %g form with six significant digits: 0.1234567 prints as 0.123457 and 1234567 as
// 1.23457e+06. The 32-byte buffer holds any %g output of a double.
std::string g(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// The dash is already HTML, so the result must not go through html() again.
std::string g(std::optional<double> value) { return value ? g(*value) : std::string("&ndash;"); }

// A coordinate in the drawing, two decimals are plenty for pixels.
std::string px(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", value);
  return text;
}

// A value with the run's unit, or a dash.
std::string with_unit(std::optional<double> value, const std::string& unit) {
  return value ? g(*value) + " " + html(unit) : std::string("&ndash;");
}

// name and value are inserted as given, so callers pass text that is already HTML: escaped, or
// markup such as <sub>. When id is given it names the value cell so it can be found in the page.
std::string row(const std::string& name, const std::string& value, const char* id = nullptr) {
  std::string text = "<tr><th>" + name + "</th><td";
  if (id != nullptr) text += std::string(" id=\"") + id + "\"";
  return text + ">" + value + "</td></tr>\n";
}

// The diverging colour of a difference: blue below zero (LiDAR below the
// control), near white at zero, red above; |difference| >= limit is full.
std::string colour(double difference, double limit) {
  // t is the difference as a fraction of limit, clamped to [-1, 1]. A limit of 0 gives the middle
  // colour to every mark. Each channel goes linearly from the middle toward the end colour by |t|.
  // Example, colour(0.5, 1): 247 + (178 - 247) * 0.5 = 212.5 rounds to 213, 247 + (24 - 247) * 0.5
  // = 135.5 rounds to 136, and 247 + (43 - 247) * 0.5 = 145, giving #d58891.
  double t = limit > 0.0 ? difference / limit : 0.0;
  t = std::max(-1.0, std::min(1.0, t));
  // ColorBrewer RdBu ends and its light middle.
  const double middle[3] = {247, 247, 247};
  const double low[3] = {33, 102, 172};
  const double high[3] = {178, 24, 43};
  const double* end = t < 0 ? low : high;
  const double w = std::fabs(t);
  char text[16];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", static_cast<int>(std::lround(middle[0] + (end[0] - middle[0]) * w)),
                static_cast<int>(std::lround(middle[1] + (end[1] - middle[1]) * w)),
                static_cast<int>(std::lround(middle[2] + (end[2] - middle[2]) * w)));
  return text;
}

// The stylesheet is inlined in the head, which the Content-Security-Policy of report_html()
// allows. The hull, bounds, mark, bar, mean, rmse and axis classes style the SVG elements built
// below. tr.ignored and tr.not_covered match the row classes that status_name() gives in
// points_section().
const char* const style =
    "body{font-family:sans-serif;margin:24px auto;max-width:1000px;color:#222;padding:0 16px}"
    "h1{font-size:1.5em;margin-bottom:0.2em}h2{font-size:1.15em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;font-size:0.9em}th,td{padding:2px 10px;text-align:left;vertical-align:top}"
    "table.data td{text-align:right;font-variant-numeric:tabular-nums}table.data th{text-align:right}"
    "table.data tr:nth-child(even){background:#f4f4f4}td.text,th.text{text-align:left}"
    ".grid{display:flex;flex-wrap:wrap;gap:32px;align-items:flex-start}.warning{color:#a33}.note{color:#666;font-size:0.85em}"
    "svg text{font-family:sans-serif;font-size:11px;fill:#333}"
    ".hull{fill:#e9efe4;stroke:#9aae8c;stroke-width:1}.bounds{fill:none;stroke:#999;stroke-dasharray:4 3}"
    ".mark{stroke:#333;stroke-width:0.8}.mark.ignored{fill:none;stroke-width:1.6}"
    ".mark.not_covered{stroke:#777;stroke-width:1.6;fill:none}"
    ".bar{fill:#8aa9c8;stroke:#fff;stroke-width:0.5}.mean{stroke:#b2182b;stroke-width:1.5}"
    ".rmse{stroke:#2166ac;stroke-width:1.5;stroke-dasharray:5 3}.axis{stroke:#555;stroke-width:1}"
    "tr.ignored td{color:#a33}tr.not_covered td{color:#888}";

std::string inputs_section(const AccuracyReport& r) {
  std::string inputs;
  // Input names are escaped one by one and joined with <br>, one name per line.
  for (const std::string& name : r.run.inputs) inputs += (inputs.empty() ? "" : "<br>") + html(name);
  std::string text = "<section id=\"run\"><h2>Run</h2>\n<table>\n";
  text += row("LiDAR inputs", inputs);
  text += row("Control points", html(r.run.control_points));
  text += row("Parse string", html(r.run.parse));
  text += row("Collection step", g(r.run.step) + " " + html(r.run.unit_word));
  text += row("Unit", html(r.run.unit_word), "unit");
  text += row("Tool", "tiecheck " + html(r.run.version));
  // The first table holds what was run, the second the counts, whose cells carry ids such as
  // count-used.
  text += "</table>\n<table>\n";
  text += row("Control points", std::to_string(r.control_points), "count-control-points");
  text += row("Used", std::to_string(r.used), "count-used");
  text += row("Ignored", std::to_string(r.ignored), "count-ignored");
  text += row("Not covered", std::to_string(r.not_covered), "count-not-covered");
  return text + "</table></section>\n";
}

std::string statistics_section(const AccuracyReport& r) {
  const ErrorStatistics& s = r.statistics;
  const std::string& u = r.run.unit_word;
  const bool any = s.n > 0;
  // when() makes a figure absent where it has no meaning. With no used point (n 0) every figure
  // here shows a dash; with one used point only the standard deviation and skew do (have_spread
  // false). Minimum, maximum, median and percentile already come as optional values from
  // r.distribution.
  auto when = [](bool have, double v) { return have ? std::optional<double>(v) : std::nullopt; };
  std::string text =
      "<section id=\"statistics\"><h2>Elevation differences (LiDAR minus control) of the used control points</h2>\n"
      "<table>\n";
  text += row("Average absolute", with_unit(when(any, s.avgabs), u), "stat-avgabs");
  text += row("RMS", with_unit(when(any, s.rms), u), "stat-rms");
  text += row("Standard deviation", with_unit(when(s.have_spread, s.stddev), u), "stat-stddev");
  text += row("Average (bias)", with_unit(when(any, s.avg), u), "stat-avg");
  text += row("Skew", g(when(s.have_spread, s.skew)), "stat-skew");
  text += row("Minimum", with_unit(r.distribution.min, u), "stat-min");
  text += row("Maximum", with_unit(r.distribution.max, u), "stat-max");
  text += row("Median", with_unit(r.distribution.median, u), "stat-median");
  text += row("95th percentile of |difference|", with_unit(r.distribution.p95_abs, u), "stat-p95-abs");
  return text + "</table></section>\n";
}

std::string asprs_section(const AccuracyReport& r) {
  const AccuracyFigures& f = r.asprs;
  const std::string& u = r.run.unit_word;
  std::string text =
      "<section id=\"asprs\"><h2>ASPRS Positional Accuracy Standards</h2>\n<div class=\"grid\"><table>\n"
      "<tr><th colspan=\"2\">Edition 2 (2023)</th></tr>\n";
  text += row("RMSE<sub>z</sub> of all used", with_unit(f.rmse_z, u), "asprs-rmse-z");
  // over() puts the checkpoint count behind a figure, as in "0.05 meter over 31"; an absent figure
  // shows as a dash without the count.
  auto over = [&](std::optional<double> value, int n) {
    return value ? with_unit(value, u) + " over " + std::to_string(n) : std::string("&ndash;");
  };
  text += row("Non-vegetated RMSE<sub>z</sub> (NVA)", over(f.nva_rmse_z, f.n_nva), "asprs-nva-rmse-z");
  text += row("Vegetated RMSE<sub>z</sub> (VVA)", over(f.vva_rmse_z, f.n_vva), "asprs-vva-rmse-z");
  text += row("Checkpoint survey RMSE<sub>z</sub>", with_unit(f.checkpoint_rmse_z, u), "asprs-checkpoint-rmse-z");
  text += row("Product RMSE<sub>z</sub>", with_unit(f.product_rmse_z, u), "asprs-product-rmse-z");
  // The first case that holds decides. It is a class from the figures, or "unknown" when there is
  // a product RMSEz but no cm_per_unit. With a product RMSEz, a unit and no class it is "above
  // every class", and with no product RMSEz the dash stays.
  std::string accuracy_class = "&ndash;";
  if (f.accuracy_class_cm) {
    accuracy_class = g(*f.accuracy_class_cm) + "-cm class";
  } else if (f.product_rmse_z && !r.run.cm_per_unit) {
    accuracy_class = "unknown: the unit is no length";
  } else if (f.product_rmse_z) {
    accuracy_class = "above every class";
  }
  text += row("Vertical accuracy class", accuracy_class, "asprs-class");
  // The "no" case is shown in the warning colour, with the non-vegetated count.
  text += row("Enough checkpoints (30 non-vegetated)",
              f.enough_checkpoints ? std::string("yes")
                                   : "<span class=\"warning\">no, " + std::to_string(f.n_nva) + "</span>",
              "asprs-enough");
  text += "</table><table>\n<tr><th colspan=\"2\">2014 figures</th></tr>\n";
  text += row("NVA at 95% confidence (1.96 RMSE<sub>z</sub>)", with_unit(f.nva_95, u), "asprs-nva-95");
  text += row("VVA (95th percentile)", with_unit(f.vva_95th_percentile, u), "asprs-vva-95");
  return text + "</table></div></section>\n";
}

// Maps world coordinates to SVG pixels with one scale for both axes, which keeps the aspect ratio.
// SVG's y grows downward, so y is flipped: min_y lands at height - margin and a larger world y is
// drawn higher.
struct MapFrame {
  double min_x, min_y, scale, height;
  double x(double world) const { return map_margin + (world - min_x) * scale; }
  double y(double world) const { return height - map_margin - (world - min_y) * scale; }
};

std::string map_section(const AccuracyReport& r) {
  // The extent of everything drawn.
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  auto take = [&](double x, double y) {
    // Non-finite coordinates are left out of the extent.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  };
  for (const ControlPointRecord& p : r.records) take(p.x, p.y);
  for (const HullPoint& p : r.hull) take(p.x, p.y);
  if (r.run.have_bounds) {
    take(r.run.min_x, r.run.min_y);
    take(r.run.max_x, r.run.max_y);
  }
  // When nothing finite was taken, min_x is still +infinity and the extent collapses to the
  // origin.
  if (!(min_x <= max_x)) min_x = max_x = min_y = max_y = 0.0;
  // The longer side sets the scale, with a floor of 1e-9 so that one point or coincident points
  // don't divide by zero. Example: an extent of 1000 by 500 units gives scale 592 / 1000 = 0.592
  // pixels a unit, width 1000 * 0.592 + 48 = 640 and height 500 * 0.592 + 48 = 344.
  const double extent = std::max({max_x - min_x, max_y - min_y, 1e-9});
  const double inner = map_side - 2 * map_margin;
  MapFrame frame{min_x, min_y, inner / extent, 0.0};
  const double width = (max_x - min_x) * frame.scale + 2 * map_margin;
  // The height is at least 1 pixel plus both margins, so an extent with no height still gets a
  // drawing area. It is set before any frame.y() call.
  frame.height = std::max((max_y - min_y) * frame.scale, 1.0) + 2 * map_margin;

  // limit is the largest |difference| among used points only. An ignored point beyond it is
  // clamped to the full end colour, and the legend runs from -limit to limit.
  double limit = 0.0;
  for (const ControlPointRecord& p : r.records) {
    if (p.status == PointStatus::used) limit = std::max(limit, std::fabs(static_cast<double>(p.difference)));
  }
  const std::string& u = html(r.run.unit_word);
  const double legend_height = 70.0;
  std::string text = "<section id=\"map\"><h2>Control points</h2>\n";
  // The SVG is at least 260 pixels wide, and legend_height pixels taller than the map to hold the
  // legend.
  text += "<svg id=\"map-svg\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(std::max(width, 260.0)) +
          "\" height=\"" + px(frame.height + legend_height) + "\" viewBox=\"0 0 " + px(std::max(width, 260.0)) +
          " " + px(frame.height + legend_height) + "\" role=\"img\">\n";
  // The legend gradient samples colour() at -1, 0 and 1, the same end and middle colours the marks
  // use.
  text += "<defs><linearGradient id=\"scale\"><stop offset=\"0\" stop-color=\"" + colour(-1, 1) +
          "\"/><stop offset=\"0.5\" stop-color=\"" + colour(0, 1) + "\"/><stop offset=\"1\" stop-color=\"" +
          colour(1, 1) + "\"/></linearGradient></defs>\n";
  // The box's top edge in SVG coordinates is frame.y(max_y), because y is flipped.
  if (r.run.have_bounds) {
    text += "<rect class=\"bounds\" x=\"" + px(frame.x(r.run.min_x)) + "\" y=\"" + px(frame.y(r.run.max_y)) +
            "\" width=\"" + px((r.run.max_x - r.run.min_x) * frame.scale) + "\" height=\"" +
            px((r.run.max_y - r.run.min_y) * frame.scale) + "\"><title>bounding box of the inputs</title></rect>\n";
  }
  // With fewer than three points convex_hull() returns just the distinct points, which make no
  // polygon, so no hull is drawn.
  if (r.hull.size() >= 3) {
    text += "<polygon class=\"hull\" points=\"";
    for (const HullPoint& p : r.hull) text += px(frame.x(p.x)) + "," + px(frame.y(p.y)) + " ";
    text += "\"><title>convex hull of the kept LiDAR points</title></polygon>\n";
  }
  text += "<g id=\"marks\">\n";
  // The marks come after the box and the hull, so they are drawn on top. A not-covered point is a
  // cross, an ignored point a square outlined in its difference colour, and the rest filled
  // circles. Each mark's title gives the source line, label, difference and unit.
  for (const ControlPointRecord& p : r.records) {
    const double x = frame.x(p.x);
    const double y = frame.y(p.y);
    std::string title = "line " + std::to_string(p.line);
    if (!p.label.empty()) title += " (" + html(p.label) + ")";
    if (p.status == PointStatus::not_covered) {
      title += ": not covered";
      text += "<path class=\"mark not_covered\" d=\"M" + px(x - 4) + " " + px(y - 4) + "l8 8m0 -8l-8 8\"><title>" +
              title + "</title></path>\n";
      continue;
    }
    title += ": " + g(static_cast<double>(p.difference)) + " " + u;
    if (p.status == PointStatus::ignored) {
      title += ", ignored";
      text += "<rect class=\"mark ignored\" x=\"" + px(x - 4.5) + "\" y=\"" + px(y - 4.5) +
              "\" width=\"9\" height=\"9\" stroke=\"" + colour(p.difference, limit) + "\"><title>" + title +
              "</title></rect>\n";
    } else {
      text += "<circle class=\"mark used\" cx=\"" + px(x) + "\" cy=\"" + px(y) + "\" r=\"5\" fill=\"" +
              colour(p.difference, limit) + "\"><title>" + title + "</title></circle>\n";
    }
  }
  text += "</g>\n";
  // Legend: the colour scale and the three kinds of marks.
  const double ly = frame.height + 18;
  // The legend sits below the map: a 160-pixel gradient bar labelled -limit, 0 and limit at its
  // left, middle and right, the caption, and the three kinds of mark at kx.
  text += "<g id=\"legend\"><rect x=\"" + px(map_margin) + "\" y=\"" + px(ly) +
          "\" width=\"160\" height=\"10\" fill=\"url(#scale)\" stroke=\"#999\"/>\n";
  text += "<text x=\"" + px(map_margin) + "\" y=\"" + px(ly + 24) + "\">" + g(-limit) + "</text>";
  text += "<text x=\"" + px(map_margin + 80) + "\" y=\"" + px(ly + 24) + "\" text-anchor=\"middle\">0</text>";
  text += "<text x=\"" + px(map_margin + 160) + "\" y=\"" + px(ly + 24) + "\" text-anchor=\"end\">" + g(limit) +
          "</text>\n";
  text += "<text x=\"" + px(map_margin) + "\" y=\"" + px(ly + 40) + "\">difference in " + u +
          " (LiDAR minus control)</text>\n";
  const double kx = map_margin + 300;
  text += "<circle cx=\"" + px(kx) + "\" cy=\"" + px(ly + 5) + "\" r=\"5\" fill=\"" + colour(0, 1) +
          "\" stroke=\"#333\"/><text x=\"" + px(kx + 10) + "\" y=\"" + px(ly + 9) + "\">used</text>\n";
  text += "<rect x=\"" + px(kx - 4.5) + "\" y=\"" + px(ly + 16) + "\" width=\"9\" height=\"9\" fill=\"none\" stroke=\"" +
          colour(1, 1) + "\" stroke-width=\"1.6\"/><text x=\"" + px(kx + 10) + "\" y=\"" + px(ly + 24) +
          "\">ignored</text>\n";
  text += "<path d=\"M" + px(kx - 4) + " " + px(ly + 32) + "l8 8m0 -8l-8 8\" stroke=\"#777\" stroke-width=\"1.6\"/>" +
          "<text x=\"" + px(kx + 10) + "\" y=\"" + px(ly + 40) + "\">not covered</text></g>\n";
  // snprintf cuts off any text that does not fit in the 160 bytes.
  char extent_text[160];
  std::snprintf(extent_text, sizeof(extent_text), "x from %.3f to %.3f, y from %.3f to %.3f", min_x, max_x, min_y,
                max_y);
  text += "</svg>\n<p class=\"note\">" + std::string(extent_text) + "; shaded: convex hull of the LiDAR points kept near the control points" +
          (r.run.have_bounds ? "; dashed: bounding box of the inputs" : "") + ".</p></section>\n";
  return text;
}

std::string histogram_section(const AccuracyReport& r) {
  // Only used differences go into the histogram.
  std::vector<double> used;
  for (const ControlPointRecord& p : r.records) {
    if (p.status == PointStatus::used) used.push_back(p.difference);
  }
  std::string text = "<section id=\"histogram\"><h2>Histogram of the used differences</h2>\n";
  if (used.empty()) return text + "<p>No control point was used.</p></section>\n";
  const double mean = r.statistics.avg;
  const double rmse = r.statistics.rms;
  // The range spans the data and ±RMSE, so that both RMSE lines fall inside the plot.
  double low = std::min(*std::min_element(used.begin(), used.end()), -rmse);
  double high = std::max(*std::max_element(used.begin(), used.end()), rmse);
  // With no width, for example a single used difference of 0 with RMSE 0, the range is widened by
  // 0.5 on each side so the bin division has no zero divisor.
  if (!(high > low)) {
    low -= 0.5;
    high += 0.5;
  }
  // bins is ceil(sqrt(n)) kept between 5 and 40: 3 used points give 5 bins, 100 give 10, and 2000
  // give 45, cut to 40.
  const int bins = std::max(5, std::min(max_histogram_bins, static_cast<int>(std::ceil(std::sqrt(used.size())))));
  std::vector<int> counts(static_cast<size_t>(bins), 0);
  for (double d : used) {
    // The bin is d's share of the range times bins. The maximum value gives bin == bins and is
    // clamped into the last bin; rounding below 0 goes into the first.
    int bin = static_cast<int>((d - low) / (high - low) * bins);
    counts[static_cast<size_t>(std::max(0, std::min(bins - 1, bin)))]++;
  }
  const int most = *std::max_element(counts.begin(), counts.end());
  const double left = 40, bottom = histogram_height - 30, top = 20;
  const double plot_width = histogram_width - left - 20;
  auto x_of = [&](double d) { return left + (d - low) / (high - low) * plot_width; };
  text += "<svg id=\"histogram-svg\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(histogram_width) +
          "\" height=\"" + px(histogram_height) + "\" viewBox=\"0 0 " + px(histogram_width) + " " +
          px(histogram_height) + "\" role=\"img\">\n";
  for (int b = 0; b < bins; ++b) {
    // Heights are relative to the fullest bin, which fills bottom - top = 170 pixels.
    const double h = most > 0 ? (bottom - top) * counts[static_cast<size_t>(b)] / most : 0.0;
    const double from = low + (high - low) * b / bins;
    const double to = low + (high - low) * (b + 1) / bins;
    text += "<rect class=\"bar\" x=\"" + px(x_of(from)) + "\" y=\"" + px(bottom - h) + "\" width=\"" +
            px(x_of(to) - x_of(from)) + "\" height=\"" + px(h) + "\"><title>" + g(from) + " to " + g(to) + ": " +
            std::to_string(counts[static_cast<size_t>(b)]) + "</title></rect>\n";
  }
  text += "<line class=\"axis\" x1=\"" + px(left) + "\" y1=\"" + px(bottom) + "\" x2=\"" + px(left + plot_width) +
          "\" y2=\"" + px(bottom) + "\"/>\n";
  text += "<text x=\"" + px(left) + "\" y=\"" + px(bottom + 16) + "\">" + g(low) + "</text><text x=\"" +
          px(left + plot_width) + "\" y=\"" + px(bottom + 16) + "\" text-anchor=\"end\">" + g(high) + " " +
          html(r.run.unit_word) + "</text>\n";
  text += "<text x=\"" + px(left - 6) + "\" y=\"" + px(top + 4) + "\" text-anchor=\"end\">" + std::to_string(most) +
          "</text><text x=\"" + px(left - 6) + "\" y=\"" + px(bottom) + "\" text-anchor=\"end\">0</text>\n";
  const struct {
    const char* css;
    const char* name;
    double value;
  } marks[] = {{"mean", "mean", mean}, {"rmse", "-RMSE", -rmse}, {"rmse", "+RMSE", rmse}};
  for (const auto& m : marks) {
    text += "<line class=\"" + std::string(m.css) + "\" x1=\"" + px(x_of(m.value)) + "\" y1=\"" + px(top - 8) +
            "\" x2=\"" + px(x_of(m.value)) + "\" y2=\"" + px(bottom) + "\"><title>" + m.name + ": " + g(m.value) +
            "</title></line>\n";
  }
  text += "<text x=\"" + px(x_of(mean)) + "\" y=\"" + px(top - 10) + "\" text-anchor=\"middle\">mean</text>\n";
  text += "<text x=\"" + px(x_of(-rmse) + 3) + "\" y=\"" + px(top + 4) + "\">-RMSE</text><text x=\"" +
          px(x_of(rmse) - 3) + "\" y=\"" + px(top + 4) + "\" text-anchor=\"end\">+RMSE</text>\n";
  text += "</svg>\n<p class=\"note\">Solid red: the mean " + g(mean) + "; dashed blue: &plusmn;1 RMSE (" +
          g(rmse) + " " + html(r.run.unit_word) + ") around zero.</p></section>\n";
  return text;
}

std::string labels_section(const AccuracyReport& r) {
  // The section is left out entirely when the run read no labels.
  if (!r.reads_labels) return "";
  const std::string& u = html(r.run.unit_word);
  std::string text = "<section id=\"labels\"><h2>By land-cover label (" + u +
                     ")</h2>\n<table class=\"data\"><tr><th class=\"text\">label</th><th>n</th><th>avg</th>"
                     "<th>rms</th><th>min</th><th>max</th></tr>\n";
  for (const LabelStatistics& s : r.by_label) {
    // A row with an empty label shows an italic "none".
    text += "<tr><td class=\"text\">" + (s.label.empty() ? std::string("<i>none</i>") : html(s.label)) + "</td><td>" +
            std::to_string(s.n) + "</td><td>" + g(s.avg) + "</td><td>" + g(s.rms) + "</td><td>" + g(s.min) +
            "</td><td>" + g(s.max) + "</td></tr>\n";
  }
  return text + "</table></section>\n";
}

std::string points_section(const AccuracyReport& r) {
  std::string text =
      "<section id=\"points\"><h2>Control points</h2>\n<table class=\"data\" id=\"points-table\"><tr><th>line</th>"
      "<th class=\"text\">label</th><th>x</th><th>y</th><th>z</th><th>lidar_z</th><th>diff</th>"
      "<th class=\"text\">status</th></tr>\n";
  char coordinates[128];
  for (const ControlPointRecord& p : r.records) {
    // Coordinates are printed with three decimals. lidar_z and diff show dashes for not-covered
    // points, which have no sampled value, and the row class from status_name() lets the
    // stylesheet colour ignored and not-covered rows.
    std::snprintf(coordinates, sizeof(coordinates), "<td>%.3f</td><td>%.3f</td><td>%.3f</td>", p.x, p.y, p.z);
    const bool sampled = p.status != PointStatus::not_covered;
    text += std::string("<tr class=\"") + status_name(p.status) + "\"><td>" + std::to_string(p.line) +
            "</td><td class=\"text\">" + html(p.label) + "</td>" + coordinates + "<td>" +
            (sampled ? g(static_cast<double>(p.lidar_z)) : "&ndash;") + "</td><td>" +
            (sampled ? g(static_cast<double>(p.difference)) : "&ndash;") + "</td><td class=\"text\">" +
            status_name(p.status) + "</td></tr>\n";
  }
  return text + "</table></section>\n";
}

}  // namespace

// Builds the whole page as one string. The head carries the escaped control-point name in the
// title and the inline stylesheet.
std::string report_html(const AccuracyReport& report) {
  std::string text =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing may be fetched: the page is complete as it is.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Vertical accuracy: " +
      html(report.run.control_points) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
  text += "<h1>Vertical accuracy of LiDAR against ground control</h1>\n";
  text += inputs_section(report);
  text += statistics_section(report);
  text += asprs_section(report);
  text += map_section(report);
  text += histogram_section(report);
  text += labels_section(report);
  text += points_section(report);
  text += "</body>\n</html>\n";
  return text;
}
