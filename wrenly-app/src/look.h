#pragma once
// The appearance and the language one window's view is built in. Each window's view settles its
// own at the start of its build and hands it to every builder that picks a colour or a text, so
// the main window and the Quick card never see each other's.
namespace wrenly_app {

struct Look {
  bool dark = false;  // the dark palette
  bool zh = false;    // interface texts in Cantonese
};

}  // namespace wrenly_app
