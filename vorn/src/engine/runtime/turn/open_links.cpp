// A frame's link requests: opened with the desktop in windowed runs, recorded for tooling in
// headless ones. A failure is one line on standard error naming only where the link leads, since
// the link itself may carry credentials or personal data in its query.
#include <cstdio>

#include "vorn/src/services/open_url/open_url.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::open_links(std::vector<el::tx::QueuedLink> links) {
  for (el::tx::QueuedLink& link : links) {
    if (!platform.open_links_natively) {
      platform.open_urls.push_back(std::move(link.link));
      continue;
    }
    if (auto opened = open_url::open(link.link); !opened)
      std::fprintf(stderr, "vorn: open_url(%s): %s\n", open_url::display_target(link.link).c_str(),
                   opened.error().display().c_str());
  }
}

}  // namespace vorn::runtime
