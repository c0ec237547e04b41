/*
 * Converts positions between WGS 84, a local datum and transverse Mercator grids, and also handles
 * degree-minute-second values and a ten-digit grid code. Going to a grid, a position becomes
 * geocentric x, y, z, is shifted to the local datum, turned back into latitude and longitude on
 * the local ellipsoid and then projected; the way back runs the same steps in reverse. The
 * converter object holds the ellipsoid, datum shift and projection, which its setters replace and
 * its conversions only read. Angles are in degrees and lengths in metres at the interfaces, with
 * radians used inside the formulas.
 */
#include "base/geodetic.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kSecToRad = kPi / (180.0 * 3600.0);
constexpr double kWgsA = 6378137.0;
constexpr double kWgsInvF = 298.257223563;

// Accepts either form: a value above 1 is taken as the inverse, so 298.257223563 becomes about
// 0.0033528, while 0 stays 0 and gives a sphere.
double Flattening(double f) { return f > 1.0 ? 1.0 / f : f; }

// Derives the other constants from the axis and flattening. The order matters: b needs f, e2 needs
// b, and ep2 needs e2.
struct Ellipsoid {
    double a, f, b, e2, ep2;
    Ellipsoid(double axis, double flattening) : a(axis), f(Flattening(flattening)) {
        b = a * (1.0 - f);
        e2 = (a * a - b * b) / (a * a);
        ep2 = e2 / (1.0 - e2);
    }
    double n() const { return (a - b) / (a + b); }
    double primeVertical(double phi) const {
        double s = std::sin(phi);
        return a / std::sqrt(1.0 - e2 * s * s);
    }
    // Radius of curvature along the meridian, which is also the derivative of meridianArc;
    // tmInverse relies on that pairing for its Newton steps.
    double meridianRadius(double phi) const {
        double s = std::sin(phi);
        return a * (1.0 - e2) / std::pow(1.0 - e2 * s * s, 1.5);
    }
    // Length of the meridian from the equator to `phi`.
    double meridianArc(double phi) const {
        // Series in the third flattening, kept to its fifth power. `phi` is in radians, and the
        // result is odd in it, so southern latitudes give negative lengths.
        double n1 = n(), n2 = n1 * n1, n3 = n2 * n1, n4 = n3 * n1, n5 = n4 * n1;
        double A = a * (1.0 - n1 + 5.0 / 4.0 * (n2 - n3) + 81.0 / 64.0 * (n4 - n5));
        double B = 1.5 * a * (n1 - n2 + 7.0 / 8.0 * (n3 - n4) + 55.0 / 64.0 * n5);
        double C = 15.0 / 16.0 * a * (n2 - n3 + 0.75 * (n4 - n5));
        double D = 35.0 / 48.0 * a * (n3 - n4 + 11.0 / 16.0 * n5);
        double E = 315.0 / 512.0 * a * (n4 - n5);
        return A * phi - B * std::sin(2 * phi) + C * std::sin(4 * phi) - D * std::sin(6 * phi) +
               E * std::sin(8 * phi);
    }
};

// Longitude difference folded into [-180, 180) degrees.
double FoldDegrees(double d) {
    // A difference of 359 gives fmod(539, 360) = 179 and so -1; exactly 180 comes out as -180.
    d = std::fmod(d + 180.0, 360.0);
    // fmod keeps the sign of its first argument: for -190 it yields -10, which must become 350
    // before the subtraction gives 170.
    if (d < 0) d += 360.0;
    return d - 180.0;
}

struct Zone {
    double centralMeridian, falseNorthing, falseEasting;
};

// Numbers other than 1, 3, 4 and 5 get the values of zone 2. Zone 4 is zone 2 with the northing
// raised by 50 km, and zone 5 matches the projection set by the default constructor.
Zone KoreanZone(int zone) {
    switch (zone) {
        case 1: return {125.0, 500000.0, 200000.0};
        case 3: return {129.0, 500000.0, 200000.0};
        case 4: return {127.0, 550000.0, 200000.0};
        case 5: return {128.0, 600000.0, 400000.0};
        default: return {127.0, 500000.0, 200000.0};
    }
}

// The offset is in seconds of arc. Zone 52 gives 52 * 6 - 183 = 129 degrees; a number outside 1 to
// 60 is treated as 52 in both directions.
double UtmMeridian(int zone, double offsetSec) {
    if (zone < 1 || zone > 60) zone = 52;
    return zone * 6.0 - 183.0 + offsetSec / 3600.0;
}

constexpr double kKoreanOriginLat = 38.0;
constexpr double kUtmScale = 0.9996;
constexpr double kUtmFalseEasting = 500000.0;

}  // namespace

// The default is the Bessel ellipsoid with a pure shift, added when going from WGS 84 to the local
// datum. With no rotation and a scale of 1, both transform types give the same result.
CGeoConverter::CGeoConverter()
    : dx(146.0), dy(-507.0), dz(-687.0), rx(0), ry(0), rz(0), scale(1.0), transformType(1),
      a(6377397.155), invFlattening(299.152813), falseNorthing(600000.0), falseEasting(400000.0),
      originLat(38.0), centralMeridian(128.0), scaleFactor(1.0) {}

void CGeoConverter::setEllipsoid(double axis, double inverseFlattening) {
    a = axis;
    invFlattening = inverseFlattening;
}

// Degrees and seconds are simply added, so both need the same sign: 128 degrees and 36 seconds
// give 128.01, and a southern origin needs negative seconds too.
void CGeoConverter::setProjection(double fn, double fe, double originLatDeg, double centralMeridianDeg,
                                  double originLatSec, double centralMeridianSec, double k0) {
    falseNorthing = fn;
    falseEasting = fe;
    originLat = originLatDeg + originLatSec / 3600.0;
    centralMeridian = centralMeridianDeg + centralMeridianSec / 3600.0;
    scaleFactor = k0;
}

// Rotations arrive in seconds of arc and are kept in radians; the scale arrives in parts per
// million, so 10 is kept as 1.00001. The type selects the formula in both Helmert methods.
void CGeoConverter::setDatumShift(double x, double y, double z, double rxSec, double rySec, double rzSec,
                                  double ppm, int type) {
    dx = x;
    dy = y;
    dz = z;
    rx = rxSec * kSecToRad;
    ry = rySec * kSecToRad;
    rz = rzSec * kSecToRad;
    scale = 1.0 + ppm * 1e-6;
    transformType = type;
}

// Latitude is geodetic, the angle of the surface normal. That normal crosses the polar axis away
// from the centre, hence the factor 1 - e2 on the z coordinate.
void CGeoConverter::geodeticToGeocentric(double lat, double lon, double h, double axis, double f,
                                         double* x, double* y, double* z) {
    Ellipsoid el(axis, f);
    double phi = lat * kDegToRad, lam = lon * kDegToRad;
    double n = el.primeVertical(phi);
    *x = (n + h) * std::cos(phi) * std::cos(lam);
    *y = (n + h) * std::cos(phi) * std::sin(lam);
    *z = ((1.0 - el.e2) * n + h) * std::sin(phi);
}

namespace {

// The point (pe, ze) of the meridian ellipse with semi-axes a >= b nearest to (p, z),
// both >= 0: bisection on the parameter of the normal through the point, which also
// holds deep inside, where several normals cross and the latitude iteration wanders.
void NearestOnEllipse(double a, double b, double p, double z, double* pe, double* ze) {
    // On the polar axis the pole is the nearest point, because b is the shorter semi-axis; this
    // also covers the centre.
    if (p == 0) {
        *pe = 0;
        *ze = b;
        return;
    }
    if (z == 0) {
        const double inner = a * a - b * b;
        // In the equatorial plane the nearest point leaves the equator once p is below (a * a - b
        // * b) / a, about 42.7 km for WGS 84. Farther out it is the equator point itself.
        if (a * p < inner) {
            *pe = a * a * p / inner;
            const double u = *pe / a;
            *ze = b * std::sqrt(std::fmax(0.0, 1.0 - u * u));
        } else {
            *pe = a;
            *ze = 0;
        }
        return;
    }
    // These ends bracket the root. At `lo` the second ratio below is exactly 1, so the sum of
    // squares is at least 1; at `hi` both denominators are large enough to keep it at or below 1.
    double lo = -b * b + b * z, hi = -b * b + std::sqrt(a * a * p * p + b * b * z * z);
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const double t = 0.5 * (lo + hi);
        // No double lies between the two ends any more, so further halving would change nothing.
        if (t == lo || t == hi) break;
        const double r0 = a * p / (t + a * a), r1 = b * z / (t + b * b);
        // The sum falls as t grows, so a value above 1 means t is still too small.
        if (r0 * r0 + r1 * r1 > 1.0) lo = t;
        else hi = t;
    }
    const double t = 0.5 * (lo + hi);
    *pe = a * a * p / (t + a * a);
    *ze = b * b * z / (t + b * b);
}

}  // namespace

// Returns longitude in [0, 360) and height along the surface normal. Points well inside the
// ellipsoid take the nearest-point route; the rest use the latitude iteration.
void CGeoConverter::geocentricToGeodetic(double x, double y, double z, double axis, double f,
                                         double* lat, double* lon, double* h) {
    Ellipsoid el(axis, f);
    double lonDeg = std::atan2(y, x) / kDegToRad;
    if (lonDeg < 0) lonDeg += 360.0;
    // A tiny negative longitude plus 360 can round to exactly 360, which has to wrap to 0.
    if (lonDeg >= 360.0) lonDeg -= 360.0;
    double p = std::sqrt(x * x + y * y);
    // 0.25 is one half squared: the branch takes points less than halfway from the centre to the
    // surface.
    if ((p / el.a) * (p / el.a) + (z / el.b) * (z / el.b) < 0.25) {
        // Near the centre the latitude is that of the nearest surface point and the
        // height the (negative) distance to it; the centre itself lies below a pole.
        double pe, ze;
        NearestOnEllipse(el.a, el.b, p, std::fabs(z), &pe, &ze);
        // The normal of the ellipse at (pe, ze) gives the latitude. For the centre, pe is 0 and ze
        // is b, so the result is 90 degrees and a height of -b.
        const double phi = std::atan2(el.a * el.a * ze, el.b * el.b * pe);
        *lat = std::copysign(phi / kDegToRad, z);
        *lon = lonDeg;
        *h = -std::hypot(p - pe, std::fabs(z) - ze);
        return;
    }
    // Fixed-point iteration on the latitude in atan2 form, which stays finite at the
    // poles and on the axis; it ends at an exact repeat or after 31 passes.
    double phi = std::atan2(z, p * (1.0 - el.e2));
    double height = 0;
    for (int pass = 0; pass < 31; ++pass) {
        double n = el.primeVertical(phi);
        double c = std::cos(phi);
        // Near a pole p / c divides two vanishing numbers, so the height comes from z instead; at
        // the pole itself n * (1 - e2) equals b.
        height = std::fabs(c) > 1e-10 ? p / c - n : std::fabs(z) - n * (1.0 - el.e2);
        double next = std::atan2(z, p * (1.0 - el.e2 * n / (n + height)));
        if (next == phi) break;
        phi = next;
    }
    // If the loop ends at its pass limit, `phi` has moved on since `height` was worked out, so the
    // height is taken again for the final latitude.
    double n = el.primeVertical(phi);
    double c = std::cos(phi);
    height = std::fabs(c) > 1e-10 ? p / c - n : std::fabs(z) - n * (1.0 - el.e2);
    *lat = phi / kDegToRad;
    *lon = lonDeg;
    *h = height;
}

// Below type 2 the scale multiplies only the rotation terms; otherwise it multiplies the whole
// rotated vector. With type 2 and 10 ppm, an x of 6378137 therefore grows by about 63.8 m before
// the shift is added.
void CGeoConverter::helmertForward(double x, double y, double z, double* xo, double* yo, double* zo) const {
    if (transformType < 2) {
        *xo = x + dx + scale * (rz * y - ry * z);
        *yo = y + dy + scale * (rx * z - rz * x);
        *zo = z + dz + scale * (ry * x - rx * y);
    } else {
        *xo = scale * (x + rz * y - ry * z) + dx;
        *yo = scale * (y - rz * x + rx * z) + dy;
        *zo = scale * (z + ry * x - rx * y) + dz;
    }
}

// Takes the shift off first, then turns back with the signs of the rotations reversed. That undoes
// small angles to first order: for type 2 and one second of arc, a round trip is off by roughly
// 0.15 mm at the earth's surface.
void CGeoConverter::helmertInverse(double x, double y, double z, double* xo, double* yo, double* zo) const {
    double u, v, w;
    if (transformType < 2) {
        u = scale * (x - dx);
        v = scale * (y - dy);
        w = scale * (z - dz);
    } else {
        u = x - dx;
        v = y - dy;
        w = z - dz;
    }
    *xo = (u - rz * v + ry * w) / scale;
    *yo = (v + rz * u - rx * w) / scale;
    *zo = (w - ry * u + rx * v) / scale;
}

// The false northing and easting are added after scaling, so k0 does not affect them. A point at
// lat0 and lon0 lands exactly on (fn, fe): 38 N, 128 E in zone 5 gives northing 600000 and easting
// 400000.
void CGeoConverter::tmForward(double lat, double lon, double axis, double f, double fn, double fe,
                              double lat0, double lon0, double k0, double* northing, double* easting) {
    Ellipsoid el(axis, f);
    double phi = lat * kDegToRad;
    // Longitudes from geocentricToGeodetic run to 360 while western UTM meridians are negative. In
    // zone 1, 183 - (-177) = 360 must count as 0, or the series would get a full turn.
    double l = FoldDegrees(lon - lon0) * kDegToRad;
    double c = std::cos(phi);
    double t = std::tan(phi), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    double eta2 = el.ep2 * c * c, eta4 = eta2 * eta2, eta6 = eta4 * eta2, eta8 = eta4 * eta4;
    double n = el.primeVertical(phi);
    double l2 = l * l;
    double c2 = c * c;

    // Gauss-Krueger series to the eighth power of the longitude difference.
    double north = el.meridianArc(phi) - el.meridianArc(lat0 * kDegToRad) +
                   n * t * c2 * l2 / 2.0 *
                       (1.0 +
                        c2 * l2 / 12.0 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta4) +
                        c2 * c2 * l2 * l2 / 360.0 *
                            (61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - 330.0 * t2 * eta2 + 445.0 * eta4 +
                             324.0 * eta6 - 680.0 * t2 * eta4 + 88.0 * eta8 - 600.0 * t2 * eta6 -
                             192.0 * t2 * eta8) +
                        c2 * c2 * c2 * l2 * l2 * l2 / 20160.0 * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6));
    // Only odd powers of the longitude difference occur here, up to the seventh, so points west of
    // the central meridian fall below the false easting.
    double east = n * c * l *
                  (1.0 + c2 * l2 / 6.0 * (1.0 - t2 + eta2) +
                   c2 * c2 * l2 * l2 / 120.0 *
                       (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2 + 13.0 * eta4 + 4.0 * eta6 -
                        64.0 * t2 * eta4 - 24.0 * t2 * eta6) +
                   c2 * c2 * c2 * l2 * l2 * l2 / 5040.0 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6));
    *northing = k0 * north + fn;
    *easting = k0 * east + fe;
}

// Finds the latitude on the central meridian that has the same northing, then corrects latitude
// and longitude by series in the easting.
void CGeoConverter::tmInverse(double northing, double easting, double axis, double f, double fn, double fe,
                              double lat0, double lon0, double k0, double* lat, double* lon) {
    Ellipsoid el(axis, f);
    // meridianArc measures from the equator, so the arc up to the origin latitude is added back
    // once offset and scale are removed.
    double m = (northing - fn) / k0 + el.meridianArc(lat0 * kDegToRad);
    // Footpoint latitude: Newton steps on the meridian arc, whose derivative is the
    // meridian radius.
    double phi = m / el.meridianRadius(0.0);
    // The start value treats the meridian as a circle with its equatorial radius, which is close
    // enough for a fixed five steps without a convergence test.
    for (int i = 0; i < 5; ++i) phi += (m - el.meridianArc(phi)) / el.meridianRadius(phi);

    double c = std::cos(phi);
    double t = std::tan(phi), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    double eta2 = el.ep2 * c * c, eta4 = eta2 * eta2, eta6 = eta4 * eta2, eta8 = eta4 * eta4;
    double n = el.primeVertical(phi);
    double rho = el.meridianRadius(phi);
    // Distance from the central meridian as a fraction of the prime vertical radius. Its even
    // powers correct the latitude, its odd powers give the longitude.
    double d = (easting - fe) / (k0 * n);
    double d2 = d * d, d4 = d2 * d2, d6 = d4 * d2, d8 = d4 * d4;

    double dphi = n * t / rho *
                  (d2 / 2.0 - d4 / 24.0 * (5.0 + 3.0 * t2 + eta2 - 4.0 * eta4 - 9.0 * t2 * eta2) +
                   d6 / 720.0 *
                       (61.0 + 90.0 * t2 + 46.0 * eta2 + 45.0 * t4 - 252.0 * t2 * eta2 - 3.0 * eta4 +
                        100.0 * eta6 - 66.0 * t2 * eta4 - 90.0 * t4 * eta2 + 88.0 * eta8 +
                        225.0 * t4 * eta4 + 84.0 * t2 * eta6 - 192.0 * t2 * eta8) -
                   d8 / 40320.0 * (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6));
    // The division by the cosine makes this grow without bound towards the poles. The longitude is
    // not folded: 4 degrees east of meridian 177 comes out as 181.
    double dlam = (d - d2 * d / 6.0 * (1.0 + 2.0 * t2 + eta2) +
                   d4 * d / 120.0 *
                       (5.0 + 6.0 * eta2 + 28.0 * t2 - 3.0 * eta4 + 8.0 * t2 * eta2 + 24.0 * t4 -
                        4.0 * eta6 + 4.0 * t2 * eta4 + 24.0 * t2 * eta6) -
                   d6 * d / 5040.0 * (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6)) /
                  c;
    *lat = (phi - dphi) / kDegToRad;
    *lon = lon0 + dlam / kDegToRad;
}

// The height changes along with the position, since it is measured from the local ellipsoid
// afterwards.
void CGeoConverter::wgsToLocal(double lat, double lon, double h, double* latOut, double* lonOut,
                               double* hOut) const {
    double x, y, z, lx, ly, lz;
    geodeticToGeocentric(lat, lon, h, kWgsA, kWgsInvF, &x, &y, &z);
    helmertForward(x, y, z, &lx, &ly, &lz);
    geocentricToGeodetic(lx, ly, lz, a, invFlattening, latOut, lonOut, hOut);
}

void CGeoConverter::localToWgs(double lat, double lon, double h, double* latOut, double* lonOut,
                               double* hOut) const {
    double x, y, z, wx, wy, wz;
    geodeticToGeocentric(lat, lon, h, a, invFlattening, &x, &y, &z);
    helmertInverse(x, y, z, &wx, &wy, &wz);
    geocentricToGeodetic(wx, wy, wz, kWgsA, kWgsInvF, latOut, lonOut, hOut);
}

void CGeoConverter::wgsToLocalTm(double lat, double lon, double h, double* northing, double* easting,
                                 double* height) const {
    double llat, llon;
    wgsToLocal(lat, lon, h, &llat, &llon, height);
    tmForward(llat, llon, a, invFlattening, falseNorthing, falseEasting, originLat, centralMeridian,
              scaleFactor, northing, easting);
}

// The projection has to be undone first, because the datum shift works on latitude, longitude and
// height. The height takes no part in the projection.
void CGeoConverter::localTmToWgs(double northing, double easting, double height, double* lat, double* lon,
                                 double* h) const {
    double llat, llon;
    tmInverse(northing, easting, a, invFlattening, falseNorthing, falseEasting, originLat, centralMeridian,
              scaleFactor, &llat, &llon);
    localToWgs(llat, llon, height, lat, lon, h);
}

// Uses the object's ellipsoid and datum shift but takes the projection from the zone table, so
// setProjection has no influence here.
void CGeoConverter::wgsToKoreanTm(double lat, double lon, double h, int zone, double offsetSec,
                                  double* northing, double* easting, double* height) const {
    double llat, llon;
    wgsToLocal(lat, lon, h, &llat, &llon, height);
    // The choice uses the local longitude: 125.9 gives zone 1, 128.5 gives zone 3, and 126 and 128
    // themselves give zone 2. The caller is not told which zone was taken.
    if (zone < 1 || zone > 5) zone = llon > 128.0 ? 3 : (llon < 126.0 ? 1 : 2);
    Zone z = KoreanZone(zone);
    tmForward(llat, llon, a, invFlattening, z.falseNorthing, z.falseEasting, kKoreanOriginLat,
              z.centralMeridian + offsetSec / 3600.0, 1.0, northing, easting);
}

// There is no longitude to choose a zone from, so 0 means zone 2 here. A point that wgsToKoreanTm
// placed in zone 3 by its own choice must be converted back with 3, or it lands about two degrees
// too far west.
void CGeoConverter::koreanTmToWgs(double northing, double easting, double height, int zone,
                                  double offsetSec, double* lat, double* lon, double* h) const {
    Zone z = KoreanZone(zone);
    double llat, llon;
    tmInverse(northing, easting, a, invFlattening, z.falseNorthing, z.falseEasting, kKoreanOriginLat,
              z.centralMeridian + offsetSec / 3600.0, 1.0, &llat, &llon);
    localToWgs(llat, llon, height, lat, lon, h);
}

// The input is already on the local datum, so no shift is applied. The height is ignored, and a
// zone outside 1 to 5 means zone 2.
void CGeoConverter::localToTm(double lat, double lon, double, int zone, double offsetSec, double* northing,
                              double* easting) const {
    Zone z = KoreanZone(zone);
    tmForward(lat, lon, a, invFlattening, z.falseNorthing, z.falseEasting, kKoreanOriginLat,
              z.centralMeridian + offsetSec / 3600.0, 1.0, northing, easting);
}

// The UTM grid is laid on the local ellipsoid after the datum shift, not on WGS 84. The false
// northing is 0, so points south of the equator get negative northings.
void CGeoConverter::wgsToUtm(double lat, double lon, double h, int zone, double offsetSec, double* northing,
                             double* easting, double* height) const {
    double llat, llon;
    wgsToLocal(lat, lon, h, &llat, &llon, height);
    tmForward(llat, llon, a, invFlattening, 0.0, kUtmFalseEasting, 0.0, UtmMeridian(zone, offsetSec),
              kUtmScale, northing, easting);
}

void CGeoConverter::utmToWgs(double northing, double easting, double height, int zone, double offsetSec,
                             double* lat, double* lon, double* h) const {
    double llat, llon;
    tmInverse(northing, easting, a, invFlattening, 0.0, kUtmFalseEasting, 0.0, UtmMeridian(zone, offsetSec),
              kUtmScale, &llat, &llon);
    localToWgs(llat, llon, height, lat, lon, h);
}

// Packs as degrees, then two digits each for minutes and seconds: 127.5 becomes 127.30. The sign
// bit is tested because -0.5 has a degree part of -0.0, which a comparison with 0 would miss.
double DegToDmsPacked(double deg) {
    double d, m, s;
    DegToDms(deg, &d, &m, &s);
    double packed = std::fabs(d) + m / 100.0 + s / 10000.0;
    return std::signbit(d) ? -packed : packed;
}

double DmsPackedToDeg(double packed) {
    double v = std::fabs(packed);
    double d = std::floor(v);
    double rest = (v - d) * 100.0;
    // 127.3 is stored slightly low, so `rest` comes to just under 30; the tolerance keeps 30
    // minutes, and the tiny negative seconds that follow are set to 0.
    double m = std::floor(rest + 1e-9);
    double s = (rest - m) * 100.0;
    if (s < 0) s = 0;
    double deg = d + m / 60.0 + s / 3600.0;
    return std::signbit(packed) ? -deg : deg;
}

// The sign is carried by the degrees alone: -0.5 gives -0.0, 30 and 0, which DmsToDeg turns back
// into -0.5.
void DegToDms(double deg, double* d, double* m, double* s) {
    double v = std::fabs(deg);
    double whole = std::floor(v);
    // A hair of tolerance so that 127.5 gives 30 minutes, not 29 and 59.99 seconds.
    double seconds = (v - whole) * 3600.0;
    double minutes = std::floor(seconds / 60.0 + 1e-9);
    double sec = seconds - minutes * 60.0;
    if (sec < 0) sec = 0;
    // The tolerance can lift a value just below a whole degree to 60 minutes. The seconds were
    // already taken against those 60, so only the carry into the degrees is left.
    if (minutes >= 60) {
        minutes -= 60;
        whole += 1;
    }
    *d = std::signbit(deg) ? -whole : whole;
    *m = minutes;
    *s = sec;
}

double DmsToDeg(double d, double m, double s) {
    double v = std::fabs(d) + m / 60.0 + s / 3600.0;
    return std::signbit(d) ? -v : v;
}

void WgsToTmZone5(double lat, double lon, double h, double* northing, double* easting, double* height) {
    CGeoConverter().wgsToKoreanTm(lat, lon, h, 5, 0.0, northing, easting, height);
}

// x is the easting and y the northing, so they swap places in the call. The point is taken at
// height 0 and the resulting height is dropped.
void TmZone5ToWgs(int x, int y, double* lat, double* lon) {
    double h;
    CGeoConverter().koreanTmToWgs(y, x, 0.0, 5, 0.0, lat, lon, &h);
}

// The casts cut towards zero, so an easting of 400000.9 is returned as 400000.
void LocalToTmZone5(double lat, double lon, double h, int* x, int* y) {
    double northing, easting;
    CGeoConverter().localToTm(lat, lon, h, 5, 0.0, &northing, &easting);
    *x = (int)easting;
    *y = (int)northing;
}

void LocalToWgs(double lat, double lon, double h, double* latOut, double* lonOut, double* hOut) {
    CGeoConverter().localToWgs(lat, lon, h, latOut, lonOut, hOut);
}

// Numbers cells of 6.7 by 6.5 m, 100000 each way, and interleaves the digits of both indexes. For
// x 400000 and y 600000 they are 47761 and 84615, which give "48-7476-6115", or "4874766115"
// without dashes.
int GridCodeFromXY(double x, double y, char* out, size_t outSize, int dashed) {
    if (!out || outSize < (size_t)(dashed ? 13 : 11)) return 0;
    // Written as a negated test so that NaN, which fails each comparison, is refused as well.
    if (!(x >= 80000.0 && x < 750000.0 && y >= 50000.0 && y < 700000.0)) return 0;
    char u[8], v[8];
    std::snprintf(u, sizeof u, "%05d", (int)((x - 80000.0) / 6.7));
    std::snprintf(v, sizeof v, "%05d", (int)((y - 50000.0) / 6.5));
    if (dashed)
        std::snprintf(out, outSize, "%c%c-%c%c%c%c-%c%c%c%c", u[0], v[0], u[1], v[1], u[2], v[2], u[3], v[3],
                      u[4], v[4]);
    else
        std::snprintf(out, outSize, "%c%c%c%c%c%c%c%c%c%c", u[0], v[0], u[1], v[1], u[2], v[2], u[3], v[3],
                      u[4], v[4]);
    return 1;
}

// Accepts exactly the layout that `dashed` names and writes the outputs only after the whole code
// has passed.
int XYFromGridCode(const char* code, int* x, int* y, int dashed) {
    if (!code || !x || !y) return 0;
    size_t len = 0;
    while (code[len] && len < 13) ++len;
    // The count above stops at 13, so an overlong string fails here without being read to its end.
    if (len != (size_t)(dashed ? 12 : 10)) return 0;
    char digits[10];
    int k = 0;
    for (size_t i = 0; i < len; ++i) {
        if (dashed && (i == 2 || i == 7)) {
            if (code[i] != '-') return 0;
            continue;
        }
        if (code[i] < '0' || code[i] > '9') return 0;
        digits[k++] = code[i];
    }
    // Splits the digits again and returns a point near the middle of the cell, not the original
    // one. "4874766115" gives 47761 * 6.7 + 80003 = 400001.7, cut to 400001, and 600000 for y;
    // encoding that point yields the same code.
    int u = 0, v = 0;
    for (int i = 0; i < 5; ++i) {
        u = u * 10 + (digits[2 * i] - '0');
        v = v * 10 + (digits[2 * i + 1] - '0');
    }
    *x = (int)(u * 6.7 + 80003.0);
    *y = (int)(v * 6.5 + 50003.0);
    return 1;
}
