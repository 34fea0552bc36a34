/*
 * Works on one copy of the template, placing the style element first and the body second, and for
 * each tries a marker, then a tag, then an end of the page.
 */
#include "vorn/src/tooling/script/html_fill.h"

namespace vorn::tooling::html {

std::string fill(std::string_view page_template, std::string_view css, std::string_view body) {
  const std::string style = "<style data-vorn-static>" + std::string(css) + "</style>";
  std::string page(page_template);

  constexpr std::string_view kCss = "<!-- vorn:css -->";
  // Replacing uses the marker up, while the fallbacks insert and keep the template's text whole.
  if (size_t at = page.find(kCss); at != std::string::npos) {
    page.replace(at, kCss.size(), style);
  } else if (size_t head = page.find("</head>"); head != std::string::npos) {
    page.insert(head, style);
  } else {
    page.insert(0, style);
  }

  constexpr std::string_view kBody = "<!-- vorn:body -->";
  if (size_t at = page.find(kBody); at != std::string::npos) {
    page.replace(at, kBody.size(), body);
  } else if (size_t open = page.find("<body"); open != std::string::npos && page.find('>', open) != std::string::npos) {
    // One past the closing bracket, so a body tag keeps its attributes.
    page.insert(page.find('>', open) + 1, body);
  } else {
    page.append(body);
  }
  return page;
}

}  // namespace vorn::tooling::html
