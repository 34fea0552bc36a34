// Interaction names and the collector gate: stable names for key paths, and which collector (if
// any) receives timing, for the two variables' values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vorn/src/tooling/interaction/gate.h"
#include "vorn/src/tooling/interaction/names.h"

namespace vorn::tooling::interaction {
namespace {

TEST(InteractionNames, PathsKeepTheirStableShape) {
  struct Case {
    const char* path;
    size_t keep;
    const char* name;
  };
  const Case cases[] = {
      {"main/list/#3/row-1042/label", 4, "main/list/row-*/label"},
      {"main/list/#3/row-1042/label", 2, "row-*/label"},
      {"user/u1v2w3x4y5", 4, "user/*"},
      {"item42", 1, "item*"},
      {"x9y8", 1, "x*y*"},
      {"9-9", 1, "*-*"},
      {"notes/My Notes", 4, "notes/~"},
      {"tabs/a\u00a0b", 4, "tabs/~"},
      {"na\u00efve", 1, "na_ve"},
      {"a+b.c:d_e", 1, "a_b.c:d_e"},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 1, "abcdefghijklmnopqrstuvwxyzABCDEF"},
      {"//a///b/", 4, "a/b"},
      {"#0/#1", 4, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    names::normalize(c.path, c.keep, out);
    EXPECT_EQ(out, c.name) << c.path << " keeping " << c.keep;
  }
}

TEST(InteractionNames, RoutesControlsAndOneSharedTextPerName) {
  names::Names n;
  EXPECT_EQ(n.route(std::nullopt, std::nullopt), "root");
  EXPECT_EQ(n.route("", "sheet/#0"), "root+modal:sheet");
  EXPECT_EQ(n.route("", "#0"), "root+modal:*");
  EXPECT_EQ(n.route("a/b/c/d/e", std::nullopt), "c/d/e");
  EXPECT_EQ(n.control(""), "");
  EXPECT_EQ(n.fixed("window"), "window");
  const auto a = n.control("main/list/#3/row-1042/label"), b = n.control("main/list/#9/row-77/label");
  EXPECT_EQ(a.text, b.text) << "one text for every equal name";
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_NE(a.hash, n.control("main/list/row-1/other").hash);
}

TEST(CollectorGate, OnlyLoopbackCollectorsAreUsed) {
  struct Case {
    const char* what;
    bool headless;
    std::optional<std::string_view> perf, endpoint;
    std::optional<std::string> collector;
  };
  const Case cases[] = {
      {"nothing set", false, std::nullopt, std::nullopt, std::nullopt},
      {"localhost", false, std::nullopt, "http://localhost:4318", "127.0.0.1:4318"},
      {"localhost with the traces path", false, std::nullopt, "http://localhost:4318/v1/traces", "127.0.0.1:4318"},
      {"another machine", false, std::nullopt, "10.0.0.5:4318", std::nullopt},
      {"another machine, asked for", false, "1", "10.0.0.5:4318", "127.0.0.1:27686"},
      {"a secure scheme is not taken off", false, std::nullopt, "https://localhost:4318", std::nullopt},
      {"no port", false, std::nullopt, "localhost", std::nullopt},
      {"IPv6 loopback", false, std::nullopt, "[::1]:4318", "[::1]:4318"},
      {"IPv4-mapped loopback", false, std::nullopt, "[::ffff:127.0.0.1]:4318", std::nullopt},
      {"other loopback addresses", false, std::nullopt, " 127.5.0.1:80 ", "127.5.0.1:80"},
      {"asked with spaces", false, " 1 ", std::nullopt, "127.0.0.1:27686"},
      {"not a switch", false, "10", "localhost:4318", "127.0.0.1:4318"},
      {"headless, endpoint only", true, std::nullopt, "localhost:4318", std::nullopt},
      {"headless, asked for", true, "1", "localhost:4318", "127.0.0.1:4318"},
      {"headless, asked for, not a switch", true, "yes", "localhost:4318", std::nullopt},
      {"switched off", false, "0", "localhost:4318", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto chosen = gate::choose(c.headless, c.perf, c.endpoint);
    EXPECT_EQ(chosen ? std::optional(chosen->text()) : std::nullopt, c.collector) << c.what;
  }
}

TEST(CollectorGate, TheFirstDecisionThatTurnsOnKeepsItsCollector) {
  ::setenv("VORN_PERF", "1", 1);
  ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", "localhost:4318", 1);
  EXPECT_TRUE(gate::headless());
  EXPECT_EQ(gate::STATE, gate::kOn);
  ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", "localhost:9999", 1);
  EXPECT_TRUE(gate::decide(false));
  EXPECT_EQ(gate::collector()->text(), "127.0.0.1:4318");
  ::setenv("VORN_PERF", "0", 1);
  EXPECT_FALSE(gate::on() && gate::decide(false));
  EXPECT_EQ(gate::STATE, gate::kOff);
  EXPECT_FALSE(gate::on()) << "decided: off";
  ::unsetenv("VORN_PERF");
  ::unsetenv("OTEL_EXPORTER_OTLP_ENDPOINT");
}

}  // namespace
}  // namespace vorn::tooling::interaction
