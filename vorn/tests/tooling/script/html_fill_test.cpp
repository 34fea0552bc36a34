/*
 * Checks where fill() puts the style element and the body markup in a page template: at a marker
 * if there is one, else by the head and body tags, else at the page's edges.
 */
#include "vorn/src/tooling/script/html_fill.h"

#include <gtest/gtest.h>

namespace vorn::tooling::html {
namespace {

TEST(HtmlFill, PlacesStyleAndBodyByMarkerTagOrEdge) {
  struct Case {
    const char* name;
    std::string page, body, want;
  };
  const std::string s = "<style data-vorn-static>a{}</style>";
  // Only the first css marker is replaced, and inserted body markup is not searched for markers.
  // Tags match in lower case only, so <HEAD> sends the style to the front.
  const Case cases[] = {
      {"both markers", "<html><!-- vorn:css -->\n<p><!-- vorn:body --></p>", "<b/>",
       "<html>" + s + "\n<p><b/></p>"},
      {"css marker twice", "<!-- vorn:css --><!-- vorn:css -->", "B", s + "<!-- vorn:css -->B"},
      {"tags without markers", "<head></head><body class=\"x\">end", "B",
       "<head>" + s + "</head><body class=\"x\">Bend"},
      {"empty template", "", "B", s + "B"},
      {"body tag never closed", "<body", "B", s + "<bodyB"},
      {"body markup holding the css marker", "", "<!-- vorn:css -->", s + "<!-- vorn:css -->"},
      {"upper-case tags are not tags", "<HEAD></HEAD><BODY>", "B", s + "<HEAD></HEAD><BODY>B"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.page, "a{}", c.body), c.want) << c.name;
}

}  // namespace
}  // namespace vorn::tooling::html
