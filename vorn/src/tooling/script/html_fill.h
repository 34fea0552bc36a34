#pragma once
// Places an exported page's style sheet and body markup into an application's own page
// template, by plain text substitution (the template is not parsed).
#include <string>
#include <string_view>

namespace vorn::tooling::html {

// The style goes at the first "<!-- vorn:css -->", else before the first "</head>", else in
// front; then the body at the first "<!-- vorn:body -->", else after the end of the first
// opening body tag, else at the end.
std::string fill(std::string_view page_template, std::string_view css, std::string_view body);

}  // namespace vorn::tooling::html
