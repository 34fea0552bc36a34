// The walk that turns the retained nodes into the static export's elements.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/tooling/web_export/css.h"
#include "vorn/src/tooling/web_export/export_node.h"
#include "vorn/src/tooling/web_export/web_a11y.h"

namespace vorn::runtime {

namespace {

using web_export::ExportNode;

bool export_inline_tag(std::string_view tag) {
  return tag == "span" || tag == "a" || tag == "p" ||
         (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6');
}

bool export_heading_tag(std::string_view tag) { return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6'; }

std::string_view export_heading_for(std::optional<uint32_t> level) {
  static constexpr std::array<std::string_view, 6> kHeadings{"h1", "h2", "h3", "h4", "h5", "h6"};
  if (!level) return "h2";
  return kHeadings[std::clamp<uint32_t>(*level, 1, 6) - 1];
}

std::string_view export_trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

void export_attribute(std::string& attrs, std::string_view name, std::string_view value) {
  attrs.append(" ").append(name).append("=\"").append(value).append("\"");
}

std::string export_whole(float x) { return std::to_string(static_cast<long long>(std::round(x))); }

// The picture a node shows as an img, with the addresses a page may load.
struct ExportImage {
  std::string_view src;
  std::optional<std::string_view> srcset;
  std::string_view fit;
};

std::optional<ExportImage> export_image(const types::Node& node) {
  const el::visual::VisualCold& cold = *node.visual.cold;
  if (!cold.image || !cold.image->pixels) return std::nullopt;
  const pixels::Pixels& picture = *cold.image->pixels;
  if (!picture.web_src || !web_export::image_source_is_safe(*picture.web_src)) return std::nullopt;
  ExportImage image{*picture.web_src, std::nullopt, !cold.image_fit ? "fill" : *cold.image_fit ? "cover" : "contain"};
  if (picture.srcset && web_export::source_set_is_safe(*picture.srcset)) image.srcset = *picture.srcset;
  return image;
}

// A text kept to one line is as tall as its layout made it: its line box taken up to the pixel
// grid at the window's scale. The page's line height follows, or the rows below a column of
// single-line texts would drift from the frames by the rounding of every row.
void one_line_box(const el::text_spec::TextSpec& spec, float scale, web_export::Declarations& style) {
  if (!(scale > 0)) return;
  const float box = text_layout::grid_height(spec.subpixel_height, text_layout::line_box_px(spec, scale)) / scale;
  for (auto& [name, value] : style) {
    if (name == "line-height") value = web_export::css::px(box);
  }
}

}  // namespace

std::vector<web_export::ExportNode> Runtime::export_nodes() const {
  const size_t count = tree.nodes.size();
  // One past each node's last descendant (descendants follow their ancestor as one run).
  std::vector<size_t> end(count);
  for (size_t j = count; j-- > 0;) {
    end[j] = std::max(end[j], j + 1);
    if (tree.nodes[j].parent && *tree.nodes[j].parent < j) end[*tree.nodes[j].parent] = std::max(end[*tree.nodes[j].parent], end[j]);
  }

  std::vector<ExportNode> out;
  std::vector<std::pair<size_t, std::string_view>> open;  // (end index, tag)
  size_t i = 0;
  while (i < count) {
    const types::Node& node = tree.nodes[i];
    while (!open.empty() && open.back().first <= i) open.pop_back();
    // While a modal is open only its subtree is exported; its ancestors hold it, unexported.
    if (focus.modal && i < *focus.modal && end[i] > *focus.modal) {
      ++i;
      continue;
    }
    if (node.inert || behind_modal(i) || subtree_exiting(i) || node.visual.opacity <= 0.01f || node.input) {
      i = end[i];
      continue;
    }
    const bool inline_context =
        std::any_of(open.begin(), open.end(), [](const auto& entry) { return export_inline_tag(entry.second); });

    const types::NodeCold& cold = *node.cold;
    std::optional<std::string_view> link;
    // A link that could run script in the served page is left out: the element is a plain box.
    if (cold.a11y.more && cold.a11y.more->link && web_export::link_is_safe(*cold.a11y.more->link))
      link = *cold.a11y.more->link;
    const std::string_view label = cold.label ? export_trimmed(*cold.label) : std::string_view();
    const bool has_label = !label.empty();
    const std::optional<ExportImage> image = end[i] == i + 1 ? export_image(node) : std::nullopt;
    const bool has_text = static_cast<bool>(node.text);

    const std::optional<std::string_view> container = web_a11y::container_tag(node.role);
    std::string_view tag;
    if (container) tag = *container;
    else if (link) tag = "a";
    else if (std::string_view(node.role) == "heading") tag = export_heading_for(cold.a11y.level);
    else if (image) tag = "img";
    else if (has_text) tag = inline_context ? "span" : "p";
    else tag = inline_context ? "span" : "div";

    const auto& box = node.layout_result;
    const float width = box[2] - box[0], height = box[3] - box[1];
    ExportNode e;
    e.path = node.path;
    e.tag = tag;
    e.depth = open.size();
    e.width = width;
    e.text = has_text;
    if (container || tag == "a" || export_heading_tag(tag))
      if (const std::optional<std::string> id = web_a11y::anchor_id(node.key)) export_attribute(e.attrs, "id", *id);
    if (link) export_attribute(e.attrs, "href", web_export::escape(*link));
    if (image) {
      export_attribute(e.attrs, "src", web_export::escape(image->src));
      export_attribute(e.attrs, "alt", web_export::escape(label));
      export_attribute(e.attrs, "width", export_whole(width));
      export_attribute(e.attrs, "height", export_whole(height));
      export_attribute(e.attrs, "decoding", "async");
      if (image->srcset) export_attribute(e.attrs, "srcset", web_export::escape(*image->srcset));
      if (box[1] > 900) export_attribute(e.attrs, "loading", "lazy");
    } else if (has_label && !has_text && tag != "a") {
      const std::string_view role = node.role;
      if (role == "img" || role == "image") export_attribute(e.attrs, "role", "img");
      export_attribute(e.attrs, "aria-label", web_export::escape(label));
    }
    if (cold.a11y.hidden) export_attribute(e.attrs, "aria-hidden", "true");

    e.style = web_export::css::layout(tree.layout.slot(node.slot).style.to_style(), i == 0);
    web_export::css::paint(node.visual, e.style, width, height);
    if (has_text) {
      web_export::css::text(*node.text, e.style);
      if (!node.text->wrap) one_line_box(*node.text, window.pixel_scale, e.style);
      e.inner = web_export::css::text_html(*node.text);
    } else if (node.visual.cold->shape) {
      e.inner = web_export::css::svg(*node.visual.cold->shape, width, height);
    }
    if (image) e.style.emplace_back("object-fit", std::string(image->fit));
    out.push_back(std::move(e));

    if (tag == "img") {
      i = end[i];  // an image never has exported children
      continue;
    }
    open.emplace_back(end[i], tag);
    ++i;
  }
  return out;
}

}  // namespace vorn::runtime
