// Matching of the boundary triangles that face each other across a wall: sharp edges, the
// candidate loop, and the classification of every triangle as surface, related, edge or
// unmatched.
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "model/zopvec.h"
#include "prepost/wpboundary.h"
#include "prerun/wpmatch_internal.h"

// Pairs each boundary triangle with an opposing one and derives a wall thickness from the pair,
// then sorts the triangles by comparing that thickness with neighbours and with area-weighted
// averages. match_boundary_faces sets the order: wpMatchSharpEdges prepares the flags,
// wpMatchCandidates feeds pairs to wpMatchPair, and wpMatchClassify runs loops 2 to 7. All results
// live in the triangles themselves (facing, thickness, matchKind, flags, orderMark). The loops
// change them in place, so a triangle sees the new state of those with a lower index, and
// reordering triangles or loops can change the outcome.
int wpMatchTrace = 0;

namespace {

// For unit normals this is the cosine of the angle between the triangles: 0.965 is about 15
// degrees, 0.99 about 8 and 0.9993 about 2.
double dot(const bdTriEP* a, const bdTriEP* b) { return ZOpVecDot(a->normal, b->normal); }

// Edge j runs from corner j to corner (j + 1) % 3. The reference lets callers both read and set
// the flag.
int& sharp(bdTriEP* t, int j) { return t->flags[kBdSharpEdge + j]; }
int& sharpCorner(bdTriEP* t, int i) { return t->flags[kBdSharpCorner + i]; }
int sharpCount(const bdTriEP* t) { return t->flags[kBdSharpCount]; }
int cornerCount(const bdTriEP* t) { return t->flags[kBdCornerCount]; }

// Leaves matchKind and areaRatio to the caller. The zero thickness makes loops 5 and 6 pass over
// the triangle, and the null facing sends it to the branch for triangles without a partner in
// propagate.
void dropMatch(bdTriEP* t) {
  t->facing = nullptr;
  t->thickness = 0.0;
}

// Area-weighted mean thickness of the triangles the filter takes; 0 when none.
template <class Pred>
double meanThickness(const bdMesh* mesh, Pred take) {
  double area = 0.0, sum = 0.0;
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    const bdTriEP* t = mesh->tris[i];
    if (!take(t)) continue;
    area += t->area;
    // Weighting by area keeps mesh density from biasing the mean: areas 1 and 3 with thicknesses
    // 0.002 and 0.004 give 0.014 / 4 = 0.0035.
    sum += t->area * t->thickness;
  }
  return area > 0.0 ? sum / area : 0.0;
}

// Judges matched triangles at sharp edges by the thickness of their neighbours. A triangle between
// the limits keeps its kind for the later loops.
void loop2(bdMesh* mesh, bool trace) {
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    if (!t->facing || sharpCount(t) < 1) continue;
    const int n = sharpCount(t);
    if (n == 1) {
      int j = 0;
      while (j < 3 && !(sharp(t, j) && t->edgeNeighbour[j])) ++j;
      if (j == 3) continue;
      const bdTriEP* nb = t->edgeNeighbour[j];
      const double w = nb->thickness;
      // A neighbour without a usable thickness would make almost any value exceed 2 w. With w =
      // 0.003, a thickness of 0.007 gives an edge triangle and 0.0009 a surface one.
      if (w > 1e-10) {
        if (t->thickness > 2.0 * w) {
          t->matchKind = WP_MATCH_EDGE;
          if (trace) std::printf("1 edge    element: %5d \n", t->label);
        } else if (t->thickness < w / 3.0 && t->thickness < 0.03) {
          t->matchKind = WP_MATCH_SURFACE;
          if (trace) std::printf("1 surface element: %5d %5d\n", t->label, nb->label);
        }
      }
    } else if (n == 2) {
      const bdTriEP* nb[2] = {nullptr, nullptr};
      int found = 0;
      for (int j = 0; j < 3 && found < 2; ++j)
        if (sharp(t, j)) nb[found++] = t->edgeNeighbour[j];
      if (found < 2 || !nb[0] || !nb[1]) continue;
      const double w1 = nb[0]->thickness, w2 = nb[1]->thickness;
      if (!(w1 > 1e-10 && w2 > 1e-10)) continue;
      // Surface needs a thickness below a third of both neighbours, edge only more than twice the
      // smaller one. With 0.002 and 0.006, 0.0006 is surface and 0.0045 is edge.
      if (t->thickness < w1 / 3.0 && t->thickness < w2 / 3.0) {
        t->matchKind = WP_MATCH_SURFACE;
        if (trace) std::printf("2 surface element: %5d \n", t->label);
      } else if (2.0 * std::fmin(w1, w2) < t->thickness) {
        t->matchKind = WP_MATCH_EDGE;
        if (trace) std::printf("2 edge    element: %5d \n", t->label);
      }
    } else {
      // 100.0 stands for no neighbour found yet; if it survives the loop, the triangle is left as
      // it is.
      double a = 100.0;
      for (int j = 0; j < 3; ++j) {
        const bdTriEP* nb = t->edgeNeighbour[j];
        if (nb && nb->thickness > 1e-7 && nb->thickness < a) a = nb->thickness;
      }
      if (!(a < 100.0)) continue;
      if (t->thickness < a / 3.0) {
        t->matchKind = WP_MATCH_SURFACE;
        if (trace) std::printf("2a: 3-edge-side element  %5d %10.5f\n", t->label, t->thickness);
      } else if (t->thickness > 3.0 * a) {
        t->matchKind = WP_MATCH_EDGE;
        if (trace) std::printf("2b: 3-edge-side element  %5d %10.5f \n", t->label, t->thickness);
      }
    }
  }
}

// Spreads kinds from loop 2 to matched triangles that touch a sharp corner. A kind given here can
// be passed on again within the same sweep, but only to higher indices.
void loop3(bdMesh* mesh, bool trace) {
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    if (t->matchKind != WP_MATCH_NONE || !t->facing || cornerCount(t) == 0) continue;
    for (int j = 0; j < 3; ++j) {
      const bdTriEP* nb = t->edgeNeighbour[j];
      if (!nb || nb->matchKind == WP_MATCH_NONE) continue;
      if (dot(t, nb) > 0.965 && std::fabs(nb->thickness - t->thickness) < 0.2 * t->thickness) {
        t->matchKind = nb->matchKind;
        if (trace)
          std::printf("3 Related element: %5d %5d %5d \n", t->label, nb->label, t->matchKind);
        break;
      }
    }
  }
}

// Reciprocal matches, wrong matches dropped; returns the first average thickness.
double loop4(bdMesh* mesh, bool trace) {
  double area = 0.0, sum = 0.0;
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    bdTriEP* f = t->facing;
    if (!f) continue;
    if (f->facing == t) {
      t->reciprocal = 1;
      if (std::fabs(t->thickness - f->thickness) > 0.25 * t->thickness)
        std::printf(" Reciprocal Matched, but different thickness: %5d %5d %10.5f %10.5f\n",
                    t->label, f->label, t->thickness, f->thickness);
    }
    // A partner dropped earlier in this sweep has thickness 0 and no facing, so it neither
    // triggers this filter nor lets the triangle into the average.
    if (t->thickness > 2.0 * f->thickness && f->thickness > 0.0) {
      if (trace)
        std::printf(" filter wrong matching: %5d %5d %10.5f %10.5f\n", t->label, f->label,
                    t->thickness, f->thickness);
      // Must run before dropMatch clears the thickness. Against a partner of 0.002, a thickness of
      // 0.011 becomes edge, while 0.006 goes back to unmatched, even from surface, and is decided
      // later.
      if (t->matchKind != WP_MATCH_EDGE)
        t->matchKind = t->thickness > 5.0 * f->thickness ? WP_MATCH_EDGE : WP_MATCH_NONE;
      dropMatch(t);
      t->areaRatio = 0.0;
    } else if (f->facing && t->matchKind != WP_MATCH_EDGE &&
               std::fabs(t->thickness - f->thickness) < 0.15 * t->thickness &&
               t->thickness < 0.03) {
      // Only pairs that agree within 15 percent and are thinner than 0.03 count, so that doubtful
      // matches do not shift the thresholds of loop 5.
      area += t->area;
      sum += t->area * t->thickness;
    }
  }
  return area > 0.0 ? sum / area : 0.0;
}

// Applies the average of loop 4. With 0.002, edge triangles below 0.004 turn into surface, and
// unmatched ones above 0.02 lose their partner and become edge.
void loop5(bdMesh* mesh, double average, bool trace) {
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    // Written as a negated comparison so that a NaN thickness is skipped along with the dropped
    // matches.
    if (!(t->thickness >= 1e-20)) continue;
    if (t->matchKind == WP_MATCH_EDGE && t->thickness < 2.0 * average) {
      t->matchKind = WP_MATCH_SURFACE;
      if (trace) std::printf(" 5.1 Related element: %5d \n", t->label);
    }
    const bdTriEP* f = t->facing;
    if (f && f->facing && t->thickness < 2.0 * average &&
        std::fabs(t->thickness - f->thickness) < 0.25 * t->thickness) {
      t->matchKind = WP_MATCH_SURFACE;
      if (trace) std::printf(" 5.2 Related element: %5d \n", t->label);
    }
    if (t->matchKind == WP_MATCH_NONE && (t->thickness > 10.0 * average || t->thickness > 0.05)) {
      t->matchKind = WP_MATCH_EDGE;
      dropMatch(t);
    }
    if (t->matchKind == WP_MATCH_NONE && t->thickness > 3.0 * average) {
      for (int j = 0; j < 3; ++j) {
        bdTriEP* nb = t->edgeNeighbour[j];
        if (nb && nb->matchKind == WP_MATCH_EDGE && sharp(nb, j) == 1 && dot(t, nb) > 0.965) {
          t->matchKind = WP_MATCH_EDGE;
          if (trace) std::printf(" 5.3 Related element: %5d \n", t->label);
          break;
        }
      }
    }
  }
}

void loop6(bdMesh* mesh, double average2, bool trace) {
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    // Edge triangles with a dropped match have thickness 0 and would otherwise pass the thinness
    // test below and become related.
    if (!(t->thickness >= 1e-20)) continue;
    // With an average of 0.002 the limits are 0.003 and 0.005. The else chain allows one change
    // per triangle, so a triangle just made related is not tested again.
    if (t->matchKind == WP_MATCH_EDGE && t->thickness < 1.5 * average2) {
      t->matchKind = WP_MATCH_RELATED;
      if (trace) std::printf(" 6.1 Related element: %5d \n", t->label);
    } else if (t->matchKind == WP_MATCH_SURFACE && t->thickness > 2.5 * average2) {
      t->matchKind = WP_MATCH_RELATED;
      if (trace) std::printf(" 6.2 Related element: %5d \n", t->label);
    } else if (t->matchKind == WP_MATCH_NONE && t->thickness < 1.5 * average2 && t->facing) {
      t->matchKind = WP_MATCH_SURFACE;
    }
  }
}

// The propagation rule of loop 7 for one unmatched triangle; true when it changed.
bool propagate(bdTriEP* t, double average2, bool trace, bool first) {
  const char* pass = first ? "7.1" : "7.2";
  // The first neighbour in edge order that fits decides; later ones are not weighed against it.
  for (int j = 0; j < 3; ++j) {
    const bdTriEP* nb = t->edgeNeighbour[j];
    if (!nb || nb->matchKind == WP_MATCH_NONE) continue;
    const double l = dot(t, nb);
    char form = 0;
    if (const bdTriEP* f = t->facing) {
      // If the partner has lost its own match, its thickness is 0, diff equals the full thickness
      // and both tolerance tests fail. For 0.003 against 0.0042, diff is 0.0012: too much for the
      // 15 percent test, but accepted by the 50 percent test when the neighbour is almost
      // coplanar.
      const double diff = std::fabs(t->thickness - f->thickness);
      if (nb->matchKind == WP_MATCH_EDGE) {
        if (t->thickness > 4.0 * average2 && l > 0.965) {
          t->matchKind = WP_MATCH_EDGE;
          dropMatch(t);
          form = 'b';
        }
      } else if ((diff < 0.15 * t->thickness && l > 0.965) ||
                 (l > 0.9993 && diff < 0.5 * t->thickness)) {
        t->matchKind = nb->matchKind;
        form = 'a';
      }
    } else if (l > 0.99) {
      if (nb->matchKind != WP_MATCH_EDGE) {
        t->matchKind = WP_MATCH_RELATED;
        // Without a partner there is no measured thickness, so the neighbour's is borrowed; facing
        // stays null.
        t->thickness = nb->thickness;
        form = 'd';
      } else {
        t->matchKind = WP_MATCH_EDGE;
        form = 'c';
      }
    }
    if (form) {
      if (trace)
        std::printf(" %s%c Related element: %5d %5d %5d %5d\n", pass, form, t->label,
                    t->matchKind, nb->label, nb->matchKind);
      return true;
    }
  }
  return false;
}

void loop7(bdMesh* mesh, double average2, bool trace) {
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    if (t->matchKind == WP_MATCH_NONE) propagate(t, average2, trace, true);
  }
  // Triangles still undecided after the second sweep. Only these are visited again, as each may
  // gain a classified neighbour from the previous pass.
  std::vector<bdTriEP*> open;
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    if (t->matchKind != WP_MATCH_NONE) continue;
    propagate(t, average2, trace, false);
    if (t->matchKind == WP_MATCH_NONE) {
      if (trace) std::printf(" ind %5d  ele %5d \n", static_cast<int>(open.size()), t->label);
      open.push_back(t);
    }
  }
  // The limit ends the work even when some triangles never find a fitting neighbour; those stay
  // unmatched for the final step of wpMatchClassify.
  for (int pass = 0; pass < 8 && !open.empty(); ++pass) {
    if (trace) std::printf("\n new loop \n");
    std::vector<bdTriEP*> still;
    for (bdTriEP* t : open) {
      propagate(t, average2, trace, false);
      if (t->matchKind == WP_MATCH_NONE) {
        if (trace) std::printf(" ind %5d  ele %5d \n", static_cast<int>(still.size()), t->label);
        still.push_back(t);
      }
    }
    open.swap(still);
  }
}

}  // namespace

// Only raises sharp flags and never lowers them, so they must be zero on entry.
void wpMatchSharpEdges(bdMesh* mesh) {
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    for (int j = 0; j < 3; ++j) {
      const bdTriEP* nb = t->edgeNeighbour[j];
      // Sharp means an angle between normals of about 45 to 135 degrees. Nearly opposite normals
      // do not count, and a NaN product is not sharp.
      if (!nb || !(std::fabs(dot(t, nb)) < 0.707)) continue;
      sharp(t, j) = 1;
      sharpCorner(t, j) = 1;
      sharpCorner(t, (j + 1) % 3) = 1;
      wpSetNodeOnSharpEdge(t->corner[j]);
      wpSetNodeOnSharpEdge(t->corner[(j + 1) % 3]);
    }
  }
  // Needs the finished first sweep, because any triangle may have marked a shared node. This way a
  // triangle that touches a sharp edge with just one corner gets its corner flag too.
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    for (int c = 0; c < 3; ++c)
      if (wpNodeOnSharpEdge(t->corner[c])) sharpCorner(t, c) = 1;
    t->flags[kBdSharpCount] = sharp(t, 0) + sharp(t, 1) + sharp(t, 2);
    t->flags[kBdCornerCount] = sharpCorner(t, 0) + sharpCorner(t, 1) + sharpCorner(t, 2);
    // wpMatchPair reads this as the mark of an accepted projection, so it must be clear before
    // loop 1.
    t->orderMark = 0;
  }
}

// Keeps the best partner seen so far in a, so the result depends on the order of the candidates.
// WpFaceIndex prunes with the same normal limit and lateral bound; loosening either here without
// widening the index would lose candidates.
bool wpMatchPair(bdTriEP* a, const bdTriEP* b, double& lastDistance, bool trace) {
  if (!(ZOpVecDot(a->normal, b->normal) <= -0.82)) return false;
  double ba[3], ab[3];
  ZOpVecSub(ba, b->centroid, a->centroid);
  ZOpVecSub(ab, a->centroid, b->centroid);
  // Distance of each centroid from the other triangle's plane. Both must be non-negative, so each
  // centroid lies behind the other's plane, and their mean g becomes the thickness.
  const double f = ZOpVecDot(ba, b->normal);
  const double g2 = ZOpVecDot(ab, a->normal);
  if (f < 0.0 || g2 < 0.0) return false;
  const double g = (f + g2) / 2.0;
  if (g < 0.0001) return false;
  const bool projected = a->orderMark == 1;
  if (projected && (g > 1.0001 * a->thickness || f > 5.0 * a->thickness)) return false;
  const double len = point_distance(a->centroid, b->centroid);
  // lastDistance is meaningful here because orderMark can only be 1 after a candidate was
  // accepted, which also set it.
  if (projected && len > 1.5 * lastDistance) return false;
  // Squared sideways offset of a's centroid from the line through b's centroid along b's normal:
  // len 5 and f 4 give 9, an offset of 3. Rounding can push it below zero, which the clamp keeps
  // out of the square root.
  double q = len * len - f * f;
  if (q < 1e-16) q = 0.0;
  if (std::sqrt(q) > b->maxEdge) return false;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = a->centroid[i] + f * b->normal[i];
  const int l = point_in_triangle(p, b);

  char form;
  int reported;
  // The first candidate is taken even when the projection misses b. From then on hits are
  // favoured: with a missed match at 0.003, a hit at 0.005 replaces it, being below 0.006, and
  // after that a miss must be below 0.0025.
  if (!a->facing) {
    form = 'a';
    reported = l;
  } else if (projected) {
    if (l == 1 && g < a->thickness) {
      form = 'b';
      reported = 1;
    } else if (l == 0 && g < 0.5 * a->thickness) {
      form = 'c';
      reported = 0;
    } else {
      return false;
    }
  } else if (l == 0 && g < a->thickness) {
    form = 'd';
    reported = 0;
  } else if (l == 1 && g < 2.0 * a->thickness) {
    form = 'e';
    reported = 1;
  } else {
    return false;
  }
  a->thickness = g;
  a->facing = const_cast<bdTriEP*>(b);
  a->orderMark = l;
  a->areaRatio = a->area / b->area;
  lastDistance = len;
  if (trace)
    std::printf("1%c matched high triangle %5d %5d %5d %10.5f\n", form, a->label, reported,
                b->label, f);
  return true;
}

void wpMatchClassify(bdMesh* mesh) {
  const bool trace = wpMatchTrace != 0;
  if (trace) std::printf("\n match loop 2\n");
  loop2(mesh, trace);
  if (trace) std::printf("\n match loop 3\n");
  loop3(mesh, trace);
  if (trace) std::printf("\n match loop 4\n");
  const double average = loop4(mesh, trace);
  if (trace) std::printf(" average thickness %14.6f \n", average);
  if (trace) std::printf("\n match loop 5\n");
  loop5(mesh, average, trace);
  // Taken after loop 5 has settled the surface set, so loops 6 and 7 and the final limits use a
  // cleaner mean than the one from loop 4.
  const double average2 = meanThickness(mesh, [](const bdTriEP* t) {
    return t->matchKind == WP_MATCH_SURFACE && t->thickness >= 1e-20;
  });
  if (trace) std::printf("5 average thickness %14.6f \n", average2);
  if (trace) std::printf("\n match loop 6\n");
  loop6(mesh, average2, trace);
  if (trace) std::printf("\n match loop 7\n");
  loop7(mesh, average2, trace);

  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    t->orderMark = 0;
    if (t->matchKind == WP_MATCH_NONE &&
        (t->thickness >= 5.0 * average2 || t->thickness > 0.03))
      t->matchKind = WP_MATCH_EDGE;
    else if (t->matchKind == WP_MATCH_RELATED && t->thickness >= 4.0 * average2)
      t->matchKind = WP_MATCH_EDGE;
    // Comes last because the tests above still need the measured thickness. Facing may stay set on
    // an edge triangle, so matchKind is what tells it apart.
    if (t->matchKind == WP_MATCH_EDGE) t->thickness = 0.0;
  }
}

void match_boundary_faces(bdMesh* mesh) {
  if (!mesh) return;
  wpMatchSharpEdges(mesh);
  if (wpMatchTrace) std::printf("\n match loop 1\n");
  wpMatchCandidates(mesh);
  wpMatchClassify(mesh);
  // Loop 4 reports reciprocal pairs of different thickness even with tracing off, so there can be
  // output to flush in either case.
  std::fflush(stdout);
}
