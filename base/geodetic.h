#pragma once
// WGS84 and the local datum of Korean maps (Bessel 1841 with a datum shift), and
// Transverse Mercator grids: the five Korean TM zones, the converter's own projection
// and UTM. Angles are decimal degrees, lengths metres. Where a flattening is passed,
// a value above 1 is an inverse flattening.
#include <cstddef>

class CGeoConverter {
public:
    CGeoConverter();

    void setEllipsoid(double a, double invFlattening);
    void setProjection(double falseNorthing, double falseEasting, double originLatDeg,
                       double centralMeridianDeg, double originLatSec, double centralMeridianSec,
                       double scaleFactor);
    // Rotations in arc-seconds, scale in parts per million; transformType 1 or 2 picks
    // the form of the Helmert transform.
    void setDatumShift(double dx, double dy, double dz, double rxSec, double rySec, double rzSec,
                       double ppm, int transformType);

    static void geodeticToGeocentric(double lat, double lon, double h, double a, double f,
                                     double* x, double* y, double* z);
    // Longitude comes back in [0, 360).
    static void geocentricToGeodetic(double x, double y, double z, double a, double f,
                                     double* lat, double* lon, double* h);
    // WGS84 geocentric -> local datum, and back.
    void helmertForward(double x, double y, double z, double* xo, double* yo, double* zo) const;
    void helmertInverse(double x, double y, double z, double* xo, double* yo, double* zo) const;

    static void tmForward(double lat, double lon, double a, double f, double falseNorthing,
                          double falseEasting, double originLat, double centralMeridian,
                          double scaleFactor, double* northing, double* easting);
    static void tmInverse(double northing, double easting, double a, double f, double falseNorthing,
                          double falseEasting, double originLat, double centralMeridian,
                          double scaleFactor, double* lat, double* lon);

    // The converter's own projection.
    void wgsToLocalTm(double lat, double lon, double h, double* northing, double* easting,
                      double* height) const;
    void localTmToWgs(double northing, double easting, double height, double* lat, double* lon,
                      double* h) const;
    // Korean TM zones 1-5; another zone picks one by the local longitude (from WGS84)
    // or means zone 2 (the other calls). The offset in arc-seconds moves the meridian.
    void wgsToKoreanTm(double lat, double lon, double h, int zone, double offsetSec, double* northing,
                       double* easting, double* height) const;
    void koreanTmToWgs(double northing, double easting, double height, int zone, double offsetSec,
                       double* lat, double* lon, double* h) const;
    void localToTm(double lat, double lon, double h, int zone, double offsetSec, double* northing,
                   double* easting) const;
    // UTM zones 1-60 (another zone means 52) on the local datum.
    void wgsToUtm(double lat, double lon, double h, int zone, double offsetSec, double* northing,
                  double* easting, double* height) const;
    void utmToWgs(double northing, double easting, double height, int zone, double offsetSec,
                  double* lat, double* lon, double* h) const;
    void localToWgs(double lat, double lon, double h, double* latOut, double* lonOut, double* hOut) const;

    double dx, dy, dz;
    double rx, ry, rz;   // radians
    double scale;
    int transformType;
    double a;
    double invFlattening;
    double falseNorthing, falseEasting;
    double originLat, centralMeridian;
    double scaleFactor;

private:
    void wgsToLocal(double lat, double lon, double h, double* latOut, double* lonOut, double* hOut) const;
};

// d.mmss: degrees, then minutes as the first two decimals and seconds as the next.
double DegToDmsPacked(double deg);
double DmsPackedToDeg(double packed);
// The sign stays on the degrees (a negative zero for angles above -1).
void DegToDms(double deg, double* d, double* m, double* s);
double DmsToDeg(double d, double m, double s);

// Zone 5 with a fresh default converter. Grid values: x easting, y northing.
void WgsToTmZone5(double lat, double lon, double h, double* northing, double* easting, double* height);
void TmZone5ToWgs(int x, int y, double* lat, double* lon);
void LocalToTmZone5(double lat, double lon, double h, int* x, int* y);
void LocalToWgs(double lat, double lon, double h, double* latOut, double* lonOut, double* hOut);

// 10-character code of map coordinates (12 with dashes); `out` needs 11 (13) bytes.
int GridCodeFromXY(double x, double y, char* out, size_t outSize, int dashed);
int XYFromGridCode(const char* code, int* x, int* y, int dashed);
