#include "tin/tin.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tin/predicates.h"

static_assert(sizeof(TINtriangle) == 40, "TINtriangle is a 40-byte record");

namespace {

constexpr int delay_slots = 10000;
constexpr int swap_period = 256;
constexpr int max_walk_steps = 10000;
constexpr int cavity_growth = 500;
// Neighbour references 3 * index + edge must fit a signed 32-bit integer.
constexpr int64_t max_triangles = (INT32_MAX - 2) / 3;

constexpr int plus1[3] = {1, 2, 0};
constexpr int plus2[3] = {2, 0, 1};
// The corner of a new triangle on p that p takes when it covers edge k of a
// triangle outside the cavity.
constexpr int link_of_edge[3] = {0, 2, 1};

// The one TIN of the module. Free triangles chain through next; the list
// ends at index pool_capacity, so growing the pool extends the chain.
TINtriangle* pool = nullptr;
int pool_capacity = 0;
int free_head = 0;
int high_water = 0;
int in_use = 0;
int last_created = -1;

const float* delay[delay_slots];
int delay_pos = 0;
bool have_first = false;
bool delay_full = false;
bool hull_only = false;

int32_t* cavity = nullptr;
int cavity_capacity = 0;

// Triangles visited by point location since tin_init: the work that the
// order of the points decides, apart from the cavities.
int64_t location_steps = 0;

// Location hints, a speed-up that leaves the answers unchanged: square
// cells remember a triangle at the point inserted in them last. A walk from
// that hint finds the triangle holding the point; strictly inside a finite
// triangle (or on a vertex) that is the answer from any start, and on an
// edge or outside the hull the walk from the last created triangle is
// resumed there (resume_walk_near). Random input order then locates in a few
// steps instead of crossing the whole TIN.
//
// The cells live in a hash table, so that only cells holding points take
// room, and are sized for about points_per_hint_cell vertices in each cell
// that holds any: the run keeps points near the control points only, in
// patches far apart, which cells sized for the extent would crowd into a few
// cells. Each point also marks the cell four times as wide around it, the
// hint for a point whose own cell is still empty.
bool hints_enabled = true;
constexpr uint64_t no_hint_key = UINT64_MAX;
constexpr int points_per_hint_cell = 8;
constexpr int coarse_hint_shift = 2;
uint64_t* hint_keys = nullptr;
int32_t* hint_triangles = nullptr;
int64_t hint_capacity = 0;  // a power of two, or 0 without hints
int hint_bits = 0;
int64_t hint_count = 0;
int64_t hint_fine_cells = 0;
int64_t hint_check_at = 0;  // vertices at which the cell size is checked next
bool hint_ready = false;
double hint_x0 = 0.0;
double hint_y0 = 0.0;
double hint_cell = 1.0;

void chain_free(int from, int to) {
  for (int i = from; i < to; i++) pool[i].next = i + 1;
}

// Grows the pool when more points arrive than tin_init announced.
void grow_pool() {
  int64_t wanted = pool_capacity < 2 ? 4 : 2 * static_cast<int64_t>(pool_capacity);
  if (wanted > max_triangles) wanted = max_triangles;
  void* grown = wanted > pool_capacity
                    ? std::realloc(pool, static_cast<size_t>(wanted) * sizeof(TINtriangle))
                    : nullptr;
  if (grown == nullptr) {
    fprintf(stderr, "ERROR (TINclean): failed malloc for %" PRId64 " TINtriangles.\n",
            wanted);
    exit(1);
  }
  pool = static_cast<TINtriangle*>(grown);
  chain_free(pool_capacity, static_cast<int>(wanted));
  pool_capacity = static_cast<int>(wanted);
}

// Makes room for an insertion: an insertion never holds more than two
// triangles beyond those in use before it, so pointers into the pool stay
// valid while it runs.
inline void reserve_triangles(int count) {
  while (pool_capacity - in_use < count) grow_pool();
}

inline int allocate_triangle() {
  int t = free_head;
  free_head = pool[t].next;
  pool[t].next = tin_in_use;
  if (free_head > high_water) high_water = free_head;
  last_created = t;
  in_use++;
  return t;
}

inline void release_triangle(int t) {
  pool[t].next = free_head;
  free_head = t;
  in_use--;
}

inline void reserve_cavity(int count) {
  if (count <= cavity_capacity) return;
  int grown_capacity = cavity_capacity + cavity_growth;
  while (grown_capacity < count) grown_capacity += cavity_growth;
  void* grown = std::realloc(cavity, static_cast<size_t>(grown_capacity) * sizeof(int32_t));
  if (grown == nullptr) {
    fprintf(stderr, "ERROR (TINclean): failed malloc for %d cavity entries.\n",
            grown_capacity);
    exit(1);
  }
  cavity = static_cast<int32_t*>(grown);
  cavity_capacity = grown_capacity;
}

inline double orient_points(double px, double py, const float* a, const float* b) {
  return orient(px, py, a[0], a[1], b[0], b[1]);
}

// Whether triangle s must leave the triangulation when p = (px, py) enters.
// Points on a circumcircle count as inside; for an infinite triangle a point
// on its hull edge's line conflicts only on the closed edge itself.
inline bool conflicts(const TINtriangle& s, double px, double py, const float* p) {
  if (s.V[0] != nullptr) {
    return incircle(s.V[0][0], s.V[0][1], s.V[1][0], s.V[1][1], s.V[2][0], s.V[2][1],
                    px, py) >= 0.0;
  }
  double side = orient(s.V[1][0], s.V[1][1], s.V[2][0], s.V[2][1], px, py);
  if (side > 0.0) return true;
  if (side < 0.0) return false;
  return TINonsegment(s.V[1], s.V[2], p);
}

// Forms the first triangle 0 and its three infinite neighbours from a, b, c;
// false when they are collinear.
bool make_first_triangle(const float* a, const float* b, const float* c) {
  double s = orient(a[0], a[1], b[0], b[1], c[0], c[1]);
  if (!(s > 0.0) && !(s < 0.0)) return false;
  if (s < 0.0) {
    const float* t = a;
    a = b;
    b = t;
  }
  reserve_triangles(4);
  for (int i = 0; i < 4; i++) allocate_triangle();
  // 0 = (a, b, c), 1 = (inf, c, b), 2 = (inf, a, c), 3 = (inf, b, a). Each
  // pair shares the edges opposite the corner each one lacks of the other.
  TINtriangle* t = pool;
  t[0].V[0] = a; t[0].V[1] = b; t[0].V[2] = c;
  t[1].V[0] = nullptr; t[1].V[1] = c; t[1].V[2] = b;
  t[2].V[0] = nullptr; t[2].V[1] = a; t[2].V[2] = c;
  t[3].V[0] = nullptr; t[3].V[1] = b; t[3].V[2] = a;
  t[0].N[0] = 3 * 1 + 0; t[0].N[1] = 3 * 2 + 0; t[0].N[2] = 3 * 3 + 0;
  t[1].N[0] = 3 * 0 + 0; t[1].N[1] = 3 * 3 + 2; t[1].N[2] = 3 * 2 + 1;
  t[2].N[0] = 3 * 0 + 1; t[2].N[1] = 3 * 1 + 2; t[2].N[2] = 3 * 3 + 1;
  t[3].N[0] = 3 * 0 + 2; t[3].N[1] = 3 * 2 + 2; t[3].N[2] = 3 * 1 + 1;
  last_created = 0;
  return true;
}

// Bowyer-Watson insertion of p into triangle start, which holds it: a
// depth-first search removes every triangle in conflict with p and a fan of
// new triangles around p fills the cavity. Boundary edges are met in cyclic
// order around p, so each new triangle shares an edge with the one before.
void insert_point(const float* p, int start) {
  reserve_triangles(2);
  reserve_cavity(3);
  const double px = p[0];
  const double py = p[1];
  int top = 0;
  cavity[top++] = pool[start].N[0];
  cavity[top++] = pool[start].N[1];
  cavity[top++] = pool[start].N[2];
  release_triangle(start);

  int first = -1;
  int first_edge = 0;
  int previous = -1;
  int previous_open = 0;
  // A cavity never holds more triangles than the TIN. Only a damaged TIN
  // (points moved by the caller after insertion) can lead the search back
  // into the new fan, where it would cycle forever.
  int removable = in_use;
  while (top > 0) {
    int32_t r = cavity[--top];
    int si = r / 3;
    int k = r - 3 * si;
    TINtriangle& s = pool[si];
    if (conflicts(s, px, py, p)) {
      if (--removable < 0) {
        fprintf(stderr, "ERROR (TINclean): damaged triangulation at point %g %g.\n", px, py);
        exit(1);
      }
      reserve_cavity(top + 2);
      cavity[top++] = s.N[plus1[k]];
      cavity[top++] = s.N[plus2[k]];
      release_triangle(si);
      continue;
    }
    // Edge k of s bounds the cavity: cover it with a new triangle on p,
    // which takes the corner opposite the shared edge, whose ends swap
    // order; by table rather than by a switch on k, which the processor
    // cannot predict.
    int ti = allocate_triangle();
    TINtriangle& t = pool[ti];
    const int link = link_of_edge[k];
    const int back = plus1[link];
    const int open = plus2[link];
    t.V[link] = p;
    t.V[back] = s.V[plus2[k]];
    t.V[open] = s.V[plus1[k]];
    t.N[link] = r;
    s.N[k] = 3 * ti + link;
    if (previous < 0) {
      first = ti;
      first_edge = back;
    } else {
      t.N[back] = 3 * previous + previous_open;
      pool[previous].N[previous_open] = 3 * ti + back;
    }
    previous = ti;
    previous_open = open;
  }
  pool[first].N[first_edge] = 3 * previous + previous_open;
  pool[previous].N[previous_open] = 3 * first + first_edge;
}

// The fine cell of p and the coarse cell around it, as hash keys.
struct HintCells {
  uint64_t fine;
  uint64_t coarse;
};

HintCells hint_cells_of(const float* p) {
  // Cell numbers beyond 2^29 (points far outside the first points' extent)
  // share the border cells: a hint only has to be near, never exact.
  constexpr double limit = 1 << 29;
  const double inverse = 1.0 / hint_cell;
  double fx = std::floor((p[0] - hint_x0) * inverse);
  double fy = std::floor((p[1] - hint_y0) * inverse);
  int64_t cx = static_cast<int64_t>(std::clamp(fx, -limit, limit));
  int64_t cy = static_cast<int64_t>(std::clamp(fy, -limit, limit));
  auto key = [](uint64_t level, int64_t x, int64_t y) {
    return (level << 62) | (static_cast<uint64_t>(x + (int64_t{1} << 30)) << 31) |
           static_cast<uint64_t>(y + (int64_t{1} << 30));
  };
  return {key(0, cx, cy), key(1, cx >> coarse_hint_shift, cy >> coarse_hint_shift)};
}

inline int64_t hint_slot(uint64_t key) {
  int64_t mask = hint_capacity - 1;
  int64_t i = static_cast<int64_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - hint_bits));
  while (hint_keys[i] != key && hint_keys[i] != no_hint_key) i = (i + 1) & mask;
  return i;
}

inline int32_t hint_of(uint64_t key) {
  if (hint_capacity == 0) return -1;
  int64_t i = hint_slot(key);
  return hint_keys[i] == key ? hint_triangles[i] : -1;
}

// Makes the table hold capacity slots, keeping its entries; false (and the
// table as it was) when memory runs out, which only costs speed.
bool resize_hints(int64_t capacity) {
  uint64_t* keys = static_cast<uint64_t*>(std::malloc(static_cast<size_t>(capacity) * sizeof(uint64_t)));
  int32_t* triangles = static_cast<int32_t*>(std::malloc(static_cast<size_t>(capacity) * sizeof(int32_t)));
  if (keys == nullptr || triangles == nullptr) {
    std::free(keys);
    std::free(triangles);
    return false;
  }
  std::fill(keys, keys + capacity, no_hint_key);
  uint64_t* old_keys = hint_keys;
  int32_t* old_triangles = hint_triangles;
  int64_t old_capacity = hint_capacity;
  hint_keys = keys;
  hint_triangles = triangles;
  hint_capacity = capacity;
  hint_bits = 0;
  while ((int64_t{1} << hint_bits) < capacity) hint_bits++;
  for (int64_t i = 0; i < old_capacity; i++) {
    if (old_keys[i] == no_hint_key) continue;
    int64_t j = hint_slot(old_keys[i]);
    hint_keys[j] = old_keys[i];
    hint_triangles[j] = old_triangles[i];
  }
  std::free(old_keys);
  std::free(old_triangles);
  return true;
}

void set_hint(uint64_t key, int32_t triangle, bool fine) {
  if (hint_capacity == 0) return;
  int64_t i = hint_slot(key);
  if (hint_keys[i] == no_hint_key) {
    // At most half full, so that probes stay short.
    if (2 * (hint_count + 1) > hint_capacity) {
      if (!resize_hints(2 * hint_capacity)) return;
      i = hint_slot(key);
    }
    hint_keys[i] = key;
    hint_count++;
    if (fine) hint_fine_cells++;
  }
  hint_triangles[i] = triangle;
}

void set_hints(const float* p, int32_t triangle) {
  HintCells cells = hint_cells_of(p);
  set_hint(cells.fine, triangle, true);
  set_hint(cells.coarse, triangle, false);
}

// Empties the table and fills it again from the triangles in use, for cells
// of the given size.
void fill_hints(double cell) {
  // Above 2^-100 the cell numbers of float coordinates stay finite.
  hint_cell = std::max(cell, 0x1p-100);
  if (hint_capacity > 0) std::fill(hint_keys, hint_keys + hint_capacity, no_hint_key);
  hint_count = 0;
  hint_fine_cells = 0;
  for (int i = 0; i < high_water; i++) {
    if (pool[i].next == tin_in_use) set_hints(pool[i].V[1], i);
  }
}

// Resizes the cells while the occupied ones hold more than twice, or less
// than a quarter of, the intended number of vertices, and sets the next
// check for when the TIN has twice as many: the table is refilled O(log n)
// times, O(n) work in all.
void check_hint_cells() {
  int64_t vertices = in_use / 2;
  for (int round = 0; round < 4; round++) {
    double per_cell = static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(hint_fine_cells, 1));
    double scale;
    if (per_cell > 2 * points_per_hint_cell) {
      scale = std::clamp(std::sqrt(points_per_hint_cell / per_cell), 0.125, 0.5);
    } else if (per_cell < points_per_hint_cell / 4.0) {
      scale = 2.0;
    } else {
      break;
    }
    fill_hints(hint_cell * scale);
  }
  hint_check_at = 2 * vertices;
}

// Sizes the cells for the points waiting in the delay buffer, spread over
// their extent, and starts the table with the first triangle.
void prepare_hints(const float* const* points, int count) {
  hint_ready = true;
  double min_x = pool[0].V[0][0], max_x = min_x;
  double min_y = pool[0].V[0][1], max_y = min_y;
  auto widen = [&](const float* v) {
    min_x = std::min(min_x, static_cast<double>(v[0]));
    max_x = std::max(max_x, static_cast<double>(v[0]));
    min_y = std::min(min_y, static_cast<double>(v[1]));
    max_y = std::max(max_y, static_cast<double>(v[1]));
  };
  for (int c = 1; c < 3; c++) widen(pool[0].V[c]);
  for (int i = 0; i < count; i++) widen(points[i]);
  hint_x0 = min_x;
  hint_y0 = min_y;
  double width = std::max(max_x - min_x, max_y - min_y);
  double cell = std::sqrt((max_x - min_x) * (max_y - min_y) * points_per_hint_cell / (count + 3));
  if (!(cell > 0.0) || !std::isfinite(cell)) cell = width;
  if (hint_capacity == 0) {
    hint_check_at = INT64_MAX;
    return;
  }
  fill_hints(cell);
  hint_check_at = 1024;
}

inline double squared_distance(const float* p, const float* v) {
  double dx = static_cast<double>(p[0]) - v[0];
  double dy = static_cast<double>(p[1]) - v[1];
  return dx * dx + dy * dy;
}

inline bool strictly_inside(const TINtriangle* t, const float* p) {
  const float* const* v = t->V;
  return v[0] != nullptr && orient_points(p[0], p[1], v[1], v[2]) > 0.0 &&
         orient_points(p[0], p[1], v[2], v[0]) > 0.0 &&
         orient_points(p[0], p[1], v[0], v[1]) > 0.0;
}

// From an infinite triangle whose edge line holds p, steps along the hull
// until p lies in a half-plane or on a hull edge.
TINtriangle* hull_walk(TINtriangle* t, const float* p) {
  // Each step moves monotonically along the line, so a walk longer than the
  // hull means a damaged TIN; the exhaustive search then decides.
  for (int steps = 0; steps <= in_use; steps++) {
    location_steps++;
    const float* a = t->V[1];
    const float* b = t->V[2];
    int axis = a[0] != b[0] ? 0 : 1;
    if (axis == 1 && a[1] == b[1]) {
      fprintf(stderr, "ERROR: degenerate finite edge of infinite triangle.\n");
      exit(1);
    }
    float pa = a[axis];
    float pb = b[axis];
    float pp = p[axis];
    bool beyond_b = pa < pb ? pp > pb : pp < pb;
    bool beyond_a = pa < pb ? pp < pa : pp > pa;
    int32_t r;
    if (beyond_b) {
      r = t->N[1];
    } else if (beyond_a) {
      r = t->N[2];
    } else {
      return (pp == pa || pp == pb) ? nullptr : t;
    }
    t = pool + r / 3;
    if (orient_points(p[0], p[1], t->V[2], t->V[1]) != 0.0) return t;
  }
  return brute_locate(p[0], p[1], false);
}

// A location walk under way: in triangle t, entered through its edge e,
// following the line from m to the point. a is the orientation last
// computed; zero means the point lies on the line of the edge last tested.
struct Walk {
  TINtriangle* t;
  int e;
  double mx;
  double my;
  double a;
};

// The first step of tin_locate from start. True when that step already
// answers (the point on start's edge 0, or on one of its ends), with the
// answer in *answer; otherwise w is where the walk goes on.
bool begin_walk(const float* p, TINtriangle* start, Walk& w, TINtriangle** answer) {
  location_steps++;
  const double px = p[0];
  const double py = p[1];
  TINtriangle* t = start;
  int e = 0;
  double a = orient_points(px, py, t->V[1], t->V[2]);
  if (a < 0.0) {
    int32_t r = t->N[0];
    t = pool + r / 3;
    e = r % 3;
  } else if (a == 0.0) {
    int c = TINinsegment(t->V[1], t->V[2], p);
    if (c != 0) {
      *answer = c == 3 ? t : nullptr;
      return true;
    }
  }
  // Walk along the line from the midpoint m of the entry edge towards p;
  // each triangle is left through the edge that line crosses next.
  w = Walk{t, e, 0.0, 0.0, a};
  if (t->V[0] != nullptr) {
    const float* u = t->V[plus1[e]];
    const float* v = t->V[plus2[e]];
    w.mx = (static_cast<double>(u[0]) + v[0]) * 0.5;
    w.my = (static_cast<double>(u[1]) + v[1]) * 0.5;
  }
  return false;
}

// The rest of tin_locate's walk from state w: the answer only depends on w
// and p, so a walk resumed from a state it passes through ends the same way.
TINtriangle* continue_walk(const float* p, Walk w) {
  const double px = p[0];
  const double py = p[1];
  TINtriangle* t = w.t;
  int e = w.e;
  double a = w.a;
  for (int step = 0; step < max_walk_steps; step++) {
    location_steps++;
    if (t->V[0] == nullptr) return a != 0.0 ? t : hull_walk(t, p);
    const float* ve = t->V[e];
    double d = orient(px, py, w.mx, w.my, ve[0], ve[1]);
    int leave;
    if (d > 0.0) {
      const float* v1 = t->V[plus1[e]];
      a = orient_points(px, py, v1, ve);
      if (a > 0.0) {
        leave = plus2[e];
      } else if (a == 0.0) {
        int c = TINinsegment(v1, ve, p);
        if (c == 3) return t;
        if (c != 0) return nullptr;
        leave = plus2[e];
      } else {
        return t;
      }
    } else {
      if (d == 0.0 && ve[0] == p[0] && ve[1] == p[1]) return nullptr;
      const float* v2 = t->V[plus2[e]];
      a = orient_points(px, py, ve, v2);
      if (a > 0.0) {
        leave = plus1[e];
      } else if (a == 0.0) {
        int c = TINinsegment(ve, v2, p);
        if (c == 3) return t;
        if (c != 0) return nullptr;
        leave = plus1[e];
      } else {
        return t;
      }
    }
    int32_t r = t->N[leave];
    t = pool + r / 3;
    e = r % 3;
  }
  return brute_locate(p[0], p[1], false);
}

// The edge through which the line from m = (mx, my) to p enters finite
// triangle c on its way to p, crossing the inside of that edge with m
// strictly before it and p strictly beyond; -1 when there is none.
int entry_edge(const TINtriangle* c, const float* p, double mx, double my) {
  const double px = p[0];
  const double py = p[1];
  double side[3];
  for (int i = 0; i < 3; i++) side[i] = orient(px, py, mx, my, c->V[i][0], c->V[i][1]);
  for (int k = 0; k < 3; k++) {
    const float* u = c->V[plus1[k]];
    const float* v = c->V[plus2[k]];
    bool crossed = (side[plus1[k]] > 0.0 && side[plus2[k]] < 0.0) ||
                   (side[plus1[k]] < 0.0 && side[plus2[k]] > 0.0);
    if (crossed && orient_points(px, py, u, v) > 0.0 && orient(mx, my, u[0], u[1], v[0], v[1]) < 0.0) {
      return k;
    }
  }
  return -1;
}

// The hull edge that the line from p, outside the hull, to m crosses, found
// by following the hull from infinite triangle t (whose half-plane holds p)
// towards that line; null when the line meets a hull vertex or the search
// gets no closer within a few steps.
TINtriangle* hull_edge_crossed(TINtriangle* t, const float* p, double mx, double my) {
  constexpr int max_hull_steps = 64;
  const double px = p[0];
  const double py = p[1];
  for (int steps = 0; steps < max_hull_steps; steps++) {
    location_steps++;
    const float* a = t->V[1];
    const float* b = t->V[2];
    if (!(orient_points(px, py, a, b) > 0.0)) return nullptr;
    double side_a = orient(px, py, mx, my, a[0], a[1]);
    double side_b = orient(px, py, mx, my, b[0], b[1]);
    if (side_a == 0.0 || side_b == 0.0) return nullptr;
    if ((side_a > 0.0) != (side_b > 0.0)) return t;
    // Seen from p, the hull edges it sees turn counterclockwise from a to b:
    // both ends left of the line means the crossing lies before a.
    t = pool + (side_a > 0.0 ? t->N[2] : t->N[1]) / 3;
  }
  return nullptr;
}

// Whether the walk along the line from m to p may come near its step bound,
// after which the exhaustive search answers a point on an edge with the
// lower-numbered of its two triangles, not with the one the walk reaches.
// Estimated from the mean spacing of the vertices in the occupied hint
// cells: a line crosses about one triangle per spacing in uniform points,
// two on a lattice; three, against a bound of half the steps, let a walk
// pass its bound unnoticed only through points some ten times as dense as
// the average all along the line.
bool walk_may_run_long(const float* p, double mx, double my) {
  double dx = p[0] - mx;
  double dy = p[1] - my;
  double spacing = hint_cell * std::sqrt(static_cast<double>(hint_fine_cells) / std::max(in_use / 2, 1));
  return 3.0 * std::sqrt(dx * dx + dy * dy) > 0.5 * max_walk_steps * spacing;
}

// Where tin_locate(p) from the last created triangle ends, for a point that
// a walk from elsewhere found on an edge or outside the hull, in near. Those
// answers depend on the side the walk arrives from, so this resumes the walk
// from the last created triangle at the last edge its line crosses before p,
// next to near. False when that edge is not at hand (the line runs through a
// vertex or along an edge there) or the walk may run long; the caller then
// takes the whole walk.
bool resume_walk_near(const float* p, TINtriangle* near, TINtriangle** answer) {
  Walk w;
  if (begin_walk(p, pool + last_created, w, answer)) return true;
  const double px = p[0];
  const double py = p[1];
  if (w.t->V[0] == nullptr) {
    if (w.a != 0.0) {
      *answer = w.t;
      return true;
    }
    // The walk would follow the hull side through the last created triangle
    // to p; from any infinite triangle on that side it ends the same way.
    TINtriangle* side = near;
    if (side->V[0] != nullptr) {
      int on_edge = -1;
      for (int k = 0; k < 3; k++) {
        if (orient_points(px, py, side->V[plus1[k]], side->V[plus2[k]]) == 0.0) on_edge = k;
      }
      if (on_edge < 0) return false;
      side = pool + side->N[on_edge] / 3;
      if (side->V[0] != nullptr) return false;
    }
    const float* a = w.t->V[1];
    const float* b = w.t->V[2];
    if (orient(a[0], a[1], b[0], b[1], side->V[1][0], side->V[1][1]) != 0.0 ||
        orient(a[0], a[1], b[0], b[1], side->V[2][0], side->V[2][1]) != 0.0) {
      return false;
    }
    *answer = hull_walk(side, p);
    return true;
  }
  if (walk_may_run_long(p, w.mx, w.my)) return false;
  TINtriangle* candidates[2];
  int count = 0;
  if (near->V[0] != nullptr) {
    int on_edge = -1;
    int zeros = 0;
    for (int k = 0; k < 3; k++) {
      if (orient_points(px, py, near->V[plus1[k]], near->V[plus2[k]]) == 0.0) {
        on_edge = k;
        zeros++;
      }
    }
    if (zeros != 1) return false;
    candidates[count++] = near;
    TINtriangle* other = pool + near->N[on_edge] / 3;
    if (other->V[0] != nullptr) candidates[count++] = other;
  } else {
    double side = orient_points(px, py, near->V[1], near->V[2]);
    TINtriangle* hull_edge = near;
    if (side > 0.0) {
      hull_edge = hull_edge_crossed(near, p, w.mx, w.my);
      if (hull_edge == nullptr) return false;
    } else if (side < 0.0 || TINinsegment(near->V[1], near->V[2], p) != 3) {
      return false;
    }
    candidates[count++] = pool + hull_edge->N[0] / 3;
  }
  for (int i = 0; i < count; i++) {
    TINtriangle* c = candidates[i];
    if (c == w.t) {
      *answer = continue_walk(p, w);
      return true;
    }
    int e = entry_edge(c, p, w.mx, w.my);
    if (e >= 0) {
      // Crossing into c through edge e, the walk computed a > 0.
      *answer = continue_walk(p, Walk{c, e, w.mx, w.my, 1.0});
      return true;
    }
  }
  return false;
}

// tin_locate from the last created triangle, answered faster through the
// hints: a walk from the hint finds the triangle holding p, which is the
// answer when p lies strictly inside it or is a vertex (the same from any
// start); otherwise the walk from the last created triangle is resumed near
// p.
TINtriangle* locate_for_insertion(const float* p, const HintCells& cells) {
  int h = hint_of(cells.fine);
  if (h < 0) h = hint_of(cells.coarse);
  if (hints_enabled && h >= 0 && h != last_created && pool[h].next == tin_in_use &&
      squared_distance(p, pool[h].V[1]) < squared_distance(p, pool[last_created].V[1])) {
    TINtriangle* t = tin_locate(p[0], p[1], pool + h);
    if (t == nullptr || strictly_inside(t, p)) return t;
    TINtriangle* answer;
    if (resume_walk_near(p, t, &answer)) return answer;
  }
  return tin_locate(p[0], p[1], nullptr);
}

// Locates and inserts a point leaving the delay buffer. Duplicates of a
// vertex locate to null and are left out.
void insert_waiting(const float* p) {
  HintCells cells = hint_cells_of(p);
  TINtriangle* t = locate_for_insertion(p, cells);
  if (t == nullptr) return;
  if (hull_only && t->V[0] != nullptr) return;
  insert_point(p, static_cast<int>(t - pool));
  set_hint(cells.fine, last_created, true);
  set_hint(cells.coarse, last_created, false);
  if (in_use / 2 >= hint_check_at) check_hint_cells();
}

}  // namespace

bool tin_init(int n, bool hull_only_flag) {
  predicates_init();
  int64_t wanted = 2 * static_cast<int64_t>(n < 0 ? 0 : n);
  if (wanted > pool_capacity) {
    void* fresh = wanted <= max_triangles
                      ? std::malloc(static_cast<size_t>(wanted) * sizeof(TINtriangle))
                      : nullptr;
    if (fresh == nullptr) {
      fprintf(stderr, "ERROR (TINclean): failed malloc for %" PRId64 " TINtriangles.\n",
              wanted);
      return false;
    }
    std::free(pool);
    pool = static_cast<TINtriangle*>(fresh);
    pool_capacity = static_cast<int>(wanted);
  }
  // Room for twice the cells that n points fill (fine and coarse), so that
  // a TIN announced exactly does not grow the table; without it (no memory)
  // insertion is only slower.
  int64_t hints_wanted = 1024;
  while (hints_wanted < static_cast<int64_t>(n) / (points_per_hint_cell / 2)) hints_wanted *= 2;
  if (hints_wanted > hint_capacity) resize_hints(hints_wanted);
  hint_ready = false;
  chain_free(0, pool_capacity);
  free_head = 0;
  high_water = 0;
  in_use = 0;
  last_created = -1;
  delay_pos = 0;
  have_first = false;
  delay_full = false;
  hull_only = hull_only_flag;
  location_steps = 0;
  return true;
}

void tin_add(const float* point) {
  if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return;
  if (!have_first) {
    delay[delay_pos++] = point;
    if (delay_pos >= 3 &&
        make_first_triangle(delay[delay_pos - 3], delay[delay_pos - 2],
                            delay[delay_pos - 1])) {
      delay_pos -= 3;
      have_first = true;
    } else if (delay_pos >= delay_slots) {
      fprintf(stderr, "ERROR: cannot find triangle in first %d points.\n", delay_slots);
      exit(1);
    }
    return;
  }
  if (!delay_full) {
    delay[delay_pos++] = point;
    if (delay_pos == delay_slots) {
      delay_pos = 0;
      delay_full = true;
      prepare_hints(delay, delay_slots);
    }
    return;
  }
  // Every point waits about delay_slots additions; the periodic swap with a
  // random slot breaks up scan-line order, which would otherwise build long
  // thin triangles and large cavities.
  if (delay_pos % swap_period == 0) {
    int other = std::rand() % delay_slots;
    const float* t = delay[delay_pos];
    delay[delay_pos] = delay[other];
    delay[other] = t;
  }
  insert_waiting(delay[delay_pos]);
  delay[delay_pos] = point;
  delay_pos++;
  if (delay_pos == delay_slots) delay_pos = 0;
}

bool tin_finish() {
  if (have_first) {
    int count = delay_full ? delay_slots : delay_pos;
    if (!hint_ready) prepare_hints(delay, count);
    for (int i = 0; i < count; i++) insert_waiting(delay[i]);
  }
  delay_pos = 0;
  delay_full = false;
  return have_first;
}

TINtriangle* tin_locate(float x, float y, TINtriangle* start) {
  if (start == nullptr) {
    if (last_created < 0) return brute_locate(x, y, false);
    start = pool + last_created;
  }
  const float p[2] = {x, y};
  Walk w;
  TINtriangle* answer;
  if (begin_walk(p, start, w, &answer)) return answer;
  return continue_walk(p, w);
}

TINtriangle* brute_locate(float x, float y, bool accept_vertex) {
  const float p[2] = {x, y};
  const double px = x;
  const double py = y;
  for (int i = 0; i < high_water; i++) {
    location_steps++;
    TINtriangle* t = pool + i;
    if (t->next != tin_in_use) continue;
    if (t->V[0] == nullptr) {
      double side = orient_points(px, py, t->V[1], t->V[2]);
      if (side > 0.0) return t;
      if (side == 0.0) {
        int c = TINinsegment(t->V[1], t->V[2], p);
        if (c == 3 || (accept_vertex && c != 0)) return t;
      }
      continue;
    }
    double d0 = orient_points(px, py, t->V[1], t->V[2]);
    double d1 = orient_points(px, py, t->V[2], t->V[0]);
    double d2 = orient_points(px, py, t->V[0], t->V[1]);
    if (d0 >= 0.0 && d1 >= 0.0 && d2 >= 0.0) {
      int zeros = (d0 == 0.0) + (d1 == 0.0) + (d2 == 0.0);
      if (zeros >= 2 && !accept_vertex) return nullptr;
      return t;
    }
  }
  fprintf(stderr, "ERROR: fail to brute_locate a point.\n");
  exit(1);
}

int TINinsegment(const float* a, const float* b, const float* p) {
  int axis = a[0] != b[0] ? 0 : 1;
  if (axis == 1 && a[1] == b[1]) {
    fprintf(stderr, "ERROR: identical endpoints in TINinsegment() test.\n");
    exit(1);
  }
  float pa = a[axis];
  float pb = b[axis];
  float pp = p[axis];
  if (pp == pa) return 1;
  if (pp == pb) return 2;
  if (pa < pb ? (pa < pp && pp < pb) : (pb < pp && pp < pa)) return 3;
  return 0;
}

bool TINonsegment(const float* a, const float* b, const float* p) {
  int axis = a[0] != b[0] ? 0 : 1;
  if (axis == 1 && a[1] == b[1]) {
    fprintf(stderr, "ERROR: identical endpoints in TINonsegment() test.\n");
    exit(1);
  }
  float pa = a[axis];
  float pb = b[axis];
  float pp = p[axis];
  return pa < pb ? (pa <= pp && pp <= pb) : (pb <= pp && pp <= pa);
}

void tin_set_hints(bool enabled) { hints_enabled = enabled; }

TINtriangle* tin_triangles() { return pool; }

int tin_high_water() { return high_water; }

int tin_triangles_in_use() { return in_use; }

int64_t tin_location_steps() { return location_steps; }

TINtriangle* tin_last_created() { return last_created < 0 ? nullptr : pool + last_created; }

int64_t tin_memory_bytes() {
  return static_cast<int64_t>(pool_capacity) * static_cast<int64_t>(sizeof(TINtriangle)) +
         static_cast<int64_t>(sizeof(delay)) +
         static_cast<int64_t>(cavity_capacity) * static_cast<int64_t>(sizeof(int32_t)) +
         hint_capacity * static_cast<int64_t>(sizeof(uint64_t) + sizeof(int32_t));
}
