// Which points of a traced border a contour lists.
#pragma once

namespace quorbel {

// Which points of each border a contour lists: every border pixel (cv::CHAIN_APPROX_NONE), or
// only the end points of its straight runs, where the direction changes (cv::CHAIN_APPROX_SIMPLE).
enum class ContourPoints { kEvery, kStraightRunEnds };

}  // namespace quorbel
