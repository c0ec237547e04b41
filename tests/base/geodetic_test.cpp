#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/geodetic.h"

namespace {

double Dms(double d, double m, double s) { return DmsToDeg(d, m, s); }

}  // namespace

TEST(Geodetic, AngleFormats) {
    struct Case {
        double deg, packed;
    } cases[] = {{127.5, 127.30}, {-37.25, -37.15}, {37.0, 37.0}, {127.0125, 127.0045}, {-0.5, -0.30}};
    for (const auto& c : cases) {
        EXPECT_NEAR(DegToDmsPacked(c.deg), c.packed, 1e-9) << c.deg;
        EXPECT_NEAR(DmsPackedToDeg(c.packed), c.deg, 1e-9) << c.packed;
    }
    double d, m, s;
    DegToDms(-37.2575, &d, &m, &s);
    EXPECT_EQ(d, -37.0);
    EXPECT_EQ(m, 15.0);
    EXPECT_NEAR(s, 27.0, 1e-6);
    DegToDms(-0.5, &d, &m, &s);
    EXPECT_TRUE(std::signbit(d));
    EXPECT_NEAR(DmsToDeg(d, m, s), -0.5, 1e-12);
    EXPECT_NEAR(DmsToDeg(-37, 15, 27), -37.2575, 1e-12);
}

// The geocentric example of the EPSG guidance note on coordinate conversions (WGS84).
TEST(Geodetic, GeocentricReferencePoint) {
    double lat = Dms(53, 48, 33.82), lon = Dms(2, 7, 46.38);
    double x, y, z;
    CGeoConverter::geodeticToGeocentric(lat, lon, 73.0, 6378137.0, 298.257223563, &x, &y, &z);
    EXPECT_NEAR(x, 3771793.968, 0.01);
    EXPECT_NEAR(y, 140253.342, 0.01);
    EXPECT_NEAR(z, 5124304.349, 0.01);
    double la, lo, h;
    CGeoConverter::geocentricToGeodetic(x, y, z, 6378137.0, 298.257223563, &la, &lo, &h);
    EXPECT_NEAR(la, lat, 1e-9);
    EXPECT_NEAR(lo, lon, 1e-9);
    EXPECT_NEAR(h, 73.0, 1e-4);
}

TEST(Geodetic, GeocentricEdgePoints) {
    const double a = 6377397.155, f = 299.152813;
    struct Case {
        double lat, lon, h;
    } cases[] = {{0.0, 127.0, 10.0}, {37.5, 127.0, 50.0}, {89.9999, 30.0, 0.0}, {-45.0, 200.0, 1000.0},
                 {90.0, 0.0, 5.0}};
    for (const auto& c : cases) {
        double x, y, z, la, lo, h;
        CGeoConverter::geodeticToGeocentric(c.lat, c.lon, c.h, a, f, &x, &y, &z);
        CGeoConverter::geocentricToGeodetic(x, y, z, a, f, &la, &lo, &h);
        ASSERT_FALSE(std::isnan(la) || std::isnan(lo) || std::isnan(h)) << c.lat;
        EXPECT_NEAR(la, c.lat, 1e-9) << c.lat;
        if (std::fabs(c.lat) < 90.0) {
            EXPECT_NEAR(lo, std::fmod(c.lon, 360.0), 1e-9) << c.lat;
        }
        EXPECT_NEAR(h, c.h, 1e-3) << c.lat;
    }
    double la, lo, h;   // on the equator, and on the axis itself
    CGeoConverter::geocentricToGeodetic(a, 0, 0, a, f, &la, &lo, &h);
    EXPECT_EQ(la, 0.0);
    EXPECT_NEAR(h, 0.0, 1e-6);
    CGeoConverter::geocentricToGeodetic(0, 0, -6356078.963, a, f, &la, &lo, &h);
    EXPECT_NEAR(la, -90.0, 1e-9);
    EXPECT_FALSE(std::isnan(lo));
}

// At and near the Earth's centre every answer is finite and leads back to the point;
// the height is the distance to the nearest surface point, below it.
TEST(Geodetic, GeocentricAtAndNearTheCentre) {
    const double a = 6377397.155, f = 299.152813, b = a * (1.0 - 1.0 / f);
    struct Case {
        double x, y, z;
    } cases[] = {{0, 0, 0},         {1, 0, 0},           {0, 0, 1},          {0, 0, -1},
                 {1000, 2000, -3000}, {30000, 0, 100},   {20000, -15000, 0}, {3.0e6, 0, 1.0e6},
                 {-1.0e6, 2.0e6, -2.5e6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        double la, lo, h;
        CGeoConverter::geocentricToGeodetic(c.x, c.y, c.z, a, f, &la, &lo, &h);
        ASSERT_TRUE(std::isfinite(la) && std::isfinite(lo) && std::isfinite(h));
        EXPECT_LE(std::fabs(la), 90.0);
        EXPECT_LT(h, 0.0);
        const double p = std::hypot(c.x, c.y);
        EXPECT_LE(-h, std::hypot(p, b - std::fabs(c.z)) + 1e-6) << "no farther than the nearer pole";
        double x, y, z;
        CGeoConverter::geodeticToGeocentric(la, lo, h, a, f, &x, &y, &z);
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(y, c.y, 1e-3);
        EXPECT_NEAR(z, c.z, 1e-3);
    }
    double la, lo, h;
    CGeoConverter::geocentricToGeodetic(0, 0, 0, a, f, &la, &lo, &h);
    EXPECT_EQ(la, 90.0) << "the centre lies below the pole, the nearest surface point";
    EXPECT_NEAR(h, -b, 1e-6);
}

// The seven-parameter example of the EPSG guidance note (WGS 72 to WGS 84, coordinate
// frame rotation), and both forms undone by their inverses.
TEST(Geodetic, HelmertTransforms) {
    CGeoConverter g;
    g.setDatumShift(0, 0, 4.5, 0, 0, -0.554, 0.219, 2);
    double x, y, z;
    g.helmertForward(3657660.66, 255768.55, 5201382.11, &x, &y, &z);
    EXPECT_NEAR(x, 3657660.78, 0.01);
    EXPECT_NEAR(y, 255778.43, 0.01);
    EXPECT_NEAR(z, 5201387.75, 0.01);
    for (int type : {1, 2}) {
        g.setDatumShift(146, -507, -687, 1.2, -0.8, 2.5, 3.1, type);
        double bx, by, bz;
        g.helmertForward(-3050000.0, 4040000.0, 3860000.0, &x, &y, &z);
        g.helmertInverse(x, y, z, &bx, &by, &bz);
        // The inverse is the first-order one: exact to well below a centimetre.
        EXPECT_NEAR(bx, -3050000.0, 0.01) << type;
        EXPECT_NEAR(by, 4040000.0, 0.01) << type;
        EXPECT_NEAR(bz, 3860000.0, 0.01) << type;
    }
    CGeoConverter plain;   // the defaults are a pure shift
    plain.helmertForward(1, 2, 3, &x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 147);
    EXPECT_DOUBLE_EQ(y, -505);
    EXPECT_DOUBLE_EQ(z, -684);
}

// Published Transverse Mercator points: the British National Grid example of the EPSG
// guidance note (Airy 1830), and the UTM example of the CN Tower (WGS84, zone 17).
TEST(Geodetic, TransverseMercatorReferencePoints) {
    struct Case {
        const char* name;
        double lat, lon, a, f, fn, fe, lat0, lon0, k0, northing, easting, tolerance;
    } cases[] = {
        {"OSGB", 50.5, 0.5, 6377563.396, 299.3249646, -100000, 400000, 49, -2, 0.9996012717, 69740.50,
         577274.99, 0.01},
        {"UTM 17", Dms(43, 38, 33.24), -Dms(79, 23, 13.7), 6378137.0, 298.257223563, 0, 500000, 0, -81,
         0.9996, 4833438, 630084, 1.0},
    };
    for (const auto& c : cases) {
        double n, e, la, lo;
        CGeoConverter::tmForward(c.lat, c.lon, c.a, c.f, c.fn, c.fe, c.lat0, c.lon0, c.k0, &n, &e);
        EXPECT_NEAR(n, c.northing, c.tolerance) << c.name;
        EXPECT_NEAR(e, c.easting, c.tolerance) << c.name;
        CGeoConverter::tmInverse(n, e, c.a, c.f, c.fn, c.fe, c.lat0, c.lon0, c.k0, &la, &lo);
        EXPECT_NEAR(la, c.lat, 1e-9) << c.name;
        EXPECT_NEAR(lo, c.lon, 1e-9) << c.name;
    }
    // The origin of a Korean zone lands on its false origin.
    double n, e;
    CGeoConverter::tmForward(38.0, 127.0, 6377397.155, 299.152813, 500000, 200000, 38, 127, 1, &n, &e);
    EXPECT_NEAR(n, 500000.0, 1e-6);
    EXPECT_NEAR(e, 200000.0, 1e-6);
}

// The own projection from degrees and seconds, and another local ellipsoid: with
// zone 2's values the own projection is zone 2; on WGS84 without a shift the local
// datum is WGS84 itself.
TEST(Geodetic, ProjectionAndEllipsoidSetters) {
    CGeoConverter g;
    g.setProjection(500000, 200000, 37, 126, 3600, 3600, 1);
    EXPECT_DOUBLE_EQ(g.originLat, 38.0);
    EXPECT_DOUBLE_EQ(g.centralMeridian, 127.0);
    double n, e, h, nz, ez, hz;
    g.wgsToLocalTm(37.5665, 126.978, 38, &n, &e, &h);
    g.wgsToKoreanTm(37.5665, 126.978, 38, 2, 0, &nz, &ez, &hz);
    EXPECT_NEAR(n, nz, 1e-6);
    EXPECT_NEAR(e, ez, 1e-6);

    CGeoConverter w;
    w.setEllipsoid(6378137.0, 298.257223563);
    EXPECT_DOUBLE_EQ(w.a, 6378137.0);
    EXPECT_DOUBLE_EQ(w.invFlattening, 298.257223563);
    w.setDatumShift(0, 0, 0, 0, 0, 0, 0, 1);
    double la, lo, hh;
    w.localToWgs(37.5665, 126.978, 38, &la, &lo, &hh);
    EXPECT_NEAR(la, 37.5665, 1e-9);
    EXPECT_NEAR(lo, 126.978, 1e-9);
    EXPECT_NEAR(hh, 38, 1e-6);
    double tn, te;
    w.wgsToLocalTm(37.5665, 126.978, 38, &n, &e, &h);
    CGeoConverter::tmForward(37.5665, 126.978, 6378137.0, 298.257223563, w.falseNorthing, w.falseEasting, w.originLat,
                             w.centralMeridian, w.scaleFactor, &tn, &te);
    EXPECT_NEAR(n, tn, 1e-4);
    EXPECT_NEAR(e, te, 1e-4);
}

TEST(Geodetic, KoreanZonesAndUtm) {
    CGeoConverter g;
    // Zone 0 picks the zone by the local longitude: 129.5 degrees east is zone 3.
    double n0, e0, h0, n3, e3, h3;
    g.wgsToKoreanTm(35.5, 129.5, 0, 0, 0, &n0, &e0, &h0);
    g.wgsToKoreanTm(35.5, 129.5, 0, 3, 0, &n3, &e3, &h3);
    EXPECT_EQ(n0, n3);
    EXPECT_EQ(e0, e3);
    g.wgsToKoreanTm(35.5, 125.5, 0, 0, 0, &n0, &e0, &h0);
    g.wgsToKoreanTm(35.5, 125.5, 0, 1, 0, &n3, &e3, &h3);
    EXPECT_EQ(e0, e3);

    // Round trips through every zone, the own projection and UTM.
    const double lat = 37.5665, lon = 126.978, h = 38.0;
    for (int zone = 1; zone <= 5; ++zone) {
        double n, e, hh, la, lo, h2;
        g.wgsToKoreanTm(lat, lon, h, zone, 10.405, &n, &e, &hh);
        g.koreanTmToWgs(n, e, hh, zone, 10.405, &la, &lo, &h2);
        EXPECT_NEAR(la, lat, 1e-8) << zone;
        EXPECT_NEAR(lo, lon, 1e-8) << zone;
        EXPECT_NEAR(h2, h, 1e-3) << zone;
    }
    double n, e, hh, la, lo, h2;
    g.wgsToLocalTm(lat, lon, h, &n, &e, &hh);
    g.localTmToWgs(n, e, hh, &la, &lo, &h2);
    EXPECT_NEAR(la, lat, 1e-8);
    EXPECT_NEAR(lo, lon, 1e-8);
    double un, ue, uh, un61, ue61, uh61;
    g.wgsToUtm(lat, lon, h, 52, 0, &un, &ue, &uh);
    g.wgsToUtm(lat, lon, h, 61, 0, &un61, &ue61, &uh61);   // out of range means 52
    EXPECT_EQ(un, un61);
    EXPECT_EQ(ue, ue61);
    g.utmToWgs(un, ue, uh, 52, 0, &la, &lo, &h2);
    EXPECT_NEAR(la, lat, 1e-8);
    EXPECT_NEAR(lo, lon, 1e-8);

    // The datum shift moves Seoul by a few hundred metres, as it should.
    double llat, llon, lh, nw, ew, nl, el;
    g.localToWgs(lat, lon, h, &llat, &llon, &lh);
    EXPECT_GT(std::fabs(llat - lat) + std::fabs(llon - lon), 0.001);
    EXPECT_LT(std::fabs(llat - lat) + std::fabs(llon - lon), 0.02);
    WgsToTmZone5(llat, llon, lh, &nw, &ew, &lh);
    g.localToTm(lat, lon, h, 5, 0, &nl, &el);
    EXPECT_NEAR(nw, nl, 1e-3);
    EXPECT_NEAR(ew, el, 1e-3);
    int x, y;
    LocalToTmZone5(lat, lon, h, &x, &y);
    EXPECT_EQ(x, (int)el);
    EXPECT_EQ(y, (int)nl);
    TmZone5ToWgs(x, y, &la, &lo);
    EXPECT_NEAR(la, llat, 1e-4);
    EXPECT_NEAR(lo, llon, 1e-4);
    LocalToWgs(lat, lon, h, &la, &lo, &h2);
    EXPECT_EQ(la, llat);
}

TEST(Geodetic, GridCodes) {
    char out[16];
    ASSERT_EQ(GridCodeFromXY(80000, 50000, out, sizeof out, 0), 1);
    EXPECT_STREQ(out, "0000000000");
    EXPECT_EQ(GridCodeFromXY(750000, 50000, out, sizeof out, 0), 0);
    EXPECT_EQ(GridCodeFromXY(80000, 700000, out, sizeof out, 0), 0);
    EXPECT_EQ(GridCodeFromXY(79999.9, 50000, out, sizeof out, 0), 0);
    EXPECT_EQ(GridCodeFromXY(200000, 300000, out, 11, 1), 0);   // too small for dashes

    const double x = 312345.6, y = 456789.1;
    ASSERT_EQ(GridCodeFromXY(x, y, out, sizeof out, 0), 1);
    int bx, by;
    ASSERT_EQ(XYFromGridCode(out, &bx, &by, 0), 1);
    EXPECT_NEAR(bx, x, 6.7);
    EXPECT_NEAR(by, y, 6.5);
    char dashed[16];
    ASSERT_EQ(GridCodeFromXY(x, y, dashed, sizeof dashed, 1), 1);
    EXPECT_EQ(std::string(dashed).size(), 12u);
    EXPECT_EQ(dashed[2], '-');
    EXPECT_EQ(dashed[7], '-');
    EXPECT_EQ(std::string(dashed).substr(0, 2) + std::string(dashed).substr(3, 4) + std::string(dashed).substr(8),
              std::string(out));
    int dx, dy;
    ASSERT_EQ(XYFromGridCode(dashed, &dx, &dy, 1), 1);
    EXPECT_EQ(dx, bx);
    EXPECT_EQ(dy, by);

    EXPECT_EQ(XYFromGridCode("000000000", &bx, &by, 0), 0);     // 9 characters
    EXPECT_EQ(XYFromGridCode("00000a0000", &bx, &by, 0), 0);    // not a digit
    EXPECT_EQ(XYFromGridCode(out, &bx, &by, 1), 0);             // dashes expected
}
