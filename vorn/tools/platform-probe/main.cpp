// platform-probe: what the framework tells the desktop, from the command line.
//   platform-probe MODE < lines.jsonl
// One JSON line out per JSON line in; numbers with two decimals. The window steps' modes (place,
// menu, reopen) describe their lines in native_modes.cpp.
//   link     "a link"                    {"ok":normalised,"open":argument} or {"error":kind,"display":text}
//   popup    {"menu","anchor","rect"}    {"error":null|text,"json":menu,"show":{"positioning","location","min_width"}}
//   chrome   {"style","set","requested","hidden"}   {"lights":[x,y]|null,"insets":[leading,trailing,top]}
//   tips     {"scale","regions":[[l,t,r,b,"text"],...]}, one window's syncs in order
//                                         {"removed":[tags],"added":[[l,t,r,b,"text",tag],...]}
//   cursor   {"png":path,"hot":[x,y],"scale":s}   {"w","h","hot":[x,y],"cost"} or {"arrow":reason}
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "base/src/help_option.h"

#include "vorn/tools/platform-probe/integration_modes.h"
#include "vorn/tools/platform-probe/native_modes.h"

namespace {

struct Mode {
  std::string_view name;
  int (*run)(std::istream&, std::ostream&);
};

constexpr Mode kModes[] = {
    {"place", platform_probe::place_mode},   {"menu", platform_probe::menu_mode},
    {"reopen", platform_probe::reopen_mode},
    {"link", platform_probe::link_mode},     {"popup", platform_probe::popup_mode},
    {"chrome", platform_probe::chrome_mode}, {"tips", platform_probe::tips_mode},
    {"cursor", platform_probe::cursor_mode},
};

std::string usage() {
  std::string text = "usage: platform-probe MODE < lines.jsonl   (MODE:";
  for (const Mode& mode : kModes) text.append(" ").append(mode.name);
  return text + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, usage())) return 0;
  if (argc == 2)
    for (const Mode& mode : kModes)
      if (mode.name == argv[1]) return mode.run(std::cin, std::cout);
  std::fprintf(stderr, "%s\n", usage().c_str());
  return 2;
}
