#include "generate/visibility.h"

#include <algorithm>

namespace tilora {
namespace {

// A part of the query still to look at, with the first rectangle that may cover it. A rectangle
// that partly overlaps a piece splits off the up-to-four parts outside it; those parts are
// disjoint from that rectangle and from every one before it, so they continue from the next.
struct Piece {
  PixelRect rect;
  std::size_t next;
};

// Work (pieces looked at) after which a search gives its safe answer.
constexpr std::size_t kWorkBudget = 1 << 14;

// Adds to |pending| the parts of |r| outside |cover| (which overlaps it), continuing from the
// rectangle after cover's index |coverIndex|.
void SplitAround(const PixelRect& r, const PixelRect& cover, std::size_t coverIndex,
                 std::vector<Piece>* pending) {
  const PixelRect inner = cover.Intersect(r);
  const PixelRect parts[4] = {
      {r.left, r.bottom, r.right, inner.bottom},        // below
      {r.left, inner.top, r.right, r.top},              // above
      {r.left, inner.bottom, inner.left, inner.top},    // left
      {inner.right, inner.bottom, r.right, inner.top},  // right
  };
  for (const PixelRect& part : parts) {
    if (!part.Empty()) pending->push_back({part, coverIndex + 1});
  }
}

}  // namespace

bool CoveredByUnion(const PixelRect& query, const std::vector<PixelRect>& rects) {
  if (query.Empty()) return true;
  std::vector<Piece> pending{{query, 0}};
  std::size_t work = 0;
  while (!pending.empty()) {
    if (++work > kWorkBudget) return false;
    Piece piece = pending.back();
    pending.pop_back();
    std::size_t i = piece.next;
    while (i < rects.size() && rects[i].Intersect(piece.rect).Empty()) ++i;
    if (i == rects.size()) return false;  // some pixels of this piece stay uncovered
    const PixelRect& cover = rects[i];
    if (cover.Contains(piece.rect)) continue;
    SplitAround(piece.rect, cover, i, &pending);
  }
  return true;
}

PixelRect UncoveredBounds(const PixelRect& query, const std::vector<PixelRect>& rects) {
  if (query.Empty()) return PixelRect{};
  // The pieces as in CoveredByUnion; those that no rectangle meets are outside the union.
  std::vector<Piece> pending{{query, 0}};
  std::size_t work = 0;
  bool any = false;
  PixelRect bounds;
  while (!pending.empty()) {
    if (++work > kWorkBudget) return query;
    Piece piece = pending.back();
    pending.pop_back();
    const PixelRect& r = piece.rect;
    // A piece inside the bounds found so far cannot widen them.
    if (any && bounds.Contains(r)) continue;
    std::size_t i = piece.next;
    while (i < rects.size() && rects[i].Intersect(r).Empty()) ++i;
    if (i == rects.size()) {
      bounds = any ? PixelRect{std::min(bounds.left, r.left), std::min(bounds.bottom, r.bottom),
                               std::max(bounds.right, r.right), std::max(bounds.top, r.top)}
                   : r;
      any = true;
      if (bounds == query) return query;
      continue;
    }
    const PixelRect& cover = rects[i];
    if (cover.Contains(r)) continue;
    SplitAround(r, cover, i, &pending);
  }
  return any ? bounds : PixelRect{};
}

std::vector<PixelRect> PlanShownPictures(const std::vector<std::optional<SlotFootprint>>& slots) {
  std::vector<PixelRect> shown(slots.size());
  std::vector<PixelRect> later;  // covers of the slots above, the nearest first
  for (std::size_t j = slots.size(); j-- > 0;) {
    if (!slots[j]) continue;
    shown[j] = UncoveredBounds(slots[j]->picture, later);
    if (!slots[j]->covers.Empty()) later.push_back(slots[j]->covers);
  }
  return shown;
}

std::vector<bool> PlanVisibleSlots(const std::vector<std::optional<SlotFootprint>>& slots) {
  std::vector<bool> visible(slots.size(), false);
  std::vector<PixelRect> later;  // covers of the slots above, the nearest first
  for (std::size_t j = slots.size(); j-- > 0;) {
    if (!slots[j]) continue;
    visible[j] = !slots[j]->touches.Empty() && !CoveredByUnion(slots[j]->touches, later);
    if (!slots[j]->covers.Empty()) later.push_back(slots[j]->covers);
  }
  return visible;
}

}  // namespace tilora
