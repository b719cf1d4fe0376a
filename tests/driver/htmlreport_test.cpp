// The visual report: self-contained by its text (nothing that a browser
// would fetch), and rendered by a real browser (headless Chromium, Debian
// package chromium), whose DOM holds the map with one mark per control
// point and the statistics, while a proxy sees every request it makes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/program_runner.h"
#include "support/jsonread.h"
#include "support/lastestfiles.h"
#include "support/pathsearch.h"
#include "support/tempdir.h"

namespace {

using lastest::JsonReader;
using lastest::JsonValue;
using lastest::Point;
using lastest::Quantization;

constexpr double origin_x = 500000.0;
constexpr double origin_y = 4000000.0;

double plane(double x, double y) { return 120.0 + 0.5 * x - 0.25 * y; }

std::string cp_line(const char* name, double x, double y, double difference, const char* label) {
  char text[200];
  std::snprintf(text, sizeof(text), "%s,%.10g,%.10g,%.10g,%s\n", name, origin_x + x, origin_y + y,
                plane(x, y) - difference, label);
  return text;
}

std::string format(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), fmt, value);
  return text;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The text between the first `begin` and the next `end` after it.
std::string between(const std::string& text, const std::string& begin, const std::string& end) {
  const size_t from = text.find(begin);
  if (from == std::string::npos) return "";
  const size_t to = text.find(end, from);
  return to == std::string::npos ? "" : text.substr(from, to - from);
}

// The text of the element with that id, up to its next tag.
std::string element_text(const std::string& dom, const std::string& id) {
  const size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t open = dom.find('>', at);
  const size_t close = dom.find('<', open);
  return dom.substr(open + 1, close - open - 1);
}

// A proxy that answers every request with 403 and keeps its first line
// ("GET http://host/path", "CONNECT host:443"), so that a browser sent
// through it can fetch nothing and shows what it tried.
class RecordingProxy {
 public:
  RecordingProxy() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on the loopback interface";
      return;
    }
    port = ntohs(address.sin_port);
    server = std::thread([this] { serve(); });
  }
  ~RecordingProxy() {
    stopping = true;
    if (server.joinable()) server.join();
    if (listener >= 0) close(listener);
  }
  int get_port() const { return port; }
  std::vector<std::string> get_requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }

 private:
  void serve() {
    while (!stopping) {
      pollfd ready{listener, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const int connection = accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      pollfd readable{connection, POLLIN, 0};
      char buffer[4096];
      ssize_t n = poll(&readable, 1, 2000) > 0 ? recv(connection, buffer, sizeof(buffer), 0) : 0;
      const std::string request(buffer, n > 0 ? static_cast<size_t>(n) : 0);
      {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request.substr(0, request.find("\r\n")));
      }
      const char answer[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!send(connection, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
      close(connection);
    }
  }

  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread server;
  std::mutex mutex;
  std::vector<std::string> requests;
};

// Chromium's own service requests (clock, component updates, accounts),
// which it makes whatever page it shows.
bool is_browser_service(const std::string& request) {
  for (const char* host : {"google.com", "googleapis.com", "gvt1.com", "gstatic.com", "googleusercontent.com"}) {
    const size_t at = request.find(host);
    if (at != std::string::npos) {
      const char after = request[at + std::strlen(host)];
      if (after == '/' || after == ':' || after == ' ' || after == '\0') return true;
    }
  }
  return false;
}

class HtmlReport : public testing::Test {
 protected:
  // Runs the browser on the page through the proxy; its DOM after loading,
  // and the page's requests (the browser's own service requests left out).
  std::string render(const std::string& chromium, const std::string& page, std::vector<std::string>* requests) {
    RecordingProxy proxy;
    const std::string profile = dir.file("profile");
    mkdir(profile.c_str(), 0700);
    const std::string dom_path = dir.file("dom.html");
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--user-data-dir=" + profile,
                                     "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.get_port()),
                                     // Loopback and local names go through the proxy as well.
                                     "--proxy-bypass-list=<-loopback>",
                                     "--dump-dom",
                                     "file://" + page};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(dom_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_WRONLY);
      if (out < 0 || null < 0) _exit(126);
      dup2(out, 1);
      dup2(null, 2);
      setenv("HOME", profile.c_str(), 1);
      alarm(90);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "chromium ended with status " << status;
    for (const std::string& r : proxy.get_requests()) {
      if (!is_browser_service(r)) requests->push_back(r);
    }
    return lastest::read_file(dom_path);
  }

  lastest::TempDir dir;
};

// Seven control points on a plane: used ones with labels (one with markup
// characters), one without a label, one ignored and one outside the LiDAR.
std::string write_inputs(const lastest::TempDir& dir) {
  std::vector<Point> points;
  for (int y = 0; y <= 30; y++) {
    for (int x = 0; x <= 40; x++) points.push_back({origin_x + x, origin_y + y, plane(x, y)});
  }
  Quantization q;
  q.scale[0] = q.scale[1] = 0.25;
  q.scale[2] = 0.125;
  q.offset[0] = origin_x;
  q.offset[1] = origin_y;
  EXPECT_TRUE(lastest::write_las(dir.file("plane.las"), points, q));
  const std::string text = "name,x,y,z,cover\n" + cp_line("CP1", 5.5, 5.5, 0.5, "open") +
                           cp_line("CP2", 12.25, 20.75, -0.5, "forest") + cp_line("CP3", 30.5, 10.5, 0.25, "") +
                           cp_line("CP4", 20.75, 25.25, 0.75, "<b>&\"x\"'") +
                           cp_line("CP5", 35.5, 4.5, -0.25, "open") + cp_line("CP6", 8.5, 14.5, 1.5, "open") +
                           cp_line("OUT", 400, 400, 0.0, "urban");
  return dir.write("cp.csv", text);
}

const std::vector<std::string> report_args = {"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl",
                                              "-cp_ignore_diff", "1", "-cp_vegetated", "forest",
                                              "-report_html", "report.html", "-report_json", "report.json"};

// Nothing in the page names anything outside it: no script, no link, no
// source or reference, no style import, no address but the SVG namespace;
// markup characters from the control-point file are escaped.
TEST_F(HtmlReport, PageIsSelfContained) {
  write_inputs(dir);
  const ProgramResult r = run_program(report_args, "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string page = lastest::read_file(dir.file("report.html"));
  for (const char* forbidden : {"<script", "<link", "<img", "<iframe", "<object", "<embed", "src=", "href=",
                                "@import", "@font-face", "//"}) {
    SCOPED_TRACE(forbidden);
    if (std::string(forbidden) == "//") {
      EXPECT_EQ(count(page, "//"), count(page, "http://www.w3.org/2000/svg")) << page;
    } else {
      EXPECT_EQ(page.find(forbidden), std::string::npos);
    }
  }
  EXPECT_EQ(count(page, "url("), count(page, "url(#"));
  EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;x&quot;&#39;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

TEST_F(HtmlReport, BrowserShowsEveryControlPointAndTheStatisticsWithoutNetwork) {
  const std::string chromium = lastest::find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium not found on PATH: install the Debian package chromium";
  write_inputs(dir);
  const ProgramResult r = run_program(report_args, "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The proxy sees what a page loads: a probe page with one remote image
  // gets that request through it.
  const std::string probe = dir.write("probe.html", "<!DOCTYPE html><img src=\"http://probe.invalid/x.png\">");
  std::vector<std::string> probe_requests;
  render(chromium, probe, &probe_requests);
  ASSERT_EQ(probe_requests.size(), 1u);
  EXPECT_EQ(probe_requests[0], "GET http://probe.invalid/x.png HTTP/1.1");

  std::vector<std::string> requests;
  const std::string dom = render(chromium, dir.file("report.html"), &requests);
  EXPECT_TRUE(requests.empty()) << requests.front();

  const std::string map = between(dom, "<svg id=\"map-svg\"", "</svg>");
  ASSERT_FALSE(map.empty()) << dom;
  EXPECT_EQ(count(map, "class=\"mark "), 7u);
  EXPECT_EQ(count(map, "class=\"mark used\""), 5u);
  EXPECT_EQ(count(map, "class=\"mark ignored\""), 1u);
  EXPECT_EQ(count(map, "class=\"mark not_covered\""), 1u);
  EXPECT_EQ(count(map, "class=\"hull\""), 1u);
  EXPECT_NE(map.find("id=\"legend\""), std::string::npos);
  const std::string histogram = between(dom, "<svg id=\"histogram-svg\"", "</svg>");
  EXPECT_EQ(count(histogram, "class=\"mean\""), 1u);
  EXPECT_EQ(count(histogram, "class=\"rmse\""), 2u);
  EXPECT_GE(count(histogram, "class=\"bar\""), 5u);

  // The figures the page shows are those of the JSON report.
  JsonValue json;
  ASSERT_TRUE(JsonReader::read(lastest::read_file(dir.file("report.json")), &json));
  const JsonValue& s = json["statistics"];
  for (const char* name : {"avgabs", "rms", "stddev", "avg", "min", "max", "median"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(element_text(dom, std::string("stat-") + name), format("%g", s[name].number) + " meter");
  }
  EXPECT_EQ(element_text(dom, "stat-p95-abs"), format("%g", s["p95_abs"].number) + " meter");
  EXPECT_EQ(element_text(dom, "count-used"), "5");
  EXPECT_EQ(element_text(dom, "count-not-covered"), "1");
  EXPECT_EQ(element_text(dom, "asprs-nva-rmse-z"),
            format("%g", json["asprs2023"]["nva_rmse_z"].number) + " meter over 4");
  EXPECT_EQ(element_text(dom, "asprs-class"), format("%g", json["asprs2023"]["accuracy_class_cm"].number) + "-cm class");
  // One table row per control point, the labels as text.
  EXPECT_EQ(count(between(dom, "<table class=\"data\" id=\"points-table\"", "</table>"), "<tr class="), 7u);
  EXPECT_NE(dom.find("&lt;b&gt;&amp;\"x\"'"), std::string::npos);
  EXPECT_NE(between(dom, "<section id=\"labels\"", "</section>").find(">forest<"), std::string::npos);
}

}  // namespace

namespace {

// examples/report.html is what the program writes for the sample today
// (regenerate it with the command in the README when the page changes).
TEST(HtmlReportExample, CommittedSampleReportIsCurrent) {
  lastest::TempDir out;
  const ProgramResult r = run_program({"-i", "examples/tile_431000_5162000.las", "-cp", "examples/control_points.csv",
                                       "-parse", "sxyz", "-keep_class", "2", "-report_html", out.file("report.html")},
                                      "", TIECHECK_SOURCE_DIR);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lastest::read_file(out.file("report.html")),
            lastest::read_file(std::string(TIECHECK_SOURCE_DIR) + "/examples/report.html"));
}

}  // namespace
