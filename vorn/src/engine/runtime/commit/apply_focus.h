#pragma once
// Focus repair right after apply rebuilt the modal index: focus returns to where it was before a
// modal that closed, stays inside an open modal, and moves off a part of a focus group that
// cannot hold it to the group's current member.
namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::apply_focus {

void repair_focus(Runtime& rt);

}  // namespace vorn::runtime::apply_focus
