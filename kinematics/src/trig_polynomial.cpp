#include "detail/trig_polynomial.hpp"

#include <cmath>

#include "detail/angle_tables.hpp"
#include "detail/exact_arithmetic.hpp"
#include "detail/trig.hpp"

namespace armkin::detail {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kCellStep = 2.0 * kPi / kGridCells;
// Cells narrower than these are not split further: a sign change is then
// taken as a root, a cell that could still hold a touching pair of roots as
// a cluster. The polish on the exact kinematics takes it from there.
constexpr double kMinSignCell = 1e-11;
constexpr double kMinTouchCell = 1e-6;
// A value within F's error of zero has no known sign: a cell with such an
// end is split down to this width and then handed over as a cluster, where
// the branches are searched one by one (an exact zero at a grid point, a
// multiple root where several branches vanish at one q1, F lost in its
// error over a stretch near the free-q1 family).
constexpr double kUnsignedCell = 1.0 / 512.0;
// Work bound for degenerate polynomials: past it, every cell left is a
// cluster.
constexpr int kMaxCells = 4096;

double magnitude(double v) noexcept { return v < 0.0 ? -v : v; }

struct Band {
  double wx, wy, rho;
};

struct Point {
  double x, c, s, f, df;
};

struct Cell {
  Point lo, hi;
};

struct Bounds {
  double d3;     // >= max |F'''|
  double d4;     // >= max |F''''|
  double d5;     // >= max |F'''''|
  double noise;  // what the values may be off by
};

Bounds boundsOf(const TrigPolynomial& p, double sampleNoise) noexcept {
  Bounds b{0.0, 0.0, 0.0, 0.0};
  double sum = magnitude(p.a[0]);
  for (int k = 1; k <= kTrigDegree; ++k) {
    const double m = magnitude(p.a[k]) + magnitude(p.b[k]);
    sum += m;
    const double k3 = double(k) * k * k;
    b.d3 += k3 * m;
    b.d4 += k3 * k * m;
    b.d5 += k3 * k * k * m;
  }
  // Interpolation spreads a sample's error over all coefficients.
  b.noise = 2.0 * kSampleCount * sampleNoise + 1e-15 * sum;
  return b;
}

Point pointAt(const TrigPolynomial& p, double x, double c, double s) noexcept {
  const TrigValue v = evaluate(p, c, s);
  return Point{x, c, s, v.f, v.df};
}

// The Hermite cubic of a cell in t = (x - lo.x)/h: c0 + c1 t + c2 t^2 + c3 t^3.
struct Cubic {
  double c0, c1, c2, c3;
  double at(double t) const noexcept { return ((c3 * t + c2) * t + c1) * t + c0; }
};

Cubic hermite(const Cell& cell) noexcept {
  const double h = cell.hi.x - cell.lo.x;
  const double d0 = h * cell.lo.df, d1 = h * cell.hi.df;
  return Cubic{cell.lo.f, d0, 3.0 * (cell.hi.f - cell.lo.f) - 2.0 * d0 - d1,
               2.0 * (cell.lo.f - cell.hi.f) + d0 + d1};
}

// The t in [0, 1] where sign * cubic is least, among the endpoints and the
// stationary points: where the cubic comes nearest to, or crosses, zero.
double leastAt(const Cubic& q, double sign) noexcept {
  double best = 0.0, bestValue = sign * q.c0;
  auto consider = [&](double t) {
    if (t > 0.0 && t <= 1.0 && sign * q.at(t) < bestValue) {
      best = t;
      bestValue = sign * q.at(t);
    }
  };
  consider(1.0);
  // q' = c1 + 2 c2 t + 3 c3 t^2
  const double qa = 3.0 * q.c3, qb = 2.0 * q.c2, qc = q.c1;
  if (qa == 0.0) {
    if (qb != 0.0) consider(-qc / qb);
  } else {
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc >= 0.0) {
      const double r = std::sqrt(disc);
      const double big = qb >= 0.0 ? -0.5 * (qb + r) : -0.5 * (qb - r);
      consider(big / qa);
      if (big != 0.0) consider(qc / big);
    }
  }
  return best;
}

bool positive(double v) noexcept { return v > 0.0; }

// F and its first four derivatives at x, given cos x and sin x.
struct Taylor {
  double f[5];
};

Taylor taylorAt(const TrigPolynomial& p, double c, double s) noexcept {
  double ck = c, sk = s;
  double f = p.a[0], f1 = 0.0, f2 = 0.0, f3 = 0.0, f4 = 0.0;
  for (int k = 1; k <= kTrigDegree; ++k) {
    const double even = p.a[k] * ck + p.b[k] * sk;
    const double odd = p.b[k] * ck - p.a[k] * sk;
    const double k2 = double(k) * k;
    f += even;
    f1 += k * odd;
    f2 -= k2 * even;
    f3 -= k2 * k * odd;
    f4 += k2 * k2 * even;
    const double cn = ck * c - sk * s;
    sk = sk * c + ck * s;
    ck = cn;
  }
  return Taylor{{f, f1, f2, f3, f4}};
}

// The midpoint's cosine and sine from the endpoints' (exact for a chord);
// with a model, F's derivatives there up to the fourth too.
Point midpoint(const TrigPolynomial& p, const Point& lo, const Point& hi, Taylor* model) noexcept {
  double c = lo.c + hi.c;
  double s = lo.s + hi.s;
  const double n = std::sqrt(c * c + s * s);
  c /= n;
  s /= n;
  const double x = 0.5 * (lo.x + hi.x);
  if (!model) return pointAt(p, x, c, s);
  *model = taylorAt(p, c, s);
  return Point{x, c, s, model->f[0], model->f[1]};
}

// (c, s) turned through the angle d, |d| <= 0.1, by the Taylor series of
// cos d and sin d (error below d^8/8! relative).
void rotate(double& c, double& s, double d) noexcept {
  const double d2 = d * d;
  const double cd = 1.0 - d2 / 2.0 * (1.0 - d2 / 12.0 * (1.0 - d2 / 30.0 * (1.0 - d2 / 56.0)));
  const double sd = d * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0 * (1.0 - d2 / 42.0)));
  const double cn = c * cd - s * sd;
  s = s * cd + c * sd;
  c = cn;
}

// The simple root in a cell where F changes sign and is monotone: Newton
// from the Hermite estimate, kept inside the shrinking bracket.
double refineRoot(const TrigPolynomial& p, const Cell& cell) noexcept {
  const double h = cell.hi.x - cell.lo.x;
  const Cubic q = hermite(cell);
  double lo = cell.lo.x, hi = cell.hi.x;
  const bool rising = positive(cell.hi.f);
  // The cubic's root, by Newton steps from the chord's, kept in [0, 1].
  double t = cell.lo.f / (cell.lo.f - cell.hi.f);
  for (int i = 0; i < 4; ++i) {
    const double slope = (3.0 * q.c3 * t + 2.0 * q.c2) * t + q.c1;
    if (slope == 0.0) break;
    const double next = t - q.at(t) / slope;
    if (!(next >= 0.0 && next <= 1.0)) break;
    t = next;
  }
  // cos x and sin x follow x by rotations through the small steps taken
  // (|d| <= 0.1: the series is good to about 1e-13, ample for a root that
  // its branch sharpens afterwards), without the math library.
  double x = cell.lo.x + t * h, c = cell.lo.c, s = cell.lo.s;
  rotate(c, s, x - cell.lo.x);
  for (int i = 0; i < 8; ++i) {
    const TrigValue v = evaluate(p, c, s);
    if (v.f == 0.0) return x;
    if (positive(v.f) == rising) hi = x; else lo = x;
    double next = x - v.f / v.df;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const double step = magnitude(next - x);
    rotate(c, s, next - x);
    x = next;
    // Quadratic convergence: after a step this small the root is within
    // about 1e-14; the branch the root belongs to sharpens it further.
    if (step <= 1e-7) break;
  }
  return x;
}

bool outsideBand(const Band& band, const Cell& cell) noexcept {
  const double rho = band.rho;
  const double d0 = magnitude(0.01 + band.wy * cell.lo.c - band.wx * cell.lo.s);
  const double d1 = magnitude(0.01 + band.wy * cell.hi.c - band.wx * cell.hi.s);
  return 0.5 * (d0 + d1 - rho * (cell.hi.x - cell.lo.x)) > 0.057 + 1e-7;
}

}  // namespace

TrigPolynomial interpolateSamples(const double (&values)[17]) noexcept {
  TrigPolynomial p;
  double sum = 0.0;
  for (int k = 0; k < kSampleCount; ++k) sum += values[k];
  p.a[0] = sum / kSampleCount;
  p.b[0] = 0.0;
  for (int j = 1; j <= kTrigDegree; ++j) {
    double ca = 0.0, sb = 0.0;
    for (int k = 0; k < kSampleCount; ++k) {
      const int m = (j * k) % kSampleCount;
      ca += values[k] * kSampleCos[m];
      sb += values[k] * kSampleSin[m];
    }
    p.a[j] = 2.0 * ca / kSampleCount;
    p.b[j] = 2.0 * sb / kSampleCount;
  }
  return p;
}

TrigValue evaluate(const TrigPolynomial& p, double c, double s) noexcept {
  double ck = c, sk = s;
  double f = p.a[0], df = 0.0;
  for (int k = 1; k <= kTrigDegree; ++k) {
    f += p.a[k] * ck + p.b[k] * sk;
    df += k * (p.b[k] * ck - p.a[k] * sk);
    const double cn = ck * c - sk * s;
    sk = sk * c + ck * s;
    ck = cn;
  }
  return TrigValue{f, df};
}

TrigRoots findRealRoots(const TrigPolynomial& p, const SearchBand& band, double sampleNoise) noexcept {
  TrigRoots roots;
  const Bounds bounds = boundsOf(p, sampleNoise);
  const Band searchBand{band.wx, band.wy, std::sqrt(band.wx * band.wx + band.wy * band.wy)};
  auto add = [&](double lo, double hi, bool cluster) {
    // Cells are visited left to right: neighbouring cluster cells merge.
    TrigRoot* last = roots.count > 0 ? &roots.root[roots.count - 1] : nullptr;
    if (cluster && last && last->cluster && lo <= last->hi) {
      if (hi > last->hi) last->hi = hi;
      return;
    }
    if (roots.count < kMaxTrigRoots) roots.root[roots.count++] = TrigRoot{lo, hi, cluster};
  };

  Cell stack[64];
  int depth = 0;
  int cells = 0;
  // Grid points are evaluated only for cells that meet the band (for a
  // wrist point far from axis 1 the band is a small part of the circle).
  Point left{-kPi, kGridCos[0], kGridSin[0], 0.0, 0.0};
  bool leftEvaluated = false;
  for (int i = 0; i < kGridCells; ++i) {
    Point right{-kPi + (i + 1) * kCellStep, kGridCos[i + 1], kGridSin[i + 1], 0.0, 0.0};
    if (outsideBand(searchBand, Cell{left, right})) {
      left = right;
      leftEvaluated = false;
      continue;
    }
    if (!leftEvaluated) left = pointAt(p, left.x, left.c, left.s);
    right = pointAt(p, right.x, right.c, right.s);
    stack[depth++] = Cell{left, right};
    left = right;
    leftEvaluated = true;
    while (depth > 0) {
      const Cell cell = stack[--depth];
      // (A grid cell was checked against the band above.)
      if (depth > 0 && outsideBand(searchBand, cell)) continue;
      const double h = cell.hi.x - cell.lo.x;
      if (++cells > kMaxCells) {
        add(cell.lo.x, cell.hi.x, true);
        continue;
      }
      Point mid{};
      Taylor model{};
      bool haveMid = false;
      if (magnitude(cell.lo.f) <= bounds.noise || magnitude(cell.hi.f) <= bounds.noise) {
        if (h <= kUnsignedCell || depth + 2 > 64) {
          add(cell.lo.x, cell.hi.x, true);
        } else {
          mid = midpoint(p, cell.lo, cell.hi, nullptr);
          stack[depth++] = Cell{mid, cell.hi};
          stack[depth++] = Cell{cell.lo, mid};
        }
        continue;
      }
      // A cell is split while its bound is dominated by the Taylor term;
      // once the values' own error dominates, splitting cannot decide and
      // the cell is reported as a cluster.
      bool split;
      Point low{};  // a sign change inside a cell, where one is certain
      bool haveLow = false;
      if (positive(cell.lo.f) != positive(cell.hi.f)) {
        // F' stays within h^2/8 * max|F'''| of its chord on the cell.
        const double taylor = 0.125 * h * h * bounds.d3;
        const double slack = taylor + kTrigDegree * bounds.noise;
        bool monotone = positive(cell.lo.df) == positive(cell.hi.df) && magnitude(cell.lo.df) > slack &&
                        magnitude(cell.hi.df) > slack;
        if (!monotone) {
          // F' about the midpoint m, r = h/2: it moves from F'(m) by at most
          // |F''| r + |F'''| r^2/2 + |F''''| r^3/6 + max|F'''''| r^4/24.
          mid = midpoint(p, cell.lo, cell.hi, &model);
          haveMid = true;
          const double r = 0.5 * h;
          const double spread = r * (magnitude(model.f[2]) +
                                     r * (magnitude(model.f[3]) / 2.0 +
                                          r * (magnitude(model.f[4]) / 6.0 + r * bounds.d5 / 24.0)));
          monotone = magnitude(model.f[1]) > spread + kTrigDegree * bounds.noise;
        }
        if (monotone) {
          const double x = refineRoot(p, cell);
          add(x, x, false);
          continue;
        }
        split = h > kMinSignCell && taylor > kTrigDegree * bounds.noise;
      } else {
        // F stays within h^4/384 * max|F''''| of its Hermite cubic.
        const Cubic q = hermite(cell);
        const double sign = positive(cell.lo.f) ? 1.0 : -1.0;
        const double taylor = h * h * h * h / 384.0 * bounds.d4;
        const double least = leastAt(q, sign);
        if (sign * q.at(least) > taylor + bounds.noise) continue;
        // F about the midpoint, likewise to the fifth derivative.
        mid = midpoint(p, cell.lo, cell.hi, &model);
        haveMid = true;
        const double r = 0.5 * h;
        const double spread =
            r * (magnitude(model.f[1]) +
                 r * (magnitude(model.f[2]) / 2.0 +
                      r * (magnitude(model.f[3]) / 6.0 + r * (magnitude(model.f[4]) / 24.0 + r * bounds.d5 / 120.0))));
        if (sign * model.f[0] > spread + bounds.noise) continue;
        split = h > kMinTouchCell && taylor > bounds.noise;
        if (!split && h > kMinSignCell) {
          // The values can no longer bound F between the ends, but F where
          // the cubic is least may still have the other sign beyond its
          // error: then each side of it holds a sign change, which is
          // resolved as such instead of as a cluster.
          double c = cell.lo.c, s = cell.lo.s;
          rotate(c, s, least * h);
          const Point at = pointAt(p, cell.lo.x + least * h, c, s);
          if (sign * at.f < -bounds.noise && at.x > cell.lo.x && at.x < cell.hi.x) {
            low = at;
            haveLow = true;
          }
        }
      }
      if (haveLow && depth + 2 <= 64) {
        stack[depth++] = Cell{low, cell.hi};
        stack[depth++] = Cell{cell.lo, low};
        continue;
      }
      if (!split) add(cell.lo.x, cell.hi.x, true);
      if (split && depth + 2 <= 64) {
        if (!haveMid) mid = midpoint(p, cell.lo, cell.hi, nullptr);
        stack[depth++] = Cell{mid, cell.hi};
        stack[depth++] = Cell{cell.lo, mid};
      }
    }
  }
  // A cluster at the end of the turn and one at its start are one stretch
  // across x = pi: scanned as one, so that a dip at the seam is seen from
  // both sides.
  if (roots.count >= 2) {
    TrigRoot& first = roots.root[0];
    TrigRoot& last = roots.root[roots.count - 1];
    if (first.cluster && last.cluster && first.lo == -kPi && last.hi >= kPi - 1e-12) {
      last.hi = first.hi + 2.0 * kPi;
      for (int i = 1; i < roots.count; ++i) roots.root[i - 1] = roots.root[i];
      --roots.count;
    }
  }
  return roots;
}

}  // namespace armkin::detail
