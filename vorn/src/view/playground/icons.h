/*
 * Defines constant icon records, each a name, an SVG body and a number. The coordinates in a body
 * stay between 0 and that number, so changing one calls for checking the other.
 */
#pragma once
// The playground chrome's icons: SVG bodies painted in the element's colour (currentColor),
// strokes 1.5 wide.
#include "vorn/src/view/el/visual.h"

namespace vorn::playground::view {

// Four squares of 4 at offsets 1 and 7 leave a gap of 2 and a margin of 1, which adds up to 12.
inline constexpr el::IconRecord GRID{
    "playground-grid",
    "<rect x=\"1\" y=\"1\" width=\"4\" height=\"4\" rx=\"1\" fill=\"currentColor\"/>"
    "<rect x=\"7\" y=\"1\" width=\"4\" height=\"4\" rx=\"1\" fill=\"currentColor\"/>"
    "<rect x=\"1\" y=\"7\" width=\"4\" height=\"4\" rx=\"1\" fill=\"currentColor\"/>"
    "<rect x=\"7\" y=\"7\" width=\"4\" height=\"4\" rx=\"1\" fill=\"currentColor\"/>",
    12};
// The middle line has the same length as the outer two but sits half a unit further left.
inline constexpr el::IconRecord MOTION{
    "playground-motion",
    "<circle cx=\"10\" cy=\"8\" r=\"3.25\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\"/>"
    "<path d=\"M1.75 5.5H4.5M1.25 8H4M1.75 10.5H4.5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
    "stroke-linecap=\"round\"/>",
    16};
inline constexpr el::IconRecord SUN{
    "playground-sun",
    "<circle cx=\"8\" cy=\"8\" r=\"2.75\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\"/>"
    "<path d=\"M8 1.75V3M8 13V14.25M1.75 8H3M13 8H14.25M3.6 3.6L4.45 4.45M11.55 11.55L12.4 12.4M3.6 12.4L4.45 "
    "11.55M11.55 4.45L12.4 3.6\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" stroke-linecap=\"round\"/>",
    16};
// Two arcs of radius 5.5 join the same two points, the small one cutting the crescent's inner edge
// and the large one its back.
inline constexpr el::IconRecord MOON{
    "playground-moon",
    "<path d=\"M13.25 9.5A5.5 5.5 0 0 1 6.5 2.75A5.5 5.5 0 1 0 13.25 9.5Z\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.5\" stroke-linejoin=\"round\"/>",
    16};
inline constexpr el::IconRecord CHEVRON_DOWN{
    "playground-chevron-down",
    "<path d=\"M5 6.75L8 9.75L11 6.75\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>",
    16};
// The down chevron with x and y exchanged, so both keep the same size when a row switches between
// them.
inline constexpr el::IconRecord CHEVRON_RIGHT{
    "playground-chevron-right",
    "<path d=\"M6.75 5L9.75 8L6.75 11\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>",
    16};
// Larger than the other two chevrons: 8 high and 4 deep against 6 and 3.
inline constexpr el::IconRecord CHEVRON_LEFT{
    "playground-chevron-left",
    "<path d=\"M9.5 4L5.5 8L9.5 12\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>",
    16};

}  // namespace vorn::playground::view
